#pragma once
// The builder's IPv6 half: resolves overlaps among the IPv6 records, merges if asked, and cuts the result
// into prefixes, by the same rules as the IPv4 segments: the record read later wins the addresses that
// records share; merging joins touching pieces of the same country and registry, dated with the newer
// date. Every piece, merged or not, becomes the fewest prefixes that cover it.

#include "BuildTypes.h"
#include "DatabaseImage.h"

#include <array>
#include <string>
#include <vector>

// A number of IPv6 addresses. The whole space, 2^128, saturates at 2^128 - 1.
__extension__ typedef unsigned __int128 TIPv6Count;
std::string IPv6CountText(TIPv6Count count);
// last - first: the size less one, exact even for the whole space.
TIPv6Count IPv6Span(TIPv6 first, TIPv6 last);
// The addresses first..last.
TIPv6Count IPv6RangeSize(TIPv6 first, TIPv6 last);
inline TIPv6Count IPv6RangeSize(const TBuildRecord6& record) { return IPv6RangeSize(record.First, record.Last); }
// Adds without passing 2^128 - 1.
TIPv6Count AddIPv6Counts(TIPv6Count a, TIPv6Count b);

struct TIPv6BuildReport {
    uint64_t Records = 0;   // records accepted from the inputs
    uint64_t Segments = 0;  // prefixes in the image
    TIPv6Count Addresses = 0;
    size_t Countries = 0;   // distinct country codes among the prefixes
    size_t Registries = 0;  // distinct registries among the prefixes
    std::array<uint64_t, DropReasonCount> Dropped{};
    std::array<TIPv6Count, DropReasonCount> DroppedAddresses{};
    TIPv6Count OverlapAddresses = 0;
    TIPv6Count ChangedAddresses = 0;
    uint64_t TrimmedRecords = 0;
    uint64_t SplitRecords = 0;
    uint64_t MergedSegments = 0; // prefixes that merging saved
};

// The prefixes of the records, in ascending order; records in the order read.
std::vector<TImageIPv6Segment> BuildIPv6Segments(const std::vector<TBuildRecord6>& records, bool merge,
                                                 TIPv6BuildReport& report);
