/*
 * Converts IPv6 segments to and from fixed 25-byte records and loads a whole section from a stream
 * into a model. ReadIPv6Section checks the marker, then the count, then reads the records in
 * batches and passes each through DecodeIPv6Record before the model takes it. Segments added
 * before a damaged record are not taken out again when the exception is raised.
 */
#include "IPv6Section.h"

#include "BinaryBody.h"
#include "streams/TStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Records are read this many at a time; and no more room is reserved ahead than this many, so a short
// body that announces millions of records costs nothing.
constexpr int32_t RecordBatch = 2048;
constexpr size_t MaxUpfrontSegments = 4096;


void PutLittle(unsigned char* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}
} // namespace

void EncodeIPv6Record(const TIPv6Segment& segment, unsigned char record[IPv6RecordSize]) {
    IPv6ToBytes(segment.First, record);
    record[16] = segment.PrefixLength;
    PutLittle(record + 17, segment.Date, 4);
    PutLittle(record + 21, segment.Code, 2);
    PutLittle(record + 23, segment.NIC, 2);
}

// The fields are filled even when the result is false, so the result must be tested before they
// are used.
bool DecodeIPv6Record(const unsigned char record[IPv6RecordSize], TIPv6Segment& segment) {
    segment.First = IPv6FromBytes(record);
    segment.PrefixLength = record[16];
    segment.Date = Little32(record + 17);
    segment.Code = Little16(record + 21);
    segment.NIC = Little16(record + 23);
    // The length is tested first, so IsPrefixStart is asked only about 0 to 128.
    return segment.PrefixLength <= 128 && IsPrefixStart(segment.First, segment.PrefixLength);
}

bool ReadIPv6Section(TStream& stream, TIPv6Model& model, int64_t storedRecords) {
    unsigned char marker[IPv6SectionMarker.size()];
    const int32_t got = stream.Read(marker, static_cast<int32_t>(sizeof marker));
    // A short read counts as no section, just as a wrong marker does; the bytes taken are not put
    // back.
    if (got != static_cast<int32_t>(sizeof marker) || std::memcmp(marker, IPv6SectionMarker.data(), sizeof marker) != 0)
        return false;

    unsigned char countBytes[4];
    if (stream.Read(countBytes, 4) != 4)
        throw ETruncatedBody();
    const auto count = static_cast<int32_t>(Little32(countBytes));
    // Summed in 64 bits, so that a large count cannot wrap round and pass the bound.
    const int64_t room = int64_t{model.SegmentCount()} + count;
    if (count < 0 || room > MaxListSize)
        throw ETruncatedBody();

    // The announced room is reserved as the records arrive, doubling, never past it: an honest body
    // ends with no slack.
    const auto wanted = static_cast<size_t>(room);
    const size_t upfront = storedRecords >= 0 ? static_cast<size_t>(storedRecords) : MaxUpfrontSegments;
    model.Reserve(std::min(wanted, static_cast<size_t>(model.SegmentCount()) + upfront));
    std::vector<unsigned char> batch(static_cast<size_t>(RecordBatch) * IPv6RecordSize);
    for (int32_t remaining = count; remaining > 0;) {
        const int32_t records = std::min(remaining, RecordBatch);
        if (stream.Read(batch.data(), records * IPv6RecordSize) != records * IPv6RecordSize)
            throw ETruncatedBody();
        const size_t capacity = model.Segments().capacity();
        // With an empty model, 10000 records announced and storedRecords negative, the room asked
        // for goes 4096, 8192, 10000.
        if (capacity - model.Segments().size() < static_cast<size_t>(records))
            model.Reserve(std::min(wanted, std::max(capacity * 2, model.Segments().size() + records)));
        for (int32_t i = 0; i < records; ++i) {
            TIPv6Segment segment;
            if (!DecodeIPv6Record(batch.data() + static_cast<size_t>(i) * IPv6RecordSize, segment))
                throw ETruncatedBody();
            model.AddSegment(segment);
        }
        remaining -= records;
    }
    return true;
}
