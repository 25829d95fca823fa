#include "BlockIndex.h"

TBlockIndex::TBlockIndex(const TIPv4Database& database) : FDatabase(database) {
    const std::vector<TIPv4Block>& blocks = database.Blocks();
    if (blocks.empty() || blocks.size() >= 0x7FFFFFFFu)
        return;
    // The table rests on segments in ascending order that do not overlap, so that their ends ascend too
    // and the containing segment, when there is one, is the only candidate.
    for (size_t i = 1; i < blocks.size(); ++i)
        if (uint64_t{blocks[i - 1].StartIP} + blocks[i - 1].Count > blocks[i].StartIP)
            return;

    FStarts.reserve(blocks.size());
    FCounts.reserve(blocks.size());
    for (const TIPv4Block& block : blocks) {
        FStarts.push_back(block.StartIP);
        FCounts.push_back(block.Count);
    }
    FBuckets.resize(65537);
    size_t next = 0;
    for (uint64_t bucket = 0; bucket <= 65536; ++bucket) {
        const uint64_t bucketStart = bucket << 16;
        while (next < blocks.size() && uint64_t{blocks[next].StartIP} + blocks[next].Count <= bucketStart)
            ++next;
        FBuckets[bucket] = static_cast<uint32_t>(next);
    }
    FBuilt = true;
}
