#pragma once
// The one lookup of every front end: the segment of each address of either family, over one database.
// The inputs come classified (ClassifyInput); the lookups of a batch run together, so that their memory
// waits overlap. Each family is prepared by one function, when its first address is located: when the
// database deferred its section, the records are read as the file stores them and indexed there, each
// segment decoded only when found (TIPv4Lookup, TIPv6Lookup), or the section is loaded when its records
// cannot be searched so. An engine that many threads share prepares both families at once, loaded,
// so that its lookups change nothing. Until then, the first addresses of a family whose section the
// database deferred are answered from the section as the file holds it (TStoredLookup), which costs a
// read of the file's lookup section and one chunk of records, or one pass over the section, rather
// than a load and an index: a script's one address pays for no more.

#include "address/AddressInput.h"
#include "address/AddressResolver.h"
#include "model/IPv4Database.h"
#include "IPv4Lookup.h"
#include "IPv6Lookup.h"
#include "LocateRow.h"
#include "StoredLookup.h"

#include <cstddef>
#include <optional>
#include <stdexcept>

// A family's segments, deferred at open, failed to load when its first address needed them: the
// database cannot be read, told as a failed load is. Running out of memory there, also while the
// family's index is built, is told as a load that does not fit in memory (OutOfMemory).
struct EDeferredLoad : std::runtime_error {
    using std::runtime_error::runtime_error;
    bool OutOfMemory = false;
};

// When the engine prepares the families: each on its first address (WhenNeeded), or both in the
// constructor (Now), after which the const lookups change nothing and serve any number of threads
// without a lock.
enum class TEnginePreparation { WhenNeeded, Now };

class TLookupEngine {
public:
    // LocateMany looks up this many addresses together: enough to overlap the memory waits, few enough
    // for the stack.
    static constexpr size_t BatchSize = 64;

    // The database must outlive the engine. WhenNeeded raises EDeferredLoad from the lookup that needs
    // a family that cannot be read; Now raises whatever reading it raises, from the constructor.
    explicit TLookupEngine(TIPv4Database& database, TEnginePreparation preparation = TEnginePreparation::WhenNeeded);

    const TIPv4Database& Database() const { return FDatabase; }

    // For each texts[i] that is an address, fills rows[i] with the address and, when located, its
    // segment; other rows stay as they are, and rows[i].Input is the caller's. The segments found stay
    // valid until the next call of LocateMany (as long as the database when its family is loaded).
    void LocateMany(const TInputText* texts, TLocateRow* rows, size_t count);
    // The same on an engine prepared Now, changing nothing; raises std::logic_error on another.
    void LocateMany(const TInputText* texts, TLocateRow* rows, size_t count) const;

    // Fills row with address (such as a host name's answer) and, when located, its segment. The segment
    // stays valid until the next call of Locate, whatever LocateMany does meanwhile (as long as the
    // database when its family is loaded).
    void Locate(const TIPAddress& address, TLocateRow& row);

private:
    // A family's addresses answered from its stored section, before its index is built: fewer than one
    // batch of them. From the address that makes a batch's worth on, the index pays.
    static constexpr size_t StoredLimit = BatchSize - 1;

    // The segments of addresses of one family, from the stored section while it serves, otherwise
    // from the family's index (prepared when first needed). found[i] is null for an address in no
    // segment, and valid until the next call for that family.
    void FindIPv4(const TIPv4* addresses, const TIPv4Block** found, size_t count);
    void FindIPv6(const TIPv6* addresses, const TIPv6Segment** found, size_t count);
    // Whether the next count addresses of a family go to the stored section: the family is not indexed
    // yet, has met no more than StoredLimit addresses with these, and its section passed its checks.
    bool UseStored(bool indexed, size_t& seen, size_t count, bool (TStoredLookup::*sound)());
    // Runs a lookup of the stored section, find() giving whether it answered (false: a chunk and then
    // the whole section failed their checks, and the family is loaded instead).
    template <typename TFind>
    bool StoredAnswers(TFind find);

    // The one place where each family is prepared when first needed, failures told as EDeferredLoad.
    TIPv4Lookup& IPv4Lookup();
    TIPv6Lookup& IPv6Lookup();
    // The preparation itself: reads the family's deferred records (or loads its segments) and builds
    // its lookup.
    void PrepareIPv4();
    void PrepareIPv6();

    TIPv4Database& FDatabase;
    std::optional<TIPv4Lookup> FIPv4Lookup;
    std::optional<TIPv6Lookup> FIPv6Lookup;
    std::optional<TStoredLookup> FStored; // for the first addresses of each family
    size_t FSeenIPv4 = 0;
    size_t FSeenIPv6 = 0;
};
