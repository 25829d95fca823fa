#pragma once
// A lookup index over a loaded database's segments: the same answers as TIPv4Database::FindBlock, in
// fewer and cheaper steps. A table by the top 16 bits of the address narrows the search to the few
// segments that can hold it, and the search then reads a dense array of their first addresses rather
// than the segments themselves.

#include "IPv4Database.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class TBlockIndex {
public:
    // Builds the index over database's segments as they are now; the database must stay loaded and
    // unchanged while the index is used. Segments that overlap leave the index unbuilt: the bisection's
    // answer for them depends on its path, and Find then asks the database itself.
    explicit TBlockIndex(const TIPv4Database& database);

    // The index in the database's Blocks of the segment that contains address, or -1: always what
    // FindBlock gives.
    int Find(TIPv4 address) const {
        if (!FBuilt)
            return FDatabase.FindBlock(address);
        const uint32_t base = LastStartAtMost(address);
        return base != NoCandidate && address - FBlocks[base].StartIP < FBlocks[base].Count ? static_cast<int>(base) : -1;
    }

    // Find for count addresses at once, the answers in found: the memory that each step of the search
    // reads is fetched ahead for all of them, so that the waits of a bulk lookup overlap.
    void FindMany(const TIPv4* addresses, int* found, size_t count) const;

    // Whether Find uses the table (false for overlapping segments).
    bool Built() const { return FBuilt; }

private:
    static constexpr uint32_t NoCandidate = 0xFFFFFFFFu;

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

    const TIPv4Database& FDatabase;
    const TIPv4Block* FBlocks = nullptr;
    bool FBuilt = false;
    // The first address of each segment, in the database's order: the search reads 4 bytes a segment,
    // and only the segment it ends at itself, which its caller reads next anyway.
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FStarts;
    static constexpr int BucketShift = 16;
    // (1 << (32 - BucketShift)) + 1 entries: the first segment that ends after bucket << BucketShift. A
    // quarter megabyte, on a huge page of its own like the other arrays of a load.
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FBuckets;
};
