#pragma once
// The joining of address ranges that touch, the same for every address family. A range type takes part
// by offering RangesTouch(run, next) beside it: whether next starts at most one address past run's end.

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <vector>

// Calls emit(range, firstItem) once per run of consecutive items whose ranges touch or overlap and that
// joinable(previous, next) accepts. Items come in ascending order of their first address; rangeOf gives
// an item's range. A run's range reaches the furthest last address of its items.
template <typename TIterator, typename TRangeOf, typename TJoinable, typename TEmit>
void ForEachJoinedRange(TIterator begin, TIterator end, TRangeOf&& rangeOf, TJoinable&& joinable, TEmit&& emit) {
    if (begin == end)
        return;
    using TRange = std::remove_cvref_t<decltype(rangeOf(*begin))>;
    TIterator runStart = begin;
    TIterator previous = begin;
    TRange run = rangeOf(*begin);
    for (TIterator it = std::next(begin); it != end; previous = it, ++it) {
        const TRange next = rangeOf(*it);
        if (RangesTouch(run, next) && joinable(*previous, *it)) {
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
template <typename TRange>
std::vector<TRange> SortAndJoinRanges(std::vector<TRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.First < b.First; });
    std::vector<TRange> joined;
    ForEachJoinedRange(
        ranges.begin(), ranges.end(), [](const TRange& range) { return range; },
        [](const TRange&, const TRange&) { return true; },
        [&](const TRange& range, const TRange&) { joined.push_back(range); });
    return joined;
}
