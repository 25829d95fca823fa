#include "LookupEngine.h"

#include <algorithm>
#include <new>

namespace {

// Runs a family's preparation for the first address that needs it: whatever fails there is a database
// that cannot be read, or one that does not fit in memory.
template <typename TPrepare>
void PrepareDeferred(TPrepare prepare) {
    try {
        prepare();
    } catch (const std::bad_alloc&) {
        EDeferredLoad error("out of memory");
        error.OutOfMemory = true;
        throw error;
    } catch (const std::exception& e) {
        throw EDeferredLoad(e.what());
    }
}

// Looks up one batch of at most TLookupEngine::BatchSize inputs: the addresses of each family are
// gathered, found together, and the rows filled in input order. findIPv4(addresses, found, count) and
// ipv6Index() are asked for only when the batch holds an address of their family.
template <typename TFindIPv4, typename TIPv6IndexOf>
void LocateBatch(const TIPv4Database& database, TFindIPv4&& findIPv4, TIPv6IndexOf&& ipv6Index,
                 const TInputText* texts, TLocateRow* rows, size_t count) {
    constexpr size_t BatchSize = TLookupEngine::BatchSize;
    TIPv4 addresses[BatchSize]{};
    const TIPv4Block* found[BatchSize];
    TIPv6 addresses6[BatchSize];
    int found6[BatchSize];
    size_t count4 = 0;
    size_t count6 = 0;
    for (size_t i = 0; i < count; ++i) {
        const TInputText& text = texts[i];
        if (text.Kind != TInputKind::Address)
            continue;
        if (text.IsIPv6)
            addresses6[count6++] = text.Address6;
        else
            addresses[count4++] = text.Address;
    }
    if (count4 > 0)
        findIPv4(addresses, found, count4);
    // The index fetches each segment it settles on ahead already, both of its cache lines.
    if (count6 > 0)
        ipv6Index().FindMany(addresses6, found6, count6);
    const TIPv6SegmentVector& segments = database.IPv6().Segments();
    size_t next = 0;
    size_t next6 = 0;
    for (size_t i = 0; i < count; ++i) {
        const TInputText& text = texts[i];
        if (text.Kind != TInputKind::Address)
            continue;
        TLocateRow& row = rows[i];
        row.HasAddress = true;
        row.AsWritten = text.AsWritten;
        if (text.IsIPv6) {
            row.IsIPv6 = true;
            row.Address6 = text.Address6;
            const int at = found6[next6++];
            if (at >= 0)
                row.Segment = &segments[static_cast<size_t>(at)];
        } else {
            row.Address = text.Address;
            row.Block = found[next++];
        }
    }
}

// LocateBatch over count inputs, a batch at a time.
template <typename TFindIPv4, typename TIPv6IndexOf>
void LocateBatches(const TIPv4Database& database, TFindIPv4&& findIPv4, TIPv6IndexOf&& ipv6Index,
                   const TInputText* texts, TLocateRow* rows, size_t count) {
    constexpr size_t BatchSize = TLookupEngine::BatchSize;
    for (size_t start = 0; start < count; start += BatchSize)
        LocateBatch(database, findIPv4, ipv6Index, texts + start, rows + start, std::min(BatchSize, count - start));
}

} // namespace

TLookupEngine::TLookupEngine(TIPv4Database& database, TEnginePreparation preparation) : FDatabase(database) {
    if (preparation == TEnginePreparation::WhenNeeded)
        return;
    // The blocks themselves rather than their records, so that the lookups need not change anything.
    FDatabase.LoadDeferredIPv4();
    PrepareIPv4();
    PrepareIPv6();
}

void TLookupEngine::PrepareIPv4() {
    FIPv4Lookup.emplace(FDatabase);
}

void TLookupEngine::PrepareIPv6() {
    FDatabase.LoadDeferredIPv6();
    FIPv6Index.emplace(FDatabase.IPv6());
}

TIPv4Lookup& TLookupEngine::IPv4Lookup() {
    if (!FIPv4Lookup)
        PrepareDeferred([this] { PrepareIPv4(); });
    return *FIPv4Lookup;
}

const TIPv6Index& TLookupEngine::IPv6Index() {
    if (!FIPv6Index)
        PrepareDeferred([this] { PrepareIPv6(); });
    return *FIPv6Index;
}

void TLookupEngine::LocateMany(const TInputText* texts, TLocateRow* rows, size_t count) {
    LocateBatches(
        FDatabase,
        [this](const TIPv4* addresses, const TIPv4Block** found, size_t n) { IPv4Lookup().FindMany(addresses, found, n); },
        [this]() -> const TIPv6Index& { return IPv6Index(); }, texts, rows, count);
}

void TLookupEngine::LocateMany(const TInputText* texts, TLocateRow* rows, size_t count) const {
    const TBlockIndex* index = FIPv4Lookup ? FIPv4Lookup->Index() : nullptr;
    if (index == nullptr || !FIPv6Index)
        throw std::logic_error("the lookup engine was not prepared at once");
    LocateBatches(
        FDatabase,
        [index](const TIPv4* addresses, const TIPv4Block** found, size_t n) { index->FindMany(addresses, found, n); },
        [this]() -> const TIPv6Index& { return *FIPv6Index; }, texts, rows, count);
}

void TLookupEngine::Locate(const TIPAddress& address, TLocateRow& row) {
    row.HasAddress = true;
    if (address.IsIPv6) {
        row.IsIPv6 = true;
        row.Address6 = address.V6;
        const int index = IPv6Index().Find(address.V6);
        if (index >= 0)
            row.Segment = &FDatabase.IPv6().Segments()[static_cast<size_t>(index)];
    } else {
        row.Address = address.V4;
        row.Block = IPv4Lookup().Find(address.V4);
    }
}
