#pragma once
// Writes a whole database as one MaxMind DB file (format 2.0), the format that nginx, Suricata, Elastic,
// Logstash and every MMDB reader load.
//
// Both families share one search tree of 128-bit keys: the IPv4 segments sit under ::/96, where readers
// look IPv4 addresses up in an IPv6 tree. Where the database has no IPv6 segment in them, the
// IPv4-mapped space ::ffff:0:0/96 and 6to4's 2002::/16 lead into the same IPv4 subtree, as the common
// writers arrange it, so that ::ffff:1.2.3.4 and 2002:102:304:: answer as 1.2.3.4 does. IPv6 segments
// inside ::/96 are left out: that space is the IPv4 addresses'.
//
// Each network's record is a map:
//   country            {iso_code, names {en}}
//   registered_country the same map (a delegation names one country)
//   ornavo             {registry, date}   date "YYYY-MM-DD", left out when unknown
// One record per country, registry and date, which every network with them points to; the country
// maps themselves are written once and pointed to.

#include "model/IPv4Database.h"

#include <cstdint>
#include <string>

struct TMmdbFigures {
    uint32_t Nodes = 0;
    int RecordSize = 0;     // 24, 28 or 32 bits
    size_t Records = 0;     // distinct data records
    size_t Networks4 = 0;   // IPv4 prefixes in the tree
    size_t Networks6 = 0;   // IPv6 prefixes in the tree
    size_t LeftOut6 = 0;    // IPv6 ranges that reached into ::/96 and lost that part
    bool MappedAlias = false; // ::ffff:0:0/96 leads to the IPv4 subtree
    bool SixToFourAlias = false; // 2002::/16 likewise
};

// The file's bytes; description names the database ("Ornavo country database dated 2026-06-25"), and
// build_epoch is midnight UTC of its date (the time of the export for a database without one).
std::string WriteMmdb(const TIPv4Database& database, TMmdbFigures* figures = nullptr);

// The metadata marker that ends the data section: "\xAB\xCD\xEFMaxMind.com".
extern const std::string MmdbMetadataMarker;
