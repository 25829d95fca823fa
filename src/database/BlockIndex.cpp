#include "BlockIndex.h"

TBlockIndex::TBlockIndex(const TIPv4Database& database) : FDatabase(database) {
    const TBlockList& blocks = database.Blocks();
    if (blocks.empty() || blocks.size() >= 0x7FFFFFFFu) // answers are ints
        return;
    // The table rests on segments in ascending order that do not overlap, so that their ends ascend too
    // and the containing segment, when there is one, is the only candidate. One pass checks that and
    // copies their first addresses.
    FStarts.reserve(blocks.size());
    FStarts.push_back(blocks[0].StartIP);
    for (size_t i = 1; i < blocks.size(); ++i) {
        if (uint64_t{blocks[i - 1].StartIP} + blocks[i - 1].Count > blocks[i].StartIP) {
            decltype(FStarts)().swap(FStarts);
            return;
        }
        FStarts.push_back(blocks[i].StartIP);
    }
    FBlocks = blocks.data();
    const uint64_t buckets = uint64_t{1} << (32 - BucketShift);
    FBuckets.resize(buckets + 1);
    size_t next = 0;
    for (uint64_t bucket = 0; bucket <= buckets; ++bucket) {
        const uint64_t bucketStart = bucket << BucketShift;
        while (next < blocks.size() && uint64_t{blocks[next].StartIP} + blocks[next].Count <= bucketStart)
            ++next;
        FBuckets[bucket] = static_cast<uint32_t>(next);
    }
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
