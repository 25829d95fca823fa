/*
 * Settles at construction whether lookups read records or loaded segments; FRecords being set then
 * steers every call, with FIndex and FSegments left empty.
 */
#include "IPv6Lookup.h"

TIPv6Lookup::TIPv6Lookup(TIPv4Database& database) : FRecords(TIPv6RecordSegments::Read(database)) {
    if (FRecords)
        return;
    // Must precede the index, which covers the segments as they are when it is built.
    database.LoadDeferredIPv6();
    FIndex.emplace(database.IPv6());
    FSegments = &database.IPv6().Segments();
}

void TIPv6Lookup::FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) {
    if (FRecords) {
        FRecords->FindMany(addresses, found, count);
        return;
    }
    FIndex->FindMany(addresses, found, count);
}

const TIPv6Segment* TIPv6Lookup::Find(TIPv6 address) {
    if (FRecords)
        return FRecords->Find(address);
    const int at = FIndex->Find(address);
    // Position 0 is a valid answer; only -1 becomes null.
    return at >= 0 ? &(*FSegments)[static_cast<size_t>(at)] : nullptr;
}
