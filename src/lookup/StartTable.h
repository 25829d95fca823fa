#pragma once
// The search that both IPv4 indexes run: a table by the top 16 bits of the address narrows it to the few
// segments that can hold the address, and a halving over a dense array of their first addresses finds
// the last that starts at or below it. The caller then reads that segment itself to see whether it
// holds the address.

#include "base/HugePages.h"
#include "model/IPv4Types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class TStartTable {
public:
    static constexpr uint32_t NoCandidate = 0xFFFFFFFFu;

    // Builds the table over count segments, segmentAt(i) giving segment i's first address and number of
    // addresses. They must ascend and not overlap, so that their ends ascend too and the segment that
    // holds an address, when there is one, is the only candidate; otherwise the table stays empty and
    // Build gives false.
    template <typename TSegmentAt>
    bool Build(size_t count, TSegmentAt segmentAt);

    // The last segment that starts at or below address, among those that can hold it, or NoCandidate.
    uint32_t LastStartAtMost(TIPv4 address) const {
        const uint32_t bucket = address >> BucketShift;
        // Candidates: from the first segment that ends after the bucket's start to the first one that
        // ends after the next bucket's start, which is the last that can start at or below address.
        const uint32_t lo = FBuckets[bucket];
        const uint32_t hi = std::min<uint32_t>(FBuckets[bucket + 1], static_cast<uint32_t>(FStarts.size()) - 1);
        if (lo > hi || FStarts[lo] > address)
            return NoCandidate;
        // The halving has no branch on the comparison: with addresses in random order it would be
        // mispredicted at every other step.
        uint32_t base = lo;
        for (uint32_t left = hi - lo + 1; left > 1;) {
            const uint32_t half = left / 2;
            base += FStarts[base + half] <= address ? half : 0;
            left -= half;
        }
        return base;
    }

    // LastStartAtMost for count addresses, a group at a time: the memory each step reads is fetched
    // ahead for the whole group first, so that the waits overlap; then fetchAhead(base) for each segment
    // found, which the caller reads next, and then settle(i, base) for each address i (base may be
    // NoCandidate).
    template <typename TFetch, typename TSettle>
    void SearchMany(const TIPv4* addresses, size_t count, TFetch fetchAhead, TSettle settle) const {
        uint32_t bases[Group];
        for (size_t start = 0; start < count; start += Group) {
            const size_t n = std::min(Group, count - start);
            SearchGroup(addresses + start, bases, n);
            for (size_t i = 0; i < n; ++i)
                if (bases[i] != NoCandidate)
                    fetchAhead(bases[i]);
            for (size_t i = 0; i < n; ++i)
                settle(start + i, bases[i]);
        }
    }

private:
    static constexpr size_t Group = 32;

    // LastStartAtMost for count addresses (at most Group), into bases.
    void SearchGroup(const TIPv4* addresses, uint32_t* bases, size_t count) const {
        for (size_t i = 0; i < count; ++i)
            __builtin_prefetch(&FBuckets[addresses[i] >> BucketShift]);
        // The first and the middle candidate: a search of a few segments reads little else.
        for (size_t i = 0; i < count; ++i) {
            const uint32_t bucket = addresses[i] >> BucketShift;
            const uint32_t lo = FBuckets[bucket], hi = FBuckets[bucket + 1];
            if (lo < FStarts.size()) {
                __builtin_prefetch(&FStarts[lo]);
                __builtin_prefetch(&FStarts[std::min<size_t>(lo + (hi - lo) / 2, FStarts.size() - 1)]);
            }
        }
        for (size_t i = 0; i < count; ++i)
            bases[i] = LastStartAtMost(addresses[i]);
    }

    static constexpr int BucketShift = 16;

    // The first address of each segment: the search reads 4 bytes a segment.
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FStarts;
    // (1 << (32 - BucketShift)) + 1 entries: the first segment that ends after bucket << BucketShift. A
    // quarter megabyte, mapped at once like the other arrays of a load.
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FBuckets;
};

template <typename TSegmentAt>
bool TStartTable::Build(size_t count, TSegmentAt segmentAt) {
    FStarts = {};
    FBuckets = {};
    if (count == 0 || count >= 0x7FFFFFFFu) // answers are ints
        return false;
    // One pass checks the order, copies the first addresses and fills the buckets: bucket b gets the
    // first segment that ends after its start, so each segment takes the buckets that start after the
    // one before it ends, up to its own end.
    FStarts.resize(count);
    const uint64_t buckets = uint64_t{1} << (32 - BucketShift);
    FBuckets.resize(buckets + 1);
    uint32_t* const starts = FStarts.data();
    uint32_t* const firsts = FBuckets.data();
    uint64_t bucket = 0;      // the next bucket to fill
    uint64_t previousEnd = 0; // one past the last address of the segment before
    for (size_t i = 0; i < count; ++i) {
        const auto [start, addresses] = segmentAt(i);
        if (i > 0 && previousEnd > start) {
            FStarts = {};
            FBuckets = {};
            return false;
        }
        starts[i] = start;
        previousEnd = uint64_t{start} + addresses;
        for (; bucket <= buckets && (bucket << BucketShift) < previousEnd; ++bucket)
            firsts[bucket] = static_cast<uint32_t>(i);
    }
    for (; bucket <= buckets; ++bucket)
        firsts[bucket] = static_cast<uint32_t>(count);
    return true;
}
