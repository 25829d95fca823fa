#include "IPv6RecordSegments.h"

#include <algorithm>
#include <utility>

std::unique_ptr<TIPv6RecordSegments> TIPv6RecordSegments::Read(TIPv4Database& database) {
    // The records with room for their first 64 bits after them, which the index's search reads.
    TIPv6Records records;
    if (!database.ReadDeferredIPv6Records(records, sizeof(uint64_t)))
        return nullptr;
    std::unique_ptr<TIPv6RecordSegments> segments(new TIPv6RecordSegments(database, std::move(records)));
    if (!segments->Index())
        return nullptr;
    return segments;
}

TIPv6RecordSegments::TIPv6RecordSegments(const TIPv4Database& database, TIPv6Records records)
    : FRecords(std::move(records)), FCountries({&database}), FCenters({&database}) {}

bool TIPv6RecordSegments::Index() {
    // One pass checks what the index and the lookups rest on, and what loading the records would
    // refuse: each prefix well formed, the records in ascending order without overlaps (then their ends
    // ascend too, and only the last that starts at or below an address can hold it), every code known.
    // It copies the first 64 bits of each into the room after the records, a dense array that the
    // search reads; the build reads the lengths from the records.
    const size_t count = FRecords.Count;
    auto* const highs = reinterpret_cast<uint64_t*>(FRecords.Room());
    const unsigned char* record = FRecords.Bytes.data();
    TIPv6 previousLast;
    for (size_t i = 0; i < count; ++i, record += IPv6RecordSize) {
        const TIPv6 first = FirstOf(record);
        const uint8_t length = record[16];
        if (length > 128 || !IsPrefixStart(first, length))
            return false;
        if (i > 0 && !(previousLast < first))
            return false;
        previousLast = PrefixLast(first, length);
        if (FCountries(Little16(record + 21)) == nullptr || FCenters(Little16(record + 23)) == nullptr)
            return false;
        highs[i] = first.Hi;
    }
    FIndex.emplace(highs, count, FRecords.Bytes.data() + 16, size_t{IPv6RecordSize});
    return true;
}

void TIPv6RecordSegments::FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) {
    if (FFound.size() < count)
        FFound.resize(count);
    const TRecords records{FRecords.Bytes.data()};
    constexpr size_t Batch = 64;
    int at[Batch];
    for (size_t start = 0; start < count; start += Batch) {
        const size_t n = std::min(Batch, count - start);
        FIndex->FindMany(addresses + start, at, n, records);
        for (size_t i = 0; i < n; ++i)
            found[start + i] = Settle(at[i], FFound[start + i]);
    }
}

const TIPv6Segment* TIPv6RecordSegments::Find(TIPv6 address) {
    int at = -1;
    FIndex->FindMany(&address, &at, 1, TRecords{FRecords.Bytes.data()});
    return Settle(at, FSingle);
}
