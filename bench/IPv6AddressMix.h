#pragma once
// The IPv6 addresses of the bulk benchmarks, the same for every one of them: three in four inside a
// range of tor's geoip6 table (a range drawn uniformly, then an address uniformly inside it), one in
// four uniform over 2000::/3, from a fixed seed.

#include "address/IPv6Address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* TorGeoip6Path = "/usr/share/tor/geoip6";

// One line of the table: the range FROM..TO and its two-letter code.
struct TGeoip6Range {
    TIPv6 First, Last;
    char Code[2];
};

// The ranges of a geoip6 table (FROM,TO,CC lines; comments and malformed lines skipped); empty when
// the file cannot be read.
std::vector<TGeoip6Range> ReadGeoip6Ranges(const std::string& path = TorGeoip6Path);

// count addresses in the mix over ranges, which must not be empty.
std::vector<TIPv6> IPv6AddressMix(const std::vector<TGeoip6Range>& ranges, size_t count, uint64_t seed = 20240611);
