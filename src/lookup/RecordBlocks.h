#pragma once
// IPv4 lookups straight from the block records as the file stores them, for a run that only locates
// addresses: the records are read onto huge pages as they are, 16 bytes a segment, and neither decoded
// nor linked ahead; each block found is decoded and linked as it is found. Half the fresh memory of
// loaded blocks, and two light passes over them (order and codes) instead of decoding, checking the
// order, linking and copying. The same answers as TBlockIndex over the same file loaded.

#include "format/BinaryBody.h"
#include "model/CodeCache.h"
#include "model/CodeLinks.h"
#include "model/IPv4Database.h"
#include "StartTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRecordBlocks {
public:
    // The lookups over the blocks that database deferred (LoadFromFile with TIPv4Loading::Deferred), or
    // null when none are deferred or their records are out of order or overlap: the caller then loads
    // them (LoadDeferredIPv4), which sorts them and answers by bisection. Raises what that load would:
    // the "not valid" message, or "Unknown country code: %s" or "Unknown NIC code: %u" for the first
    // record that names no country or registry of the database.
    static std::unique_ptr<TRecordBlocks> Read(TIPv4Database& database);

    // found[i]: the block that holds addresses[i], decoded and linked, or null. The blocks stay valid
    // until the next call.
    void FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count);
    // The same for one address, in a place of its own: valid until the next call of Find, whatever
    // FindMany does meanwhile.
    const TIPv4Block* Find(TIPv4 address);

private:
    TRecordBlocks(const TIPv4Database& database, TBlockRecords records, TStartTable table);
    const unsigned char* Record(uint32_t i) const { return FRecords.data() + size_t{i} * BlockRecordSize; }
    // The block of the record the search ended at, decoded into block and linked, when it holds address.
    const TIPv4Block* Settle(TIPv4 address, uint32_t base, TIPv4Block& block) {
        if (base == TStartTable::NoCandidate)
            return nullptr;
        DecodeBlockRecord(Record(base), block);
        if (address - block.StartIP >= block.Count)
            return nullptr;
        // Every code was found when the records were read.
        block.Country = FCountries(block.Code);
        block.Center = FCenters(block.NIC);
        return &block;
    }

    const TIPv4Database& FDatabase;
    TBlockRecords FRecords;
    TStartTable FTable;
    TCodeCache<TCountryOfCode> FCountries;
    TCodeCache<TCenterOfCode> FCenters;
    std::vector<TIPv4Block> FFound; // the blocks the last FindMany found
    TIPv4Block FSingle;             // the block the last Find found
};
