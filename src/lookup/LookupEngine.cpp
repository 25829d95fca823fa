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
// findIPv6(addresses, found, count) are asked only when the batch holds an address of their family.
template <typename TFindIPv4, typename TFindIPv6>
void LocateBatch(TFindIPv4&& findIPv4, TFindIPv6&& findIPv6, const TInputText* texts, TLocateRow* rows,
                 size_t count) {
    constexpr size_t BatchSize = TLookupEngine::BatchSize;
    TIPv4 addresses[BatchSize]{};
    const TIPv4Block* found[BatchSize];
    TIPv6 addresses6[BatchSize];
    const TIPv6Segment* found6[BatchSize];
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
    if (count6 > 0)
        findIPv6(addresses6, found6, count6);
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
            row.Segment = found6[next6++];
        } else {
            row.Address = text.Address;
            row.Block = found[next++];
        }
    }
}

// LocateBatch over count inputs, a batch at a time.
template <typename TFindIPv4, typename TFindIPv6>
void LocateBatches(TFindIPv4&& findIPv4, TFindIPv6&& findIPv6, const TInputText* texts, TLocateRow* rows,
                   size_t count) {
    constexpr size_t BatchSize = TLookupEngine::BatchSize;
    for (size_t start = 0; start < count; start += BatchSize)
        LocateBatch(findIPv4, findIPv6, texts + start, rows + start, std::min(BatchSize, count - start));
}

} // namespace

TLookupEngine::TLookupEngine(TIPv4Database& database, TEnginePreparation preparation) : FDatabase(database) {
    if (preparation == TEnginePreparation::WhenNeeded)
        return;
    // The segments themselves rather than their records, so that the lookups need not change anything.
    FDatabase.LoadDeferredIPv4();
    PrepareIPv4();
    FDatabase.LoadDeferredIPv6();
    PrepareIPv6();
}

void TLookupEngine::PrepareIPv4() {
    FIPv4Lookup.emplace(FDatabase);
}

void TLookupEngine::PrepareIPv6() {
    FIPv6Lookup.emplace(FDatabase);
}

TIPv4Lookup& TLookupEngine::IPv4Lookup() {
    if (!FIPv4Lookup)
        PrepareDeferred([this] { PrepareIPv4(); });
    return *FIPv4Lookup;
}

TIPv6Lookup& TLookupEngine::IPv6Lookup() {
    if (!FIPv6Lookup)
        PrepareDeferred([this] { PrepareIPv6(); });
    return *FIPv6Lookup;
}

bool TLookupEngine::UseStored(bool indexed, size_t& seen, size_t count, bool (TStoredLookup::*sound)()) {
    seen += count;
    if (indexed || seen > StoredLimit)
        return false;
    bool useStored = false;
    PrepareDeferred([&] {
        if (!FStored)
            FStored.emplace(FDatabase);
        useStored = ((*FStored).*sound)();
    });
    return useStored;
}

template <typename TFind>
bool TLookupEngine::StoredAnswers(TFind find) {
    bool answered = false;
    PrepareDeferred([&] { answered = find(); });
    return answered;
}

void TLookupEngine::FindIPv4(const TIPv4* addresses, const TIPv4Block** found, size_t count) {
    if (UseStored(FIPv4Lookup.has_value(), FSeenIPv4, count, &TStoredLookup::HasIPv4) &&
        StoredAnswers([&] { return FStored->FindMany(addresses, found, count); }))
        return;
    IPv4Lookup().FindMany(addresses, found, count);
}

void TLookupEngine::FindIPv6(const TIPv6* addresses, const TIPv6Segment** found, size_t count) {
    if (UseStored(FIPv6Lookup.has_value(), FSeenIPv6, count, &TStoredLookup::HasIPv6) &&
        StoredAnswers([&] { return FStored->FindMany(addresses, found, count); }))
        return;
    IPv6Lookup().FindMany(addresses, found, count);
}

void TLookupEngine::LocateMany(const TInputText* texts, TLocateRow* rows, size_t count) {
    LocateBatches([this](const TIPv4* addresses, const TIPv4Block** found, size_t n) { FindIPv4(addresses, found, n); },
                  [this](const TIPv6* addresses, const TIPv6Segment** found, size_t n) { FindIPv6(addresses, found, n); },
                  texts, rows, count);
}

void TLookupEngine::LocateMany(const TInputText* texts, TLocateRow* rows, size_t count) const {
    const TBlockIndex* index = FIPv4Lookup ? FIPv4Lookup->Index() : nullptr;
    const TIPv6Index* index6 = FIPv6Lookup ? FIPv6Lookup->Index() : nullptr;
    if (index == nullptr || index6 == nullptr)
        throw std::logic_error("the lookup engine was not prepared at once");
    LocateBatches(
        [index](const TIPv4* addresses, const TIPv4Block** found, size_t n) { index->FindMany(addresses, found, n); },
        [index6](const TIPv6* addresses, const TIPv6Segment** found, size_t n) { index6->FindMany(addresses, found, n); },
        texts, rows, count);
}

void TLookupEngine::Locate(const TIPAddress& address, TLocateRow& row) {
    row.HasAddress = true;
    if (address.IsIPv6) {
        row.IsIPv6 = true;
        row.Address6 = address.V6;
        // Both places keep the one segment of Locate apart from those of LocateMany.
        if (UseStored(FIPv6Lookup.has_value(), FSeenIPv6, 1, &TStoredLookup::HasIPv6) &&
            StoredAnswers([&] { return FStored->Find(address.V6, row.Segment); }))
            return;
        row.Segment = IPv6Lookup().Find(address.V6);
    } else {
        row.Address = address.V4;
        // Both places keep the one segment of Locate apart from those of LocateMany.
        if (UseStored(FIPv4Lookup.has_value(), FSeenIPv4, 1, &TStoredLookup::HasIPv4) &&
            StoredAnswers([&] { return FStored->Find(address.V4, row.Block); }))
            return;
        row.Block = IPv4Lookup().Find(address.V4);
    }
}
