#pragma once
// The ranges a country's listing shows: its segments as they stand, without the empty ones (for
// prefixes), or joined where they touch; for either family.

#include "CidrCover.h"
#include "IPv4Database.h"
#include "IPv6CidrCover.h"

#include <functional>
#include <optional>
#include <string>

// The country a user means by a text (UTF-8): a domain first, then a code, then a name. A text with
// characters that ISO 8859-1 lacks names no country, since every name is ISO 8859-1.
std::optional<TCountryCode> FindListedCountry(const TIPv4Database& database, const std::string& text);

// The addresses of a segment, first to last.
inline TAddressRange BlockRange(const TIPv4Block* block) { return {block->StartIP, block->StartIP + block->Count - 1}; }
inline TIPv6Range SegmentRange(const TIPv6Segment& segment) { return {segment.First, segment.Last()}; }

struct TRangeChoice {
    bool Cidr = false;  // the ranges will be cut into prefixes: a segment of no addresses has none
    bool Merge = false; // join touching segments, whatever registry delegated them
};

// The IPv4 ranges of a country's segments, in address order.
void ForEachCountryRange(const std::vector<TIPv4Block*>& blocks, TRangeChoice choice,
                         const std::function<void(const TAddressRange&)>& emit);
// The IPv6 ranges of a country's segments (every one a prefix, never empty), in address order.
void ForEachCountryIPv6Range(const TIPv6SegmentList& segments, TRangeChoice choice,
                             const std::function<void(const TIPv6Range&)>& emit);
