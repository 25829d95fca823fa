#pragma once
// The per-country files that the xt_geoip match of xtables-addons loads from /usr/share/xt_geoip:
// CC.iv4 and CC.iv6, each a packed array of ranges in ascending order with no header:
//   CC.iv4: 8 bytes a range: first and last address, 32 bits each, most significant byte first
//   CC.iv6: 32 bytes a range: first and last address, 128 bits each, most significant byte first
// This is the network byte order that xtables-addons 3.0 and later read (older releases kept
// host-order copies in BE/ and LE/ folders). Ranges are the country's segments joined where they touch.

#include "ExportSet.h"

#include <string>
#include <vector>

struct TXtGeoipFile {
    std::string Name;  // "DE.iv4"
    std::string Bytes;
};

// Two files per country asked (every country with segments for --all), less the excepted prefixes; a
// family left out by -4 or -6 gets no files. A code that is not two letters or digits gets no file
// name, and is left out.
std::vector<TXtGeoipFile> XtGeoipFiles(const TIPv4Database& database, const TExportSelection& selection);
