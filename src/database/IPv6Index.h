#pragma once
// A lookup index over a loaded model's IPv6 segments: the same answers as TIPv6Model::FindSegment in
// fewer and cheaper steps, whatever the spread of the addresses (real data puts tens of thousands of
// prefixes inside one /32 beside empty /12s, which defeats buckets by address bits).
//
// The segments are taken in groups of 16 by position. A small array of every 16th group's first start
// narrows the search to 16 groups, the array of group starts to one group, and the group's 32-bit keys
// (its segments' offsets from the group's start, shifted so that the group's span fits 32 bits) to one
// segment. Only equal keys, in a group that spans more than 2^32 addresses, send the search to the
// 48-byte segments themselves. About 5 bytes a segment.

#include "IPv6Model.h"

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

    static constexpr uint32_t GroupSize = 16;

private:
    __extension__ typedef unsigned __int128 TUInt128;

    static TUInt128 Value(TIPv6 address) { return (static_cast<TUInt128>(address.Hi) << 64) | address.Lo; }
    int FindTied(TIPv6 address, uint32_t first, uint32_t at) const;
    uint32_t GroupOf(TUInt128 value) const;
    int FindInGroup(TIPv6 address, uint32_t group) const;

    const TIPv6Model& FModel;
    const TIPv6Segment* FSegments = nullptr;
    bool FBuilt = false;
    std::vector<TUInt128> FBlockStarts; // the start of every GroupSize-th group
    std::vector<TUInt128> FGroupStarts; // the start of every group: its first segment's address
    std::vector<uint8_t> FGroupShifts;  // key of a segment: (start - group start) >> shift
    std::vector<uint32_t> FKeys;        // one per segment
};
