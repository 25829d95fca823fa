#pragma once
// What a database holds, in figures: its addresses, its IPv6 space, and the countries ranked by them.

#include "IPv4Database.h"

#include <cstdint>
#include <vector>

// IPv6 space in /48s: a /48 is 1, a /32 65536; a longer prefix counts the part of a /48 it holds. Kept
// as /64s, so that every prefix of /64 or shorter counts exactly; the sum of a database fits 128 bits.
using TSlash64s = unsigned __int128;

inline TSlash64s SpaceOf(const TIPv6Segment& segment) {
    return segment.PrefixLength >= 64 ? 1 : TSlash64s{1} << (64 - segment.PrefixLength);
}

// The IPv4 addresses of all segments.
uint64_t AddressCount(const TIPv4Database& database);
// The space of all IPv6 segments.
TSlash64s IPv6Space(const TIPv4Database& database);

struct TCountryShare {
    const TIPv4Country* Country;
    uint64_t Addresses;
};

// Countries by addresses, most first; equal counts in code order. Countries without any are left out.
std::vector<TCountryShare> RankCountries(const TIPv4Database& database);

struct TCountrySpace {
    const TIPv4Country* Country;
    TSlash64s Space;
};

// Countries by IPv6 space, most first; equal spaces in code order. Countries without any are left out.
std::vector<TCountrySpace> RankCountriesIPv6(const TIPv4Database& database);
