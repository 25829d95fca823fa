#pragma once
// A lookup index over a loaded database's segments: the same answers as TIPv4Database::FindBlock, in
// fewer and cheaper steps. A table by the top 16 bits of the address narrows the search to the few
// segments that can hold it, and the search then reads a dense array of starts and counts rather
// than the segments themselves.

#include "IPv4Database.h"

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
        const uint32_t bucket = address >> BucketShift;
        // Candidates: from the first segment that ends after the bucket's start to the first one that
        // ends after the next bucket's start, which is the last that can start at or below address.
        uint32_t lo = FBuckets[bucket];
        uint32_t hi = FBuckets[bucket + 1];
        if (hi >= FSpans.size())
            hi = static_cast<uint32_t>(FSpans.size()) - 1;
        // The last candidate that starts at or below address. The halving has no branch on the
        // comparison: with addresses in random order it would be mispredicted at every other step.
        if (lo > hi || FSpans[lo].Start > address)
            return -1;
        uint32_t base = lo;
        for (uint32_t left = hi - lo + 1; left > 1;) {
            const uint32_t half = left / 2;
            base += FSpans[base + half].Start <= address ? half : 0;
            left -= half;
        }
        return address - FSpans[base].Start < FSpans[base].Count ? static_cast<int>(base) : -1;
    }

    // Find for count addresses at once, the answers in found: the memory that each step of the search
    // reads is fetched ahead for all of them, so that the waits of a bulk lookup overlap.
    void FindMany(const TIPv4* addresses, int* found, size_t count) const;

    // Whether Find uses the table (false for overlapping segments).
    bool Built() const { return FBuilt; }

private:
    const TIPv4Database& FDatabase;
    bool FBuilt = false;
    // StartIP and Count of each segment, in the database's order: the search reads 8 bytes a segment,
    // and the last step finds the count beside the start.
    struct TSpan {
        uint32_t Start;
        uint32_t Count;
    };
    std::vector<TSpan, THugePageAllocator<TSpan>> FSpans;
    static constexpr int BucketShift = 16;
    std::vector<uint32_t> FBuckets; // (1 << (32 - BucketShift)) + 1 entries: first segment that ends after bucket << BucketShift
};
