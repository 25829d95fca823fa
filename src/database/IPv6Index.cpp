#include "IPv6Index.h"

#include <algorithm>
#include <bit>

namespace {
__extension__ typedef unsigned __int128 TUInt128;

} // namespace

TIPv6Index::TIPv6Index(const TIPv6Model& model) : FModel(model) {
    const TIPv6SegmentVector& segments = model.Segments();
    const size_t count = segments.size();
    if (count == 0 || count >= 0x7FFFFFFFu)
        return;
    // The buckets rest on segments in ascending order that do not overlap: then the containing segment,
    // when there is one, is the last that starts at or below the address.
    for (size_t i = 1; i < count; ++i)
        if (!(segments[i - 1].Last() < segments[i].First))
            return;
    FSegments = segments.data();
    FBase = segments.front().First.Hi;
    const uint64_t span = segments.back().First.Hi - FBase;
    // About one bucket for every four segments, between 2^MinBucketBits and 2^MaxBucketBits.
    const int bucketBits = std::clamp(static_cast<int>(std::bit_width(count)) - 2, MinBucketBits, MaxBucketBits);
    FShift = std::max(static_cast<int>(std::bit_width(span)) - bucketBits, 0);
    FBucketCount = static_cast<uint32_t>(std::min<uint64_t>(span >> FShift, (uint64_t{1} << bucketBits) - 1) + 1);

    FKeys.resize(count);
    FStarts.assign(FBucketCount + 2, 0);
    for (size_t i = 0; i < count; ++i) {
        FKeys[i] = Key(segments[i].First);
        ++FStarts[((segments[i].First.Hi - FBase) >> FShift) + 1];
    }
    for (size_t b = 1; b < FStarts.size(); ++b)
        FStarts[b] += FStarts[b - 1];
    FStarts.back() = static_cast<uint32_t>(count);
    FBuilt = true;
}

uint32_t TIPv6Index::Key(TIPv6 address) const {
    const TUInt128 relative = (static_cast<TUInt128>(address.Hi - FBase) << 64) | address.Lo;
    return static_cast<uint32_t>(relative >> (FShift + 32));
}

// Segment at has the key of address, and so may others just before it: the last of that run that starts
// at or below address, by the whole address; the segment before the run (which starts below) when none
// does.
int TIPv6Index::FindTied(TIPv6 address, uint32_t lo, uint32_t at) const {
    const uint32_t key = FKeys[at];
    const uint32_t runStart =
        static_cast<uint32_t>(std::lower_bound(FKeys.begin() + lo, FKeys.begin() + at, key) - FKeys.begin());
    const TIPv6Segment* past = std::upper_bound(FSegments + runStart, FSegments + at + 1, address,
                                                [](TIPv6 a, const TIPv6Segment& s) { return a < s.First; });
    return static_cast<int>(past - FSegments) - 1;
}

int TIPv6Index::Find(TIPv6 address) const {
    if (!FBuilt)
        return FModel.FindSegment(address);
    if (address.Hi < FBase)
        return -1;
    // Past the last bucket every segment starts below the address: the last one is the candidate.
    const uint64_t bucket = std::min<uint64_t>((address.Hi - FBase) >> FShift, FBucketCount);
    const uint32_t lo = FStarts[bucket], hi = FStarts[bucket + 1];
    int found;
    const uint32_t key = Key(address);
    if (lo == hi || FKeys[lo] > key) {
        // No segment of the bucket starts at or below the address: the one before the bucket may hold it.
        found = static_cast<int>(lo) - 1;
    } else {
        // The last segment of the bucket whose key is at most the address's. The halving has no branch
        // on the comparison, which random addresses would mispredict at every other step.
        uint32_t base = lo;
        for (uint32_t left = hi - lo; left > 1;) {
            const uint32_t half = left / 2;
            base += FKeys[base + half] <= key ? half : 0;
            left -= half;
        }
        found = FKeys[base] == key ? FindTied(address, lo, base) : static_cast<int>(base);
    }
    if (found < 0 || address > FSegments[found].Last())
        return -1;
    return found;
}
