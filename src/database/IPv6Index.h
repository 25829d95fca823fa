#pragma once
// A lookup index over a loaded model's IPv6 segments: the same answers as TIPv6Model::FindSegment in
// fewer and cheaper steps. The span from the lowest to the highest segment start is cut into equal
// buckets, about one for every four segments (2^12 to 2^18 of them); a table gives the segments that
// start in each bucket, and the search among them reads
// a dense array of 32-bit keys (the 32 address bits right below the bucket's bits) rather than the
// 48-byte segments. Only equal keys, segments that share their first bits down to the key's last bit,
// send the search to the segments themselves.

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

    // Whether Find uses the index.
    bool Built() const { return FBuilt; }

    static constexpr int MinBucketBits = 12;
    static constexpr int MaxBucketBits = 18;

private:
    uint32_t Key(TIPv6 address) const;
    int FindTied(TIPv6 address, uint32_t lo, uint32_t at) const;

    const TIPv6Model& FModel;
    const TIPv6Segment* FSegments = nullptr;
    bool FBuilt = false;
    uint64_t FBase = 0; // high half of the lowest start: bucket 0 begins there
    int FShift = 0;     // bits of the high half, relative to FBase, below the bucket number
    uint32_t FBucketCount = 0;
    std::vector<uint32_t> FKeys;
    // FBucketCount + 2 entries: FStarts[b] is the number of segments that start in a bucket below b;
    // the last entry stands for the addresses past every bucket.
    std::vector<uint32_t> FStarts;
};
