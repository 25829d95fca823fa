#include "BlockIndex.h"

#include <algorithm>

TBlockIndex::TBlockIndex(const TIPv4Database& database) : FDatabase(database) {
    const TBlockList& blocks = database.Blocks();
    if (blocks.empty() || blocks.size() >= 0x7FFFFFFFu)
        return;
    // One pass over the segments themselves; the checks and the table then read the dense copy.
    FSpans.reserve(blocks.size());
    for (const TIPv4Block& block : blocks)
        FSpans.push_back({block.StartIP, block.Count});
    // The table rests on segments in ascending order that do not overlap, so that their ends ascend too
    // and the containing segment, when there is one, is the only candidate.
    for (size_t i = 1; i < FSpans.size(); ++i) {
        if (uint64_t{FSpans[i - 1].Start} + FSpans[i - 1].Count > FSpans[i].Start) {
            decltype(FSpans)().swap(FSpans);
            return;
        }
    }
    const uint64_t buckets = uint64_t{1} << (32 - BucketShift);
    FBuckets.resize(buckets + 1);
    size_t next = 0;
    for (uint64_t bucket = 0; bucket <= buckets; ++bucket) {
        const uint64_t bucketStart = bucket << BucketShift;
        while (next < FSpans.size() && uint64_t{FSpans[next].Start} + FSpans[next].Count <= bucketStart)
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
    for (size_t start = 0; start < count; start += Group) {
        const size_t end = std::min(count, start + Group);
        for (size_t i = start; i < end; ++i)
            __builtin_prefetch(&FBuckets[addresses[i] >> BucketShift]);
        // The first and the middle candidate: a search of a few segments reads little else.
        for (size_t i = start; i < end; ++i) {
            const uint32_t bucket = addresses[i] >> BucketShift;
            const uint32_t lo = FBuckets[bucket], hi = FBuckets[bucket + 1];
            if (lo < FSpans.size()) {
                __builtin_prefetch(&FSpans[lo]);
                __builtin_prefetch(&FSpans[std::min<size_t>(lo + (hi - lo) / 2, FSpans.size() - 1)]);
            }
        }
        for (size_t i = start; i < end; ++i)
            found[i] = Find(addresses[i]);
    }
}
