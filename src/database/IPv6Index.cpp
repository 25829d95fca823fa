#include "IPv6Index.h"

#include <algorithm>
#include <bit>

namespace {
__extension__ typedef unsigned __int128 TUInt128;

int BitWidth(TUInt128 value) {
    const auto high = static_cast<uint64_t>(value >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<uint64_t>(value));
}

// The last of the count entries from first whose value is at most key; first when none is (the caller
// knows that the first one is). The halving has no branch on the comparison, which random addresses
// would mispredict at every other step.
template <typename T, typename K>
uint32_t LastAtMost(const T* values, uint32_t first, uint32_t count, K key) {
    uint32_t base = first;
    for (uint32_t left = count; left > 1;) {
        const uint32_t half = left / 2;
        base += values[base + half] <= key ? half : 0;
        left -= half;
    }
    return base;
}
} // namespace

TIPv6Index::TIPv6Index(const TIPv6Model& model) : FModel(model) {
    const TIPv6SegmentVector& segments = model.Segments();
    const size_t count = segments.size();
    if (count == 0 || count >= 0x7FFFFFFFu)
        return;
    // The search rests on segments in ascending order that do not overlap: then the containing segment,
    // when there is one, is the last that starts at or below the address.
    for (size_t i = 1; i < count; ++i)
        if (!(segments[i - 1].Last() < segments[i].First))
            return;
    FSegments = segments.data();
    const size_t groups = (count + GroupSize - 1) / GroupSize;
    FGroupStarts.resize(groups);
    FGroupShifts.resize(groups);
    FKeys.resize(count);
    for (size_t g = 0; g < groups; ++g) {
        const size_t first = g * GroupSize, end = std::min(count, first + GroupSize);
        const TUInt128 start = Value(segments[first].First);
        const TUInt128 span = Value(segments[end - 1].First) - start;
        const int shift = std::max(BitWidth(span) - 32, 0);
        FGroupStarts[g] = start;
        FGroupShifts[g] = static_cast<uint8_t>(shift);
        for (size_t i = first; i < end; ++i)
            FKeys[i] = static_cast<uint32_t>((Value(segments[i].First) - start) >> shift);
    }
    for (size_t g = 0; g < groups; g += GroupSize)
        FBlockStarts.push_back(FGroupStarts[g]);
    FBuilt = true;
}

// Segment at has the key of address, and so may others just before it in the group: the last of that
// run that starts at or below address, by the whole address. The group's first segment starts at or
// below it, so there is one.
int TIPv6Index::FindTied(TIPv6 address, uint32_t first, uint32_t at) const {
    const uint32_t key = FKeys[at];
    const uint32_t runStart =
        static_cast<uint32_t>(std::lower_bound(FKeys.begin() + first, FKeys.begin() + at, key) - FKeys.begin());
    const TIPv6Segment* past = std::upper_bound(FSegments + runStart, FSegments + at + 1, address,
                                                [](TIPv6 a, const TIPv6Segment& s) { return a < s.First; });
    return static_cast<int>(past - FSegments) - 1;
}

// The group whose first segment is the last to start at or below value (which is at least the first
// segment's start).
uint32_t TIPv6Index::GroupOf(TUInt128 value) const {
    const auto groups = static_cast<uint32_t>(FGroupStarts.size());
    const uint32_t block = LastAtMost(FBlockStarts.data(), 0, static_cast<uint32_t>(FBlockStarts.size()), value);
    const uint32_t firstGroup = block * GroupSize;
    return LastAtMost(FGroupStarts.data(), firstGroup, std::min(GroupSize, groups - firstGroup), value);
}

int TIPv6Index::FindInGroup(TIPv6 address, uint32_t group) const {
    const auto count = static_cast<uint32_t>(FKeys.size());
    const uint32_t first = group * GroupSize;
    const TUInt128 offset = (Value(address) - FGroupStarts[group]) >> FGroupShifts[group];
    // Past every key of the group: its last segment is the candidate.
    const uint32_t key = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
    uint32_t found = LastAtMost(FKeys.data(), first, std::min(GroupSize, count - first), key);
    // Unshifted keys are whole offsets: an equal one is the address itself.
    if (FGroupShifts[group] != 0 && FKeys[found] == key)
        found = static_cast<uint32_t>(FindTied(address, first, found));
    return address > FSegments[found].Last() ? -1 : static_cast<int>(found);
}

int TIPv6Index::Find(TIPv6 address) const {
    if (!FBuilt)
        return FModel.FindSegment(address);
    const TUInt128 value = Value(address);
    if (value < FBlockStarts[0])
        return -1;
    return FindInGroup(address, GroupOf(value));
}

void TIPv6Index::FindMany(const TIPv6* addresses, int* found, size_t count) const {
    if (!FBuilt) {
        for (size_t i = 0; i < count; ++i)
            found[i] = FModel.FindSegment(addresses[i]);
        return;
    }
    constexpr size_t Batch = 16;
    uint32_t groups[Batch];
    for (size_t start = 0; start < count; start += Batch) {
        const size_t end = std::min(count, start + Batch);
        // The block starts are few and stay cached; the group starts, the keys and the segments are
        // where the waits are, so each is fetched for the whole batch before it is read.
        for (size_t i = start; i < end; ++i) {
            const TUInt128 value = Value(addresses[i]);
            const uint32_t block =
                value < FBlockStarts[0]
                    ? 0
                    : LastAtMost(FBlockStarts.data(), 0, static_cast<uint32_t>(FBlockStarts.size()), value);
            const TUInt128* line = &FGroupStarts[block * GroupSize];
            for (int k = 0; k < 4; ++k)
                __builtin_prefetch(line + std::min<size_t>(4 * k, FGroupStarts.size() - 1 - block * GroupSize));
        }
        for (size_t i = start; i < end; ++i) {
            const TUInt128 value = Value(addresses[i]);
            groups[i - start] = value < FBlockStarts[0] ? UINT32_MAX : GroupOf(value);
            if (groups[i - start] != UINT32_MAX) {
                __builtin_prefetch(&FKeys[groups[i - start] * GroupSize]);
                __builtin_prefetch(&FKeys[std::min<size_t>(groups[i - start] * GroupSize + 15, FKeys.size() - 1)]);
            }
        }
        for (size_t i = start; i < end; ++i)
            found[i] = groups[i - start] == UINT32_MAX ? -1 : FindInGroup(addresses[i], groups[i - start]);
    }
}
