#pragma once
// The builder's IPv6 half: resolves overlaps among the IPv6 records, merges if asked, and cuts the result
// into prefixes, by the same rules as the IPv4 segments: the record read later wins the addresses that
// records share; merging joins touching pieces of the same country and registry, dated with the newer
// date. Every piece, merged or not, becomes the fewest prefixes that cover it.

#include "BuildTypes.h"
#include "format/DatabaseImage.h"
#include "IPv6Count.h"

#include <array>
#include <string>
#include <vector>

// The addresses of a record.
inline TIPv6Count IPv6RangeSize(const TBuildRecord6& record) { return IPv6RangeSize(record.First, record.Last); }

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
