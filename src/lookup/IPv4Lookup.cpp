/*
 * Sends each lookup to the source chosen at construction: the file's records if
 * TRecordBlocks::Read gives a reader, else an index over the blocks. Exactly one of the two is
 * set.
 */
#include "IPv4Lookup.h"

TIPv4Lookup::TIPv4Lookup(TIPv4Database& database) : FRecords(TRecordBlocks::Read(database)), FDatabase(database) {
    if (FRecords)
        return;
    // Must come before the index, which is built over the blocks as they stand.
    database.LoadDeferredIPv4();
    FIndex.emplace(database);
}

void TIPv4Lookup::FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) {
    if (FRecords)
        FRecords->FindMany(addresses, found, count);
    else
        FIndex->FindMany(addresses, found, count);
}

const TIPv4Block* TIPv4Lookup::Find(TIPv4 address) {
    if (FRecords)
        return FRecords->Find(address);
    const int index = FIndex->Find(address);
    return index >= 0 ? &FDatabase.GetBlock(index) : nullptr;
}
