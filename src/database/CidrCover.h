#pragma once
// Address ranges as CIDR prefixes, and the joining of ranges that touch. Both the database builder (which
// cuts tor's ranges into aligned segments) and the command line's listings use these.

#include "IPv4Types.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// An inclusive range of addresses, so that the whole address space fits.
struct TAddressRange {
    TIPv4 First = 0;
    TIPv4 Last = 0;

    uint64_t Addresses() const { return uint64_t{Last} - First + 1; }
    friend bool operator==(const TAddressRange&, const TAddressRange&) = default;
};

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

// Calls emit(range, firstItem) once per run of consecutive items whose ranges touch or overlap and that
// joinable(previous, next) accepts. Items come in ascending order of their first address; rangeOf gives
// an item's TAddressRange. A run's range reaches the furthest last address of its items.
template <typename TIterator, typename TRangeOf, typename TJoinable, typename TEmit>
void ForEachJoinedRange(TIterator begin, TIterator end, TRangeOf&& rangeOf, TJoinable&& joinable, TEmit&& emit) {
    if (begin == end)
        return;
    TIterator runStart = begin;
    TIterator previous = begin;
    TAddressRange run = rangeOf(*begin);
    for (TIterator it = std::next(begin); it != end; previous = it, ++it) {
        const TAddressRange next = rangeOf(*it);
        if (uint64_t{next.First} <= uint64_t{run.Last} + 1 && joinable(*previous, *it)) {
            if (next.Last > run.Last)
                run.Last = next.Last;
            continue;
        }
        emit(run, *runStart);
        runStart = it;
        run = next;
    }
    emit(run, *runStart);
}

// Sorts the ranges and joins those that touch or overlap.
std::vector<TAddressRange> MergeRanges(std::vector<TAddressRange> ranges);
