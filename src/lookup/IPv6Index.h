#pragma once
// A lookup index over IPv6 segments, a loaded model's or those of the records a file stores: the same
// answers as TIPv6Model::FindSegment in fewer and cheaper steps, whatever the spread of the addresses
// (real data puts tens of thousands of prefixes inside one /28 beside empty /12s, which defeats buckets
// of one fixed width).
//
// A radix tree of adaptive depth over the first 64 bits of the address: the root has a cell for each
// value of the top 16 bits, and a cell that more than a few segments can fall in gets a table of its
// own over the next bits, sized to its segments, and so on. A cell holds the range of segments that can
// contain its addresses, and the search ends in a short halving over a dense copy of those segments'
// first 64 bits, and the answer is checked against the segment itself (or its record), which its
// caller reads next anyway. Only when several segments share their first 64 bits with the address are
// more of them read.
// About 10 bytes a segment.

#include "base/HugePages.h"
#include "model/IPv6Model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The segments an index answers for, as its search reads them (TIPv6Index::TModelSegments is one):
//   void Fetch(uint32_t i) const               fetches segment i ahead, which the search reads next
//   TIPv6 First(uint32_t i) const              its first address
//   bool Contains(uint32_t i, TIPv6 a) const   whether it holds a

class TIPv6Index {
public:
    using THighs = std::vector<uint64_t, THugePageAllocator<uint64_t>>;

    // Builds the index over model's segments as they are now; the model must stay unchanged while the
    // index is used. Segments out of order or overlapping leave the index unbuilt, and Find then asks
    // the model itself.
    explicit TIPv6Index(const TIPv6Model& model);
    // Builds the index over count segments kept elsewhere, which the caller found in ascending order
    // without overlaps: highs[i] is the first 64 bits of segment i, which the search reads (they must
    // outlive the index), and lengths[i * stride] its prefix length (such as a byte of each record),
    // read only while the index is built. Without segments the index is unbuilt and finds nothing.
    TIPv6Index(const uint64_t* highs, size_t count, const uint8_t* lengths, size_t stride);

    // The index in the model's segments of the segment that contains address, or -1: always what
    // FindSegment gives. Only for an index over a model.
    int Find(TIPv6 address) const;

    // Find for count addresses at once, the answers in found: the steps run for a batch of addresses
    // at a time, and the memory each step reads is fetched ahead for the whole batch, so that the waits
    // of a bulk lookup overlap. Only for an index over a model.
    void FindMany(const TIPv6* addresses, int* found, size_t count) const;
    // The same with the model's segments themselves: found[i] is null for an address in none.
    void FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) const;
    // The same over the segments the index was built for, as segments reads them.
    template <typename TSegments>
    void FindMany(const TIPv6* addresses, int* found, size_t count, const TSegments& segments) const;

    // Whether Find uses the index.
    bool Built() const { return FBuilt; }

    // A model's segments, as FindMany reads them.
    struct TModelSegments {
        const TIPv6Segment* Segments;
        void Fetch(uint32_t i) const {
            // A segment at 48 bytes a segment lies across two cache lines as often as not; the caller
            // reads the rest of it.
            const char* segment = reinterpret_cast<const char*>(&Segments[i]);
            __builtin_prefetch(segment);
            __builtin_prefetch(segment + sizeof(TIPv6Segment) - 1);
        }
        TIPv6 First(uint32_t i) const { return Segments[i].First; }
        bool Contains(uint32_t i, TIPv6 address) const { return Segments[i].Contains(address); }
    };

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

    // Builds the tables over count segments, FKeys[i] being segment i's first 64 bits and
    // lengths[i * stride] its prefix length.
    void Build(size_t count, const uint8_t* lengths, size_t stride);
    void BuildNode(uint32_t node, uint64_t prefix, uint32_t from);
    uint32_t FirstOf(uint32_t cell) const { return cell & ChildFlag ? FCells[FNodes[cell & ~ChildFlag].Offset] : cell; }
    TRange Candidates(uint64_t high) const;
    uint32_t LastAtMost(TRange range, uint64_t high) const;
    template <typename TSegments>
    int Settle(TIPv6 address, TRange range, uint32_t at, const TSegments& segments) const;

    const TIPv6Model* FModel = nullptr;
    const TIPv6Segment* FSegments = nullptr;
    uint32_t FCount = 0;
    bool FBuilt = false;
    // Each segment's first 64 bits, and the tables' cells: on huge pages like the segments, since the
    // load fills them at once and every search reads them at random. Rounding both up to whole pages
    // costs some three and a half bytes a segment for a world-size table.
    THighs FHighs;                    // over a model
    const uint64_t* FKeys = nullptr;  // the first 64 bits the search reads: FHighs, or the caller's
    std::vector<uint32_t, THugePageAllocator<uint32_t>> FCells;
    std::vector<TNode> FNodes; // FNodes[0] is the root
    // Each segment's prefix length, lengths[i * stride], while the tables are built.
    const uint8_t* FBuildLengths = nullptr;
    size_t FBuildStride = 1;
};

// The answer from the candidate at that LastAtMost gave. A candidate whose first 64 bits are below the
// address's holds it when it is a prefix of at most 64 bits that reaches it: a longer one lies within
// its own first 64 bits. A candidate that shares the address's first 64 bits is read itself, and when
// candidates before it share them too (prefixes longer than 64 bits side by side), the whole address
// tells them apart. Either way the segment read is the one the answer points to, which its caller
// reads next; the length comes from there rather than from a copy of its own.
template <typename TSegments>
int TIPv6Index::Settle(TIPv6 address, TRange range, uint32_t at, const TSegments& segments) const {
    if (at >= FCount)
        return -1;
    const uint64_t high = FKeys[at];
    if (high > address.Hi) // only the first candidate, and it starts above the address
        return -1;
    if (high == address.Hi && at > range.First && FKeys[at - 1] == high) {
        // The first candidate up to at that starts above the address; the one before it is the answer.
        uint32_t low = range.First, past = at + 1;
        while (low < past) {
            const uint32_t mid = low + (past - low) / 2;
            if (address < segments.First(mid))
                past = mid;
            else
                low = mid + 1;
        }
        if (low == range.First)
            return -1;
        at = low - 1;
    }
    return segments.Contains(at, address) ? static_cast<int>(at) : -1;
}

template <typename TSegments>
void TIPv6Index::FindMany(const TIPv6* addresses, int* found, size_t count, const TSegments& segments) const {
    if (!FBuilt) {
        std::fill(found, found + count, -1);
        return;
    }
    constexpr size_t Batch = 32;
    TRange ranges[Batch];
    uint32_t at[Batch];
    const TNode root = FNodes[0];
    for (size_t start = 0; start < count; start += Batch) {
        const size_t n = std::min(Batch, count - start);
        const TIPv6* batch = addresses + start;
        // Each step reads memory that the one before located: it is fetched for the whole batch first.
        // The descent goes one table level at a time for all the addresses still in a table.
        for (size_t i = 0; i < n; ++i) {
            at[i] = root.Offset + static_cast<uint32_t>(batch[i].Hi >> root.Shift);
            __builtin_prefetch(&FCells[at[i]]);
        }
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t cell = FCells[at[i]];
                if (cell & ChildFlag) {
                    const TNode& node = FNodes[cell & ~ChildFlag];
                    at[i] = node.Offset + static_cast<uint32_t>((batch[i].Hi >> node.Shift) & ((1u << node.Bits) - 1));
                    __builtin_prefetch(&FCells[at[i]]);
                    deeper = true;
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            ranges[i] = {FCells[at[i]], std::min(FirstOf(FCells[at[i] + 1]), FCount - 1)};
            if (ranges[i].First < FCount) {
                __builtin_prefetch(&FKeys[ranges[i].First]);
                __builtin_prefetch(&FKeys[ranges[i].First + (ranges[i].Last - ranges[i].First) / 2]);
                __builtin_prefetch(&FKeys[ranges[i].Last]);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            at[i] = LastAtMost(ranges[i], batch[i].Hi);
            if (at[i] < FCount)
                segments.Fetch(at[i]);
        }
        for (size_t i = 0; i < n; ++i)
            found[start + i] = Settle(batch[i], ranges[i], at[i], segments);
    }
}
