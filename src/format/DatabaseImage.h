#pragma once
// Everything a database file holds, as the builder hands it to the writer.

#include "model/IPv4Types.h"
#include "address/IPv6Address.h"
#include "streams/BodyEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TDatabaseTag { Text, Binary }; // "IPDB": delegation text body; "IPBB": binary body

const char* TagText(TDatabaseTag tag);       // "IPDB" or "IPBB"
const char* MethodText(TBodyMethod method);  // "plain", "zlib" or "bzip2"

struct TImageCenter {
    TNicCode Code = 0;
    std::string Name;
};

struct TImageCountry {
    TCountryCode Code = 0;
    std::string Name, Capital, Region, Currency; // ISO 8859-1, at most 255 bytes each
    double Population = 0;
};

struct TImageBlock {
    TIPv4 StartIP = 0;
    uint32_t Count = 0;
    uint32_t Date = 0;
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    bool Assigned = false; // the status a text body names: assigned or allocated
};

// One IPv6 prefix.
struct TImageIPv6Segment {
    TIPv6 First;
    uint8_t PrefixLength = 0;
    uint32_t Date = 0;
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    bool Assigned = false;
};

struct TDatabaseImage {
    uint32_t Date = 0; // YYYYMMDD of the header
    // Registries and countries beyond the built-in ones; only a binary body can carry them.
    std::vector<TImageCenter> Centers;
    std::vector<TImageCountry> Countries;
    std::vector<TImageBlock> Blocks; // ascending StartIP, not overlapping
    std::vector<TImageIPv6Segment> IPv6; // ascending First, not overlapping; none: no IPv6 section or lines
};
