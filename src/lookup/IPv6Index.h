#pragma once
// A lookup index over a loaded model's IPv6 segments: the same answers as TIPv6Model::FindSegment in
// fewer and cheaper steps, whatever the spread of the addresses (real data puts tens of thousands of
// prefixes inside one /28 beside empty /12s, which defeats buckets of one fixed width).
//
// A radix tree of adaptive depth over the first 64 bits of the address: the root has a cell for each
// value of the top 16 bits, and a cell that more than a few segments can fall in gets a table of its
// own over the next bits, sized to its segments, and so on. A cell holds the range of segments that can
// contain its addresses, and the search ends in a short halving over a dense copy of those segments'
// first 64 bits, and the answer is checked against the segment itself, which its caller reads next
// anyway. Only when several segments share their first 64 bits with the address are more of them read.
// About 10 bytes a segment.

#include "base/HugePages.h"
#include "model/IPv6Model.h"

#include <cstdint>
#include <vector>

class TIPv6Index {
public:
    // Builds the index over model's segments as they are now; the model must stay unchanged while the
    // index is used. Segments out of order or overlapping leave the index unbuilt, and Find then asks
    // the model itself.
    explicit TIPv6Index(const TIPv6Model& model);

    // The index in the model's segments of the segment that contains address, or -1: always what
    // FindSegment gives.
    int Find(TIPv6 address) const;

    // Find for count addresses at once, the answers in found: the steps run for a batch of addresses
    // at a time, and the memory each step reads is fetched ahead for the whole batch, so that the waits
    // of a bulk lookup overlap.
    void FindMany(const TIPv6* addresses, int* found, size_t count) const;

    // Whether Find uses the index.
    bool Built() const { return FBuilt; }

private:
    // A table over Bits bits of the first 64 bits of the address, those below Shift.
    struct TNode {
        uint32_t Offset; // of its cells in FCells
        uint8_t Shift;
        uint8_t Bits;
    };
    struct TRange {
        uint32_t First, Last; // candidates, inclusive; First == segment count when there are none
    };

    // A cell: the first segment that ends at or after the cell's start, or ChildFlag | node of the
    // cell's own table. Each table has one cell more than its width, for the end of the last one.
    static constexpr uint32_t ChildFlag = 0x80000000u;

    void BuildNode(uint32_t node, uint64_t prefix, uint32_t from);
    uint32_t FirstOf(uint32_t cell) const;
    TRange Candidates(uint64_t high) const;
    uint32_t LastAtMost(TRange range, uint64_t high) const;
    int Settle(TIPv6 address, TRange range, uint32_t at) const;

    const TIPv6Model& FModel;
    const TIPv6Segment* FSegments = nullptr;
    uint32_t FCount = 0;
    bool FBuilt = false;
    // Each segment's first 64 bits, and the tables' cells: on huge pages like the segments, since the
    // load fills them at once and every search reads them at random. Rounding both up to whole pages
    // costs some three and a half bytes a segment for a world-size table.
    std::vector<uint64_t, THugePageAllocator<uint64_t>> FHighs;
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FCells;
    std::vector<TNode> FNodes; // FNodes[0] is the root
    const uint8_t* FBuildLengths = nullptr; // each segment's prefix length, while the tables are built
};
