#include "RecordBlocks.h"

#include "address/AddressText.h"

#include <algorithm>
#include <utility>

std::unique_ptr<TRecordBlocks> TRecordBlocks::Read(TIPv4Database& database) {
    TBlockRecords records;
    if (!database.ReadDeferredBlockRecords(records))
        return nullptr;
    const unsigned char* data = records.data();
    // The search rests on records in ascending order that do not overlap, as a builder writes them.
    TStartTable table;
    if (!table.Build(records.size() / BlockRecordSize, [data](size_t i) {
            const unsigned char* record = data + i * BlockRecordSize;
            return std::pair(Little32(record), Little32(record + 4));
        }))
        return nullptr;
    return std::unique_ptr<TRecordBlocks>(new TRecordBlocks(database, std::move(records), std::move(table)));
}

TRecordBlocks::TRecordBlocks(const TIPv4Database& database, TBlockRecords records, TStartTable table)
    : FDatabase(database), FRecords(std::move(records)), FTable(std::move(table)), FCountries({&database}),
      FCenters({&database}) {
    // Every record must link, as loading them would check: the first that does not, in address order,
    // is told.
    const size_t count = FRecords.size() / BlockRecordSize;
    for (size_t i = 0; i < count; ++i) {
        TIPv4Block block;
        DecodeBlockRecord(FRecords.data() + i * BlockRecordSize, block);
        if (FCountries(block.Code) == nullptr)
            throw Exception(Format("Unknown country code: %s", CodeText(block).c_str()));
        if (FCenters(block.NIC) == nullptr)
            throw Exception(Format("Unknown NIC code: %u", static_cast<unsigned>(block.NIC)));
    }
}

void TRecordBlocks::FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) {
    if (FFound.size() < count)
        FFound.resize(count);
    // The record each search ends at settles the answer.
    FTable.SearchMany(
        addresses, count, [this](uint32_t base) { __builtin_prefetch(Record(base)); },
        [&](size_t i, uint32_t base) { found[i] = Settle(addresses[i], base, FFound[i]); });
}

const TIPv4Block* TRecordBlocks::Find(TIPv4 address) { return Settle(address, FTable.LastStartAtMost(address), FSingle); }
