#pragma once
// Address ranges as CIDR prefixes, and the joining of ranges that touch. Both the database builder (which
// cuts tor's ranges into aligned segments) and the command line's listings use these.

#include "IPv4Types.h"
#include "RangeJoin.h"

#include <cstdint>
#include <string>
#include <vector>

// An inclusive range of addresses, so that the whole address space fits.
struct TAddressRange {
    TIPv4 First = 0;
    TIPv4 Last = 0;

    uint64_t Addresses() const { return uint64_t{Last} - First + 1; }
    friend bool operator==(const TAddressRange&, const TAddressRange&) = default;
};

// Whether next starts at most one address past the end of run, for ForEachJoinedRange.
inline bool RangesTouch(const TAddressRange& run, const TAddressRange& next) {
    return uint64_t{next.First} <= uint64_t{run.Last} + 1;
}

// Calls emit(first, last) for the fewest CIDR-aligned blocks that cover first..last exactly, in order.
// Each block is the largest one that starts aligned at the current address and does not pass last.
template <typename TEmit>
void ForEachCidrBlock(TIPv4 first, TIPv4 last, TEmit&& emit) {
    uint64_t current = first;
    const uint64_t end = uint64_t{last} + 1;
    while (current < end) {
        uint64_t size = current == 0 ? uint64_t{1} << 32 : current & (~current + 1);
        while (size > end - current)
            size >>= 1;
        emit(static_cast<TIPv4>(current), static_cast<TIPv4>(current + size - 1));
        current += size;
    }
}

// The prefix length of an aligned block first..last as ForEachCidrBlock gives it: 32 for one address,
// 0 for the whole address space.
int CidrPrefixLength(TIPv4 first, TIPv4 last);

// "10.0.0.0/23" for an aligned block.
std::string CidrText(TIPv4 first, TIPv4 last);

// The blocks of ForEachCidrBlock as "address/length" texts.
std::vector<std::string> CidrCover(TIPv4 first, TIPv4 last);

// Sorts the ranges and joins those that touch or overlap.
std::vector<TAddressRange> MergeRanges(std::vector<TAddressRange> ranges);
