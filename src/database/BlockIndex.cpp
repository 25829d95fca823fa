#include "BlockIndex.h"

TBlockIndex::TBlockIndex(const TIPv4Database& database) : FDatabase(database) {
    const TBlockList& blocks = database.Blocks();
    const size_t count = blocks.size();
    if (count == 0 || count >= 0x7FFFFFFFu) // answers are ints
        return;
    // The table rests on segments in ascending order that do not overlap, so that their ends ascend too
    // and the containing segment, when there is one, is the only candidate. One pass checks that, copies
    // their first addresses and fills the buckets: bucket b gets the first segment that ends after its
    // start, so each segment takes the buckets that start after the one before it ends, up to its own end.
    FStarts.resize(count);
    const uint64_t buckets = uint64_t{1} << (32 - BucketShift);
    FBuckets.resize(buckets + 1);
    uint32_t* const starts = FStarts.data();
    uint32_t* const firsts = FBuckets.data();
    uint64_t bucket = 0;     // the next bucket to fill
    uint64_t previousEnd = 0; // one past the last address of the segment before
    for (size_t i = 0; i < count; ++i) {
        const TIPv4Block& block = blocks[i];
        if (i > 0 && previousEnd > block.StartIP) {
            decltype(FStarts)().swap(FStarts);
            decltype(FBuckets)().swap(FBuckets);
            return;
        }
        starts[i] = block.StartIP;
        previousEnd = uint64_t{block.StartIP} + block.Count;
        for (; bucket <= buckets && (bucket << BucketShift) < previousEnd; ++bucket)
            firsts[bucket] = static_cast<uint32_t>(i);
    }
    for (; bucket <= buckets; ++bucket)
        firsts[bucket] = static_cast<uint32_t>(count);
    FBlocks = blocks.data();
    FBuilt = true;
}

void TBlockIndex::FindMany(const TIPv4* addresses, int* found, size_t count) const {
    if (!FBuilt) {
        for (size_t i = 0; i < count; ++i)
            found[i] = FDatabase.FindBlock(addresses[i]);
        return;
    }
    constexpr size_t Group = 32;
    uint32_t bases[Group];
    for (size_t start = 0; start < count; start += Group) {
        const size_t end = std::min(count, start + Group);
        for (size_t i = start; i < end; ++i)
            __builtin_prefetch(&FBuckets[addresses[i] >> BucketShift]);
        // The first and the middle candidate: a search of a few segments reads little else.
        for (size_t i = start; i < end; ++i) {
            const uint32_t bucket = addresses[i] >> BucketShift;
            const uint32_t lo = FBuckets[bucket], hi = FBuckets[bucket + 1];
            if (lo < FStarts.size()) {
                __builtin_prefetch(&FStarts[lo]);
                __builtin_prefetch(&FStarts[std::min<size_t>(lo + (hi - lo) / 2, FStarts.size() - 1)]);
            }
        }
        // Then the segment each search ends at, which settles the answer.
        for (size_t i = start; i < end; ++i) {
            bases[i - start] = LastStartAtMost(addresses[i]);
            if (bases[i - start] != NoCandidate)
                __builtin_prefetch(&FBlocks[bases[i - start]]);
        }
        for (size_t i = start; i < end; ++i) {
            const uint32_t base = bases[i - start];
            found[i] = base != NoCandidate && addresses[i] - FBlocks[base].StartIP < FBlocks[base].Count
                           ? static_cast<int>(base)
                           : -1;
        }
    }
}
