#include "IPv6Index.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {
__extension__ typedef unsigned __int128 TUInt128;

// A cell with more candidates than this gets a table of its own, when bits are left to split it by.
constexpr uint32_t LeafSize = 32;
constexpr uint8_t RootBits = 16;

// The width of the table for a cell of count candidates: one cell for every four to eight of them.
// Real data is uneven inside a crowded cell too; tables this wide let most addresses reach a short
// leaf after one level (each level is a wait on memory), and still cost only about two bytes a segment.
uint8_t ChildBits(uint32_t count, uint8_t shift) {
    const int bits = std::clamp(static_cast<int>(std::bit_width(count)) - 3, 2, 16);
    return static_cast<uint8_t>(std::min<int>(bits, shift));
}
} // namespace

TIPv6Index::TIPv6Index(const TIPv6Model& model) : FModel(&model) {
    const TIPv6SegmentVector& segments = model.Segments();
    const size_t count = segments.size();
    if (count == 0 || count >= ChildFlag)
        return;
    // The search rests on segments in ascending order that do not overlap: then their ends ascend too,
    // and the containing segment, when there is one, is the last that starts at or below the address.
    // One pass over the segments checks that and copies their first 64 bits, which the search reads,
    // and, for the build alone, their lengths: the build then reads 9 bytes a segment rather than the
    // segments themselves at random.
    FHighs.reserve(count);
    TLargeBuffer lengths(count);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && !(segments[i - 1].Last() < segments[i].First)) {
            FHighs = {};
            return;
        }
        FHighs.push_back(segments[i].First.Hi);
        lengths.data()[i] = segments[i].PrefixLength;
    }
    FSegments = segments.data();
    FKeys = FHighs.data();
    Build(count, lengths.data(), 1);
}

TIPv6Index::TIPv6Index(const uint64_t* highs, size_t count, const uint8_t* lengths, size_t stride) {
    if (count == 0 || count >= ChildFlag)
        return;
    FKeys = highs;
    Build(count, lengths, stride);
}

void TIPv6Index::Build(size_t count, const uint8_t* lengths, size_t stride) {
    FCount = static_cast<uint32_t>(count);
    FBuildLengths = lengths;
    FBuildStride = stride;
    FNodes.push_back({0, 64 - RootBits, RootBits});
    // Room for the root and half a cell a segment below it, which real tables stay within: the cells then
    // never move while they are built, since every move writes them to fresh memory once more.
    FCells.reserve((size_t{1} << RootBits) + 1 + count / 2);
    FCells.resize((size_t{1} << RootBits) + 1);
    BuildNode(0, 0, 0);
    FBuildLengths = nullptr;
    if (FCells.capacity() - FCells.size() > FCells.size() / 4)
        FCells.shrink_to_fit();
    FBuilt = true;
}

// Fills the cells of node, whose addresses start with prefix (the bits below the node's are zero), and
// gives its crowded cells tables of their own. The segments before from end before the node's addresses.
void TIPv6Index::BuildNode(uint32_t node, uint64_t prefix, uint32_t from) {
    const TNode table = FNodes[node];
    const uint32_t width = 1u << table.Bits;
    uint32_t* const firsts = FCells.data() + table.Offset;
    // The first 64 bits of a segment's last address: a prefix of 64 bits or more ends within its own
    // first 64 bits.
    const uint64_t* const highs = FKeys;
    const uint8_t* const lengths = FBuildLengths;
    const size_t stride = FBuildStride;
    const auto lastHigh = [highs, lengths, stride](size_t i) {
        const uint8_t length = lengths[i * stride];
        return length >= 64 ? highs[i] : highs[i] | (~uint64_t{0} >> length);
    };
    size_t begin = from;
    for (uint32_t cell = 0; cell <= width; ++cell) {
        const TUInt128 start = TUInt128{prefix} + (TUInt128{cell} << table.Shift);
        if (start >> 64 != 0) { // past the end of the address space
            firsts[cell] = FCount;
            continue;
        }
        // The segments that end before the cell starts (its first address has 64 zero bits at the end).
        const uint64_t cellStart = static_cast<uint64_t>(start);
        const auto before = [&](size_t i) { return lastHigh(i) < cellStart; };
        // Most cells are empty or hold few segments: gallop from where the cell before ended.
        size_t step = 1;
        while (step < FCount - begin && before(begin + step)) {
            begin += step;
            step *= 2;
        }
        size_t low = begin, high = begin + std::min<size_t>(step, FCount - begin); // the answer is in low..high
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (before(mid))
                low = mid + 1;
            else
                high = mid;
        }
        begin = low;
        firsts[cell] = static_cast<uint32_t>(begin);
    }
    if (table.Shift == 0)
        return;
    // A cell's own table goes after the cells built so far, which may move them: each cell's candidates
    // are read before its entry becomes the link to that table, and the next cell's only after.
    for (uint32_t cell = 0; cell < width; ++cell) {
        const uint32_t first = FCells[table.Offset + cell];
        const uint32_t last = std::min(FCells[table.Offset + cell + 1], FCount - 1);
        if (first >= FCount || last - first + 1 <= LeafSize)
            continue;
        const uint8_t bits = ChildBits(last - first + 1, table.Shift);
        const auto child = static_cast<uint32_t>(FNodes.size());
        FNodes.push_back({static_cast<uint32_t>(FCells.size()), static_cast<uint8_t>(table.Shift - bits), bits});
        FCells.resize(FCells.size() + (size_t{1} << bits) + 1);
        FCells[table.Offset + cell] = ChildFlag | child;
        BuildNode(child, prefix + (uint64_t{cell} << table.Shift), first);
    }
}

// The segments that can contain an address whose first 64 bits are high: from the first that ends at or
// after its cell's start to the first that ends at or after the next cell's start, which is the last
// that can start at or below it.
TIPv6Index::TRange TIPv6Index::Candidates(uint64_t high) const {
    const TNode* node = FNodes.data();
    uint32_t at = node->Offset + static_cast<uint32_t>(high >> node->Shift);
    uint32_t cell = FCells[at];
    while (cell & ChildFlag) {
        node = &FNodes[cell & ~ChildFlag];
        at = node->Offset + static_cast<uint32_t>((high >> node->Shift) & ((1u << node->Bits) - 1));
        cell = FCells[at];
    }
    return {cell, std::min(FirstOf(FCells[at + 1]), FCount - 1)};
}

// The last candidate whose first 64 bits are at most high; the first when none is, FCount when there
// are no candidates. The halving has no branch on the comparison, which random addresses would
// mispredict at every other step.
uint32_t TIPv6Index::LastAtMost(TRange range, uint64_t high) const {
    if (range.First >= FCount)
        return FCount;
    const uint64_t* highs = FKeys;
    uint32_t base = range.First;
    for (uint32_t left = range.Last - range.First + 1; left > 1;) {
        const uint32_t half = left / 2;
        base += highs[base + half] <= high ? half : 0;
        left -= half;
    }
    return base;
}

int TIPv6Index::Find(TIPv6 address) const {
    if (!FBuilt)
        return FModel->FindSegment(address);
    const TRange range = Candidates(address.Hi);
    return Settle(address, range, LastAtMost(range, address.Hi), TModelSegments{FSegments});
}

void TIPv6Index::FindMany(const TIPv6* addresses, int* found, size_t count) const {
    if (!FBuilt) {
        for (size_t i = 0; i < count; ++i)
            found[i] = FModel->FindSegment(addresses[i]);
        return;
    }
    FindMany(addresses, found, count, TModelSegments{FSegments});
}

void TIPv6Index::FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) const {
    // The index fetches each segment it settles on ahead already, both of its cache lines.
    constexpr size_t Batch = 64;
    int at[Batch];
    const TIPv6Segment* segments = FModel->Segments().data();
    for (size_t start = 0; start < count; start += Batch) {
        const size_t n = std::min(Batch, count - start);
        FindMany(addresses + start, at, n);
        for (size_t i = 0; i < n; ++i)
            found[start + i] = at[i] >= 0 ? &segments[static_cast<size_t>(at[i])] : nullptr;
    }
}
