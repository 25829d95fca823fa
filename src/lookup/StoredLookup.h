#pragma once
// Lookups of a run with few addresses, straight from the sections of a plain binary body as the file
// holds them: the section of a family is read as it stands (onto huge pages, in one read) and searched
// by halving; nothing is decoded, linked or indexed ahead, and each segment found is decoded and linked
// as it is found. (Mapping the file instead costs more here: the first touch of each of its small pages
// takes longer than the copy of the read.)
//
// Before a family is searched, one pass over its section checks what loading it would check: the
// bytes against their part of the integrity section, the records in ascending order without overlaps
// (so that a halving finds the one segment that holds an address), every IPv6 prefix well formed, and
// every code naming a country and a registry of the database. A section that fails any of these, or
// that cannot be read, is not searched here: the caller loads the family as usual, which tells what
// is wrong exactly as before. The answers are those of the loaded segments and their indexes.

#include "model/IPv4Database.h"
#include "base/HugePages.h"
#include "format/IntegritySection.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TStoredLookup {
public:
    // Over the sections database deferred (LoadFromFile with TIPv4Loading or TIPv6Loading Deferred);
    // the database must outlive the lookup.
    explicit TStoredLookup(const TIPv4Database& database);
    ~TStoredLookup();
    TStoredLookup(const TStoredLookup&) = delete;
    TStoredLookup& operator=(const TStoredLookup&) = delete;

    // Whether the family's segments are answered here: still deferred, read and found sound. The
    // section is read and checked at the first call.
    bool HasIPv4();
    bool HasIPv6();

    // found[i]: the segment that holds addresses[i], decoded and linked, or null; valid until the next
    // call. Only after HasIPv4() or HasIPv6() gave true.
    void FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count);
    void FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count);
    // The same for one address, in a place of its own: valid until the next call of Find for that
    // family, whatever FindMany does meanwhile.
    const TIPv4Block* Find(TIPv4 address);
    const TIPv6Segment* Find(TIPv6 address);

private:
    enum class TState { Unchecked, Sound, Refused };
    // The section of one family, once mapped and checked.
    struct TSection {
        TState State = TState::Unchecked;
        TLargeBuffer Bytes;
        const unsigned char* Records = nullptr;
        uint32_t Count = 0;
    };

    bool CheckIPv4();
    bool CheckIPv6();
    // Reads length bytes from offset of the deferred file; false when it no longer holds them.
    bool Read(int64_t offset, size_t length, TLargeBuffer& bytes) const;
    // Whether length bytes from offset with that digest are a part of the integrity section, when the
    // file has one.
    bool MatchesPart(int64_t offset, size_t length, uint32_t crc) const;
    void KnowCodes();

    const TIPv4Block* SettleIPv4(TIPv4 address, TIPv4Block& block) const;
    const TIPv6Segment* SettleIPv6(TIPv6 address, TIPv6Segment& segment) const;

    const TIPv4Database& FDatabase;
    TSection FIPv4;
    TSection FIPv6;
    // The codes of the database's countries and registries, for the checks of every record.
    std::unique_ptr<std::bitset<65536>> FCountryCodes, FCenterCodes;
    std::vector<TIPv4Block> FFound;
    std::vector<TIPv6Segment> FFound6;
    TIPv4Block FSingle;
    TIPv6Segment FSingle6;
};
