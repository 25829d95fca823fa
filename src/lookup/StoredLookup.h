#pragma once
// Lookups of a run with few addresses, straight from the sections of a plain binary body as the file
// holds them: nothing is decoded, linked or indexed ahead, and each segment found is decoded and linked
// as it is found. (Mapping the file instead costs more here: the first touch of each of its small pages
// takes longer than the copy of the read.)
//
// When the file has a lookup section (and an integrity section, which covers it), an answer reads only
// that section and the one chunk of records that holds the address: the section is checked against its
// part of the integrity section and its keys must ascend; the chunk against the section's digest of it,
// its records in ascending order without overlaps, its first address the section's key, its last segment
// ending before the next chunk's key, every IPv6 prefix well formed and every code naming a country and
// a registry of the database. Otherwise, or when any of these checks fails, the family's whole section is
// read as it stands (onto huge pages, in one read), and one pass over it checks what loading it would
// check: the bytes against their part of the integrity section, the records in ascending order without
// overlaps (so that a halving finds the one segment that holds an address), every IPv6 prefix well
// formed, and every code known. A section that fails these too, or that cannot be read, is not searched
// here: the caller loads the family as usual, which tells what is wrong exactly as before. The answers
// are those of the loaded segments and their indexes.

#include "model/IPv4Database.h"
#include "base/HugePages.h"
#include "format/IntegritySection.h"
#include "format/LookupSection.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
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

    // Whether the family's segments may be answered here: still deferred, and either the file's lookup
    // section is sound or the family's section was read and found sound. The sections are read and
    // checked at the first call.
    bool HasIPv4();
    bool HasIPv6();
    // Whether the family is answered through the lookup section (so far).
    bool ThroughChunks4() const { return FIPv4.State == TState::Chunked; }
    bool ThroughChunks6() const { return FIPv6.State == TState::Chunked; }

    // found[i]: the segment that holds addresses[i], decoded and linked, or null; valid until the next
    // call. Only after HasIPv4() or HasIPv6() gave true. False when the family cannot be answered here
    // after all (a chunk and then the family's section failed their checks): the caller loads it, and
    // HasIPv4() or HasIPv6() give false from then on.
    bool FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count);
    bool FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count);
    // The same for one address, in a place of its own: valid until the next call of Find for that
    // family, whatever FindMany does meanwhile.
    bool Find(TIPv4 address, const TIPv4Block*& found);
    bool Find(TIPv6 address, const TIPv6Segment*& found);

private:
    enum class TState { Unchecked, Chunked, Sound, Refused };
    // The section of one family, once read and checked, or the chunks of it read so far.
    struct TSection {
        TState State = TState::Unchecked;
        TLargeBuffer Bytes;
        const unsigned char* Records = nullptr;
        uint32_t Count = 0;
        std::map<uint32_t, TLargeBuffer> Chunks; // checked, by number
    };
    // Where the records of each family begin and how many there are, by the integrity section's parts,
    // with the lookup section's tables.
    struct TLayout {
        int64_t IPv4Offset = 0;
        uint32_t IPv4Count = 0;
        int64_t IPv6Offset = 0; // of the first IPv6 record
        uint32_t IPv6Count = 0;
        TLookupTables Tables;     // views of TableBytes
        TLargeBuffer TableBytes;  // the lookup section as read
    };
    // A run asks fewer than 64 addresses of a family, each reading one chunk or two (an address past its
    // chunk's last segment reads the next); beyond this many, the whole section is read instead.
    static constexpr size_t MaxChunks = 128;

    bool CheckIPv4();
    bool CheckIPv6();
    // Reads the lookup section once; false when the file has none or it is not sound.
    bool ReadLayout();
    // Reads length bytes from offset of the deferred file; false when it no longer holds them.
    template <typename TBytes>
    bool Read(int64_t offset, size_t length, TBytes& bytes) const;
    // Whether length bytes from offset with that digest are a part of the integrity section, when the
    // file has one.
    bool MatchesPart(int64_t offset, size_t length, uint32_t crc) const;
    void KnowCodes();
    // The family's state after its first question, its section's bytes dropped when refused.
    bool Settle(TSection& section, bool (TStoredLookup::*chunkable)(), bool (TStoredLookup::*check)());
    bool Chunkable4();
    bool Chunkable6();
    // The checked records of a chunk, read when first needed; null when it fails its checks.
    const TLargeBuffer* Chunk4(uint32_t chunk);
    const TLargeBuffer* Chunk6(uint32_t chunk);
    // Answers through the chunks; false when a chunk fails its checks.
    bool ChunkedIPv4(TIPv4 address, TIPv4Block& block, const TIPv4Block*& found);
    bool ChunkedIPv6(TIPv6 address, TIPv6Segment& segment, const TIPv6Segment*& found);
    // After a chunk failed: the family's whole section, as without the lookup section.
    bool LeaveChunks4();
    bool LeaveChunks6();

    const TIPv4Block* SettleIPv4(const unsigned char* records, uint32_t count, TIPv4 address, TIPv4Block& block) const;
    const TIPv6Segment* SettleIPv6(const unsigned char* records, uint32_t count, TIPv6 address,
                                   TIPv6Segment& segment) const;

    const TIPv4Database& FDatabase;
    TSection FIPv4;
    TSection FIPv6;
    bool FLayoutRead = false;
    std::optional<TLayout> FLayout;
    // The codes of the database's countries and registries, for the checks of every record.
    std::unique_ptr<std::bitset<65536>> FCountryCodes, FCenterCodes;
    std::vector<TIPv4Block> FFound;
    std::vector<TIPv6Segment> FFound6;
    TIPv4Block FSingle;
    TIPv6Segment FSingle6;
};
