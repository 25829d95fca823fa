#pragma once
// The IPv6 lookups of a run that only locates addresses, over a database that may have deferred its
// IPv6 section: straight from the file's records when they allow it (TIPv6RecordSegments), else from the
// segments loaded then and their index. Either way the same answers.

#include "IPv6Index.h"
#include "IPv6RecordSegments.h"

#include <cstddef>
#include <memory>
#include <optional>

class TIPv6Lookup {
public:
    // Reads the deferred section's records, or loads the section (LoadDeferredIPv6) when the records
    // cannot be searched as they stand; raises what that load would raise. With no deferred section,
    // looks up in the segments the database holds.
    explicit TIPv6Lookup(TIPv4Database& database);

    // found[i]: the segment that holds addresses[i], or null; valid until the next call.
    void FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count);
    // The same for one address, valid until the next call of Find, whatever FindMany does meanwhile.
    const TIPv6Segment* Find(TIPv6 address);

    // The index over the loaded segments, which answers without changing anything; null when the
    // lookups read the deferred records.
    const TIPv6Index* Index() const { return FIndex ? &*FIndex : nullptr; }

private:
    std::unique_ptr<TIPv6RecordSegments> FRecords;
    std::optional<TIPv6Index> FIndex; // when the segments were loaded
    const TIPv6SegmentVector* FSegments = nullptr;
};
