/*
 * Finds IPv4 segments through a table of their starts, where Holding checks the one candidate that
 * each search ends at. Without a table, lookups go to the database's own FindBlock.
 */
#include "BlockIndex.h"

#include <algorithm>
#include <utility>

TBlockIndex::TBlockIndex(const TIPv4Database& database) : FDatabase(database) {
    const TBlockList& blocks = database.Blocks();
    FBuilt = FTable.Build(blocks.size(), [&blocks](size_t i) { return std::pair(blocks[i].StartIP, blocks[i].Count); });
    // FBlocks stays null without a table, so code that reads it must test FBuilt first.
    if (FBuilt)
        FBlocks = blocks.data();
}

void TBlockIndex::FindMany(const TIPv4* addresses, int* found, size_t count) const {
    if (!FBuilt) {
        for (size_t i = 0; i < count; ++i)
            found[i] = FDatabase.FindBlock(addresses[i]);
        return;
    }
    // The segment each search ends at settles the answer.
    FTable.SearchMany(
        addresses, count, [this](uint32_t base) { __builtin_prefetch(&FBlocks[base]); },
        [&](size_t i, uint32_t base) { found[i] = Holding(addresses[i], base); });
}

void TBlockIndex::FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) const {
    // The indexes pass through a small stack array: 150 addresses take runs of 64, 64 and 22.
    constexpr size_t Chunk = 64;
    int at[Chunk];
    for (size_t start = 0; start < count; start += Chunk) {
        const size_t n = std::min(Chunk, count - start);
        FindMany(addresses + start, at, n);
        for (size_t i = 0; i < n; ++i)
            found[start + i] = at[i] >= 0 ? &FDatabase.Blocks()[static_cast<size_t>(at[i])] : nullptr;
    }
}
