#pragma once
// IPv6 ranges as CIDR prefixes, and the joining of segments that touch: the IPv6 counterparts of
// CidrCover.h, for the builder (which cuts tor's ranges into prefixes) and the listings.

#include "address/IPv6Address.h"
#include "RangeJoin.h"

#include <bit>
#include <string>
#include <vector>

// An inclusive range of IPv6 addresses, so that the whole address space fits.
struct TIPv6Range {
    TIPv6 First;
    TIPv6 Last;
    friend bool operator==(const TIPv6Range&, const TIPv6Range&) = default;
};

// Whether next starts at most one address past the end of run, for ForEachJoinedRange. A run that ends
// at the last address touches everything after it, which there is none of.
inline bool RangesTouch(const TIPv6Range& run, const TIPv6Range& next) {
    return run.Last == IPv6Highest || next.First <= NextIPv6(run.Last);
}

// The number of trailing zero bits of the address, 128 for ::.
constexpr int IPv6TrailingZeros(TIPv6 address) {
    if (address.Lo != 0)
        return std::countr_zero(address.Lo);
    return 64 + std::countr_zero(address.Hi); // countr_zero(0) is 64
}

// Calls emit(first, prefixLength) for the fewest prefixes that cover first..last exactly, in order. Each
// is the largest prefix that starts at the current address and does not pass last.
template <typename TEmit>
void ForEachIPv6Prefix(TIPv6 first, TIPv6 last, TEmit&& emit) {
    if (last < first)
        return;
    TIPv6 current = first;
    for (;;) {
        int length = 128 - IPv6TrailingZeros(current);
        while (PrefixLast(current, length) > last)
            ++length;
        emit(current, length);
        const TIPv6 end = PrefixLast(current, length);
        if (end == last)
            return;
        current = NextIPv6(end);
    }
}

// "2001:db8::/32".
std::string IPv6PrefixText(TIPv6 first, int prefixLength);

// The prefixes of ForEachIPv6Prefix as texts.
std::vector<std::string> IPv6CidrCover(TIPv6 first, TIPv6 last);

// Sorts the ranges and joins those that touch or overlap.
std::vector<TIPv6Range> MergeIPv6Ranges(std::vector<TIPv6Range> ranges);
