/*
 * Finds segments by index, by address or by owner in the arrays that SortAndLink prepares;
 * FindSegment relies on the address order it leaves.
 */
#include "IPv6Model.h"

#include "base/Exception.h"

#include <algorithm>

const TIPv6Segment& TIPv6Model::GetSegment(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= FSegments.size())
        throw EListError(Format("List index out of bounds (%d)", index));
    return FSegments[static_cast<size_t>(index)];
}

int TIPv6Model::FindSegment(TIPv6 address) const {
    int lo = 0;
    int hi = SegmentCount() - 1;
    // Each step drops mid itself as well, so lo passes hi when the address lies in a gap between
    // segments.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TIPv6Segment& segment = FSegments[static_cast<size_t>(mid)];
        // Inclusive last addresses: a segment that ends at ffff:...:ffff needs no address past it.
        if (address > segment.Last())
            lo = mid + 1;
        else if (address < segment.First)
            hi = mid - 1;
        else
            return mid;
    }
    return -1;
}

TIPv6SegmentList TIPv6Model::ListOf(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& items,
                                    int index) const {
    // starts has one entry more than there are owners: for 3 owners it holds 4, and index 3 is
    // refused. Cleared lists refuse even index 0.
    if (index < 0 || static_cast<size_t>(index) + 1 >= starts.size())
        return {};
    const uint32_t* base = items.data();
    return {FSegments.data(), base + starts[static_cast<size_t>(index)], base + starts[static_cast<size_t>(index) + 1]};
}
