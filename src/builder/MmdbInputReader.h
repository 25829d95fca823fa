#pragma once
// Reads a country MaxMind DB file (told by its metadata marker) as an input of the builder, through
// libmaxminddb: every network of the search tree becomes a record with the network's country
// (country.iso_code, else registered_country.iso_code). The registry and the date are those of an
// Ornavo export (ornavo.registry, ornavo.date) where the file has them; otherwise the registry comes
// from IANA's tables and the date is unknown. Networks without a country are dropped and counted.
//
// In an IPv6 tree the IPv4 networks are those under ::/96. A search node reached a second time is not
// walked again: that skips the aliases of the IPv4 subtree (::ffff:0:0/96, 2002::/16) that writers add,
// and bounds the walk of a damaged file whose nodes form a loop to one visit of each node.

#include "BuildTypes.h"

#include <cstdint>
#include <string>

// Whether the file's last 128 KiB hold the marker "\xAB\xCD\xEFMaxMind.com" (a regular file only).
bool HasMmdbMarker(const std::string& path);

struct TMmdbInputSummary {
    uint64_t Networks = 0;  // networks with data
    uint64_t Aliases = 0;   // subtrees reached again, not walked
};

// Raises EBuildInputError "PATH: not a MaxMind DB file: REASON" when libmaxminddb refuses the file or a
// record it reads.
TMmdbInputSummary ReadMmdbInput(const std::string& path, TRecordSink& sink);
