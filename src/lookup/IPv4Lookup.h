#pragma once
// The IPv4 lookups of a run that only locates addresses, over a database that may have deferred its
// blocks: straight from the file's records when they allow it (TRecordBlocks), else from the blocks
// loaded then and their index. Either way the same answers.

#include "BlockIndex.h"
#include "RecordBlocks.h"

#include <cstddef>
#include <memory>
#include <optional>

class TIPv4Lookup {
public:
    // Reads the deferred block records, or loads the blocks (LoadDeferredIPv4) when the records cannot
    // be searched as they stand; raises what that load would raise. With no deferred blocks, looks up
    // in the blocks the database holds.
    explicit TIPv4Lookup(TIPv4Database& database);

    // found[i]: the block that holds addresses[i], or null; valid until the next call.
    void FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count);
    // The same for one address, valid until the next call of Find, whatever FindMany does meanwhile.
    const TIPv4Block* Find(TIPv4 address);

    // The index over the loaded blocks, which answers without changing anything; null when the lookups
    // read the deferred records.
    const TBlockIndex* Index() const { return FIndex ? &*FIndex : nullptr; }

private:
    std::unique_ptr<TRecordBlocks> FRecords;
    std::optional<TBlockIndex> FIndex; // when the blocks were loaded
    TIPv4Database& FDatabase;
};
