/*
 * Answers address lookups from a database's deferred sections by reading the file itself, without
 * loading the segments. HasIPv4 and HasIPv6 settle how a family is served and must come before its
 * lookups: in chunks, when the file carries a lookup section whose tables decode, otherwise from
 * the whole section read and checked in one pass, or not at all. Find and FindMany then bisect the
 * raw records and decode the one that can hold the address. When a chunk fails, the family moves
 * on to the whole section, and when that fails too, the lookup gives false. The deferred file, the
 * layout and the sets of known codes are shared by both families.
 */
#include "StoredLookup.h"

#include "format/BinaryBody.h"
#include "base/Crc32c.h"
#include "format/DeferredSections.h"
#include "format/IPv6Section.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The records of a family are searched for the last one that starts at or below the address: in
// ascending order without overlaps, only that one can hold it.
template <typename TStart, typename TAddress>
int64_t LastStartAtMost(uint32_t count, TStart startOf, TAddress address) {
    // Signed 64-bit bounds let hi fall to -1, which happens when the first record starts above
    // address, and at once for a count of 0; both give -1. With starts 10, 20, 30 and address 25,
    // mid 1 is kept as found, mid 2 is too high, and the answer is 1.
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    int64_t found = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (startOf(static_cast<uint32_t>(mid)) <= address) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Records are digested and checked this many at a time, so that the check reads them from the cache.
constexpr uint32_t CheckBatch = 2048;

// The first 64 bits of an IPv6 record's address, and the last 64.
inline uint64_t BigEndian64At(const unsigned char* p) {
    // Copied because a record's address need not be aligned for a 64-bit read. The swap makes the
    // first byte in the file the most significant on a little-endian machine, so that comparing
    // numbers compares addresses: the bytes 20 01 0d b8 and four zeros give 0x20010DB800000000.
    uint64_t value;
    std::memcpy(&value, p, 8);
    return __builtin_bswap64(value);
}

} // namespace

TStoredLookup::TStoredLookup(const TIPv4Database& database) : FDatabase(database) {}

TStoredLookup::~TStoredLookup() = default;

// Decides once how a family is served: only an Unchecked section runs chunkable and, if that
// fails, check. Later calls answer from State, so a refused section is not read again.
bool TStoredLookup::Settle(TSection& section, bool (TStoredLookup::*chunkable)(),
                           bool (TStoredLookup::*check)()) {
    if (section.State == TState::Unchecked) {
        if ((this->*chunkable)())
            section.State = TState::Chunked;
        else
            section.State = (this->*check)() ? TState::Sound : TState::Refused;
    }
    // Refused gives back what the family holds in memory. Records may not be used from here on,
    // and the lookups do not touch it unless State is Sound.
    if (section.State == TState::Refused) {
        section.Bytes = {};
        section.Chunks.clear();
    }
    return section.State != TState::Refused;
}

bool TStoredLookup::HasIPv4() { return Settle(FIPv4, &TStoredLookup::Chunkable4, &TStoredLookup::CheckIPv4); }

bool TStoredLookup::HasIPv6() { return Settle(FIPv6, &TStoredLookup::Chunkable6, &TStoredLookup::CheckIPv6); }

// Fills bytes with length bytes of the file from offset, or gives false when nothing is deferred,
// the file is gone, or a seek or read falls short. On false the contents of bytes are not to be
// used. It moves the position of the shared stream, so each call seeks first.
template <typename TBytes>
bool TStoredLookup::Read(int64_t offset, size_t length, TBytes& bytes) const {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || !deferred->File)
        return false;
    TFileStream& file = *deferred->File;
    if (file.Seek(offset, TSeekOrigin::Beginning) != offset)
        return false;
    bytes = TBytes(length);
    for (size_t done = 0; done < length;) {
        // A part is at most 1 GiB, so that its size fits the 32-bit count that Read takes: 2.5 GiB
        // is read as 1, 1 and 0.5 GiB.
        const auto part = static_cast<int32_t>(std::min<size_t>(length - done, size_t{1} << 30));
        if (file.Read(reinterpret_cast<unsigned char*>(bytes.data()) + done, part) != part)
            return false;
        done += static_cast<size_t>(part);
    }
    return true;
}

// Compares a CRC computed by the caller with the integrity section's, turning the exception for a
// mismatch into false. Without an integrity section there is nothing to compare, and the caller's
// own checks of the records decide alone. The callers have already found DeferredSections() not
// null.
bool TStoredLookup::MatchesPart(int64_t offset, size_t length, uint32_t crc) const {
    const std::optional<TIntegritySection>& integrity = FDatabase.DeferredSections()->Integrity;
    if (!integrity)
        return true;
    try {
        integrity->CheckPart(offset, offset + static_cast<int64_t>(length), crc);
    } catch (const EDamagedBody&) {
        return false;
    }
    return true;
}

// Builds one bit for each 16-bit code, so that checking a record's codes costs two bit tests
// rather than two searches. FCountryCodes doubles as the mark that both sets are built, for either
// family and for chunks as well as whole sections.
void TStoredLookup::KnowCodes() {
    if (FCountryCodes)
        return;
    FCountryCodes = std::make_unique<std::bitset<65536>>();
    FCenterCodes = std::make_unique<std::bitset<65536>>();
    for (int i = 0; i < FDatabase.CountryCount(); ++i)
        FCountryCodes->set(FDatabase.GetCountry(i).Code);
    for (int i = 0; i < FDatabase.CenterCount(); ++i)
        FCenterCodes->set(FDatabase.GetCenter(i).Code);
}

// Reads the whole IPv4 section and checks order, codes and CRC in one pass. FIPv4 is filled only
// after the last check, so a failure leaves no half-checked records behind.
bool TStoredLookup::CheckIPv4() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || deferred->IPv4Offset < 0 || deferred->IPv4Count <= 0)
        return false;
    const auto count = static_cast<uint32_t>(deferred->IPv4Count);
    const size_t length = size_t{count} * BlockRecordSize;
    TLargeBuffer bytes;
    if (!Read(deferred->IPv4Offset, length, bytes))
        return false;
    const unsigned char* records = bytes.data();
    KnowCodes();
    const std::bitset<65536>& countries = *FCountryCodes;
    const std::bitset<65536>& centers = *FCenterCodes;
    uint64_t previousEnd = 0; // one past the last address of the record before
    uint32_t crc = 0;
    for (uint32_t from = 0; from < count; from += CheckBatch) {
        const uint32_t to = std::min(count, from + CheckBatch);
        // The CRC is carried from batch to batch and ends as that of the whole section, which is
        // why it can be compared only after the loop.
        crc = Crc32c(records + size_t{from} * BlockRecordSize, size_t{to - from} * BlockRecordSize, crc);
        for (uint32_t i = from; i < to; ++i) {
            const unsigned char* record = records + size_t{i} * BlockRecordSize;
            const uint32_t start = Little32(record);
            // Segments may touch but not overlap: after a record of 50 addresses from 100,
            // previousEnd is 150, so a start of 150 passes and 149 fails. The 64-bit end keeps a
            // segment that reaches the top address from wrapping to 0.
            if (start < previousEnd)
                return false;
            previousEnd = uint64_t{start} + Little32(record + 4);
            if (!countries.test(Little16(record + 12)) || !centers.test(Little16(record + 14)))
                return false;
        }
    }
    if (!MatchesPart(deferred->IPv4Offset, length, crc))
        return false;
    // records was taken from bytes before this move and stays good only because the move hands
    // over the same buffer. A buffer type that copies on a move would need Records taken again
    // from FIPv6.Bytes or FIPv4.Bytes.
    FIPv4.Bytes = std::move(bytes);
    FIPv4.Records = records;
    FIPv4.Count = count;
    return true;
}

// The IPv6 counterpart of CheckIPv4. The record count is not known from the open here, so it is
// derived from the section's size and must agree with the count stored after the marker.
bool TStoredLookup::CheckIPv6() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || deferred->IPv6Offset < 0)
        return false;
    // Only a section that fills the rest of the body is searched here: marker, count and records.
    // (or, in a file with an integrity section, its part: a lookup section may follow it).
    const int64_t offset = deferred->IPv6Offset;
    const int64_t partEnd = deferred->Integrity ? deferred->Integrity->PartEnd(offset) : -1;
    const int64_t available = (partEnd >= 0 ? partEnd : deferred->End) - offset;
    constexpr int64_t Head = static_cast<int64_t>(IPv6SectionMarker.size()) + 4;
    // The size is checked before anything is allocated: there must be at least one record, a whole
    // number of them, and no more than MaxListSize. A section of Head plus three record sizes
    // passes as three records.
    if (available <= Head || (available - Head) % IPv6RecordSize != 0 ||
        (available - Head) / IPv6RecordSize > MaxListSize)
        return false;
    TLargeBuffer section;
    if (!Read(offset, static_cast<size_t>(available), section))
        return false;
    const unsigned char* bytes = section.data();
    if (std::memcmp(bytes, IPv6SectionMarker.data(), IPv6SectionMarker.size()) != 0)
        return false;
    const uint32_t count = Little32(bytes + IPv6SectionMarker.size());
    if (int64_t{count} != (available - Head) / IPv6RecordSize)
        return false;
    KnowCodes();
    const std::bitset<65536>& countries = *FCountryCodes;
    const std::bitset<65536>& centers = *FCenterCodes;
    const unsigned char* records = bytes + Head;
    // The part's CRC covers the marker and the count too, so it starts with them before the
    // records are added.
    uint32_t crc = Crc32c(bytes, static_cast<size_t>(Head));
    TIPv6 previousLast;
    for (uint32_t from = 0; from < count; from += CheckBatch) {
        const uint32_t to = std::min(count, from + CheckBatch);
        crc = Crc32c(records + size_t{from} * IPv6RecordSize, size_t{to - from} * IPv6RecordSize, crc);
        for (uint32_t i = from; i < to; ++i) {
            const unsigned char* record = records + size_t{i} * IPv6RecordSize;
            const TIPv6 first{BigEndian64At(record), BigEndian64At(record + 8)};
            const int length = record[16];
            // The length is bounded first, since the prefix functions after it are meant for 0 to
            // 128 bits.
            if (length > 128 || !IsPrefixStart(first, length))
                return false;
            // previousLast is the last address itself, not one past it as for IPv4, because one
            // past the top IPv6 address would not fit in 128 bits. Hence the strict comparison,
            // and the first record is exempt as it has nothing before it.
            if (i > 0 && !(previousLast < first))
                return false;
            previousLast = PrefixLast(first, length);
            if (!countries.test(Little16(record + 21)) || !centers.test(Little16(record + 23)))
                return false;
        }
    }
    if (!MatchesPart(offset, static_cast<size_t>(available), crc))
        return false;
    FIPv6.Bytes = std::move(section);
    FIPv6.Records = records;
    FIPv6.Count = count;
    return true;
}

// Works out from the lengths of the integrity parts where each family's records lie, then reads
// and decodes the lookup section. Both families share the result.
bool TStoredLookup::ReadLayout() {
    if (FLayoutRead)
        return FLayout.has_value();
    // Set before the attempt, so that a failure is remembered too and the second family does not
    // read the section again.
    FLayoutRead = true;
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    if (deferred == nullptr || !deferred->File || !deferred->Integrity)
        return false;
    // The parts: the header and tables, the segment records, the IPv6 section when there is one, and
    // the lookup section last.
    const std::vector<TIntegrityPart>& parts = deferred->Integrity->Parts();
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    TLayout layout;
    layout.IPv4Offset = static_cast<int64_t>(parts[0].Length);
    const uint64_t blockBytes = parts[1].Length;
    if (blockBytes % BlockRecordSize != 0 || blockBytes / BlockRecordSize > MaxListSize)
        return false;
    layout.IPv4Count = static_cast<uint32_t>(blockBytes / BlockRecordSize);
    // Parts follow one another, so next is the running offset. With parts of 1000 and 1600 bytes,
    // the blocks start at 1000, there are 100 of them at 16 bytes each, and the next part starts
    // at 2600.
    int64_t next = layout.IPv4Offset + static_cast<int64_t>(blockBytes);
    // What the open found must be what the parts say.
    if (deferred->IPv4Offset >= 0 &&
        (deferred->IPv4Offset != layout.IPv4Offset || deferred->IPv4Count != static_cast<int32_t>(layout.IPv4Count)))
        return false;
    // A negative offset means that the open deferred no such section, and then there is nothing to
    // compare.
    if (deferred->IPv6Offset >= 0 && deferred->IPv6Offset != next)
        return false;
    constexpr uint64_t Head = IPv6SectionMarker.size() + 4;
    if (parts.size() == 4) {
        const uint64_t sectionBytes = parts[2].Length;
        if (sectionBytes < Head || (sectionBytes - Head) % IPv6RecordSize != 0 ||
            (sectionBytes - Head) / IPv6RecordSize > MaxListSize)
            return false;
        // This offset is that of the first record, past the marker and count, while the deferred
        // IPv6Offset compared above is that of the marker.
        layout.IPv6Offset = next + static_cast<int64_t>(Head);
        layout.IPv6Count = static_cast<uint32_t>((sectionBytes - Head) / IPv6RecordSize);
        next += static_cast<int64_t>(sectionBytes);
    }
    // The length comes from the file, so it is bounded by the record counts before a buffer of
    // that size is made: with 100 blocks and 50 IPv6 records, the tables may take 3000 bytes.
    const uint64_t length = parts.back().Length;
    // Two tables of one entry (20 bytes at most) per chunk of at least one record.
    if (length > IPv6SectionMarker.size() + 16 + 20 * (uint64_t{layout.IPv4Count} + layout.IPv6Count))
        return false;
    TLargeBuffer section;
    if (!Read(next, static_cast<size_t>(length), section) ||
        !MatchesPart(next, section.size(), Crc32c(section.data(), section.size())))
        return false;
    // The tables are views of the section's bytes, which the layout keeps.
    std::optional<TLookupTables> tables = DecodeLookupSection(
        std::string_view(reinterpret_cast<const char*>(section.data()), section.size()), layout.IPv4Count,
        layout.IPv6Count);
    if (!tables)
        return false;
    layout.Tables = *tables;
    layout.TableBytes = std::move(section);
    FLayout = std::move(layout);
    return true;
}

// The order of the conditions matters: ReadLayout must succeed before FLayout is used, and it is
// not run for a family that was not deferred. A table without chunks leaves the family to the
// whole-section check.
bool TStoredLookup::Chunkable4() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    return deferred != nullptr && deferred->IPv4Offset >= 0 && ReadLayout() &&
           FLayout->Tables.IPv4.Chunks() > 0;
}

bool TStoredLookup::Chunkable6() {
    const TDeferredSections* deferred = FDatabase.DeferredSections();
    return deferred != nullptr && deferred->IPv6Offset >= 0 && ReadLayout() &&
           FLayout->Tables.IPv6.Chunks() > 0;
}

// Gives a chunk's records, read and checked on first use and then held. Null means that the chunk
// cannot serve: it is out of range, fails a check, or would exceed MaxChunks. The caller then
// leaves chunks for the whole section, so the limit also bounds the number of small reads.
const TLargeBuffer* TStoredLookup::Chunk4(uint32_t chunk) {
    if (const auto held = FIPv4.Chunks.find(chunk); held != FIPv4.Chunks.end())
        return &held->second;
    const TLookupChunks<TIPv4>& table = FLayout->Tables.IPv4;
    if (FIPv4.Chunks.size() >= MaxChunks || chunk >= table.Chunks())
        return nullptr;
    const uint64_t first = uint64_t{chunk} * table.PerChunk;
    // The last chunk may be short: with 1000 records a chunk and 3500 in all, chunk 3 starts at
    // record 3000 and has 500.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(table.PerChunk, FLayout->IPv4Count - first));
    TLargeBuffer bytes;
    if (!Read(FLayout->IPv4Offset + static_cast<int64_t>(first * BlockRecordSize), size_t{count} * BlockRecordSize,
              bytes) ||
        Crc32c(bytes.data(), bytes.size()) != table.Crc(chunk) || Little32(bytes.data()) != table.Key(chunk))
        return nullptr;
    KnowCodes();
    uint64_t previousEnd = 0; // one past the last address of the record before
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record = bytes.data() + size_t{i} * BlockRecordSize;
        const uint32_t start = Little32(record);
        if (start < previousEnd)
            return nullptr;
        previousEnd = uint64_t{start} + Little32(record + 4);
        if (!FCountryCodes->test(Little16(record + 12)) || !FCenterCodes->test(Little16(record + 14)))
            return nullptr;
    }
    // The next chunk's records start at its key, after every one of these.
    if (chunk + 1 < table.Chunks() && previousEnd > table.Key(chunk + 1))
        return nullptr;
    // ChunkedIPv4 keeps a pointer to one chunk while the next is added, so Chunks must be a
    // container whose elements stay in place on insertion.
    return &FIPv4.Chunks.emplace(chunk, std::move(bytes)).first->second;
}

const TLargeBuffer* TStoredLookup::Chunk6(uint32_t chunk) {
    if (const auto held = FIPv6.Chunks.find(chunk); held != FIPv6.Chunks.end())
        return &held->second;
    const TLookupChunks<TIPv6>& table = FLayout->Tables.IPv6;
    if (FIPv6.Chunks.size() >= MaxChunks || chunk >= table.Chunks())
        return nullptr;
    const uint64_t first = uint64_t{chunk} * table.PerChunk;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(table.PerChunk, FLayout->IPv6Count - first));
    TLargeBuffer bytes;
    if (!Read(FLayout->IPv6Offset + static_cast<int64_t>(first * IPv6RecordSize), size_t{count} * IPv6RecordSize,
              bytes) ||
        Crc32c(bytes.data(), bytes.size()) != table.Crc(chunk) ||
        !(TIPv6{BigEndian64At(bytes.data()), BigEndian64At(bytes.data() + 8)} == table.Key(chunk)))
        return nullptr;
    KnowCodes();
    TIPv6 previousLast;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record = bytes.data() + size_t{i} * IPv6RecordSize;
        const TIPv6 start{BigEndian64At(record), BigEndian64At(record + 8)};
        const int length = record[16];
        if (length > 128 || !IsPrefixStart(start, length))
            return nullptr;
        if (i > 0 && !(previousLast < start))
            return nullptr;
        previousLast = PrefixLast(start, length);
        if (!FCountryCodes->test(Little16(record + 21)) || !FCenterCodes->test(Little16(record + 23)))
            return nullptr;
    }
    // Strict, unlike the IPv4 check, because previousLast is still inside the last segment: the
    // next chunk's key must lie above it.
    if (chunk + 1 < table.Chunks() && !(previousLast < table.Key(chunk + 1)))
        return nullptr;
    return &FIPv6.Chunks.emplace(chunk, std::move(bytes)).first->second;
}

// An address past the last segment of its chunk is in none only if the next chunk starts above it: that
// chunk is read and checked too, so that its key is known to be its first address.
bool TStoredLookup::ChunkedIPv4(TIPv4 address, TIPv4Block& block, const TIPv4Block*& found) {
    // The result tells whether the chunks could answer, not whether a segment was found: true with
    // found null means that the address is in no segment.
    const TLookupChunks<TIPv4>& table = FLayout->Tables.IPv4;
    const uint32_t number = table.ChunkOf(address);
    const TLargeBuffer* chunk = Chunk4(number);
    if (chunk == nullptr)
        return false;
    const unsigned char* last = chunk->data() + chunk->size() - BlockRecordSize;
    // With a last segment of 24 addresses from 1000, address 1023 needs this chunk alone, while
    // 1024 is past its end and calls for the next one. The last chunk has no next, and its answer
    // stands by itself.
    if (address >= uint64_t{Little32(last)} + Little32(last + 4) && number + 1 < table.Chunks() &&
        Chunk4(number + 1) == nullptr)
        return false;
    found = SettleIPv4(chunk->data(), static_cast<uint32_t>(chunk->size() / BlockRecordSize), address, block);
    return true;
}

bool TStoredLookup::ChunkedIPv6(TIPv6 address, TIPv6Segment& segment, const TIPv6Segment*& found) {
    const TLookupChunks<TIPv6>& table = FLayout->Tables.IPv6;
    const uint32_t number = table.ChunkOf(address);
    const TLargeBuffer* chunk = Chunk6(number);
    if (chunk == nullptr)
        return false;
    const unsigned char* last = chunk->data() + chunk->size() - IPv6RecordSize;
    if (PrefixLast(TIPv6{BigEndian64At(last), BigEndian64At(last + 8)}, last[16]) < address &&
        number + 1 < table.Chunks() && Chunk6(number + 1) == nullptr)
        return false;
    found = SettleIPv6(chunk->data(), static_cast<uint32_t>(chunk->size() / IPv6RecordSize), address, segment);
    return true;
}

// Drops the chunks and checks the whole section instead. State is set here directly, since going
// back to Unchecked would let Settle choose chunks again; HasIPv4 then only frees a refused
// section and gives the outcome.
bool TStoredLookup::LeaveChunks4() {
    FIPv4.Chunks.clear();
    FIPv4.State = CheckIPv4() ? TState::Sound : TState::Refused;
    return HasIPv4();
}

bool TStoredLookup::LeaveChunks6() {
    FIPv6.Chunks.clear();
    FIPv6.State = CheckIPv6() ? TState::Sound : TState::Refused;
    return HasIPv6();
}

// Finds and decodes the segment of address among count checked records, into the caller's block.
// The result points to block or is null, and block may have been overwritten even when it is null.
const TIPv4Block* TStoredLookup::SettleIPv4(const unsigned char* records, uint32_t count, TIPv4 address,
                                            TIPv4Block& block) const {
    const int64_t at = LastStartAtMost(
        count, [records](uint32_t i) { return Little32(records + size_t{i} * BlockRecordSize); }, address);
    if (at < 0)
        return nullptr;
    DecodeBlockRecord(records + static_cast<size_t>(at) * BlockRecordSize, block);
    // The record found starts at or below address, so the unsigned difference cannot wrap. For 50
    // addresses from 100, address 149 gives 49 and is inside, 150 gives 50 and is not.
    if (address - block.StartIP >= block.Count)
        return nullptr;
    // Every code was found when the section or chunk was checked.
    block.Country = &FDatabase.GetCountry(FDatabase.FindCountry(block.Code));
    block.Center = &FDatabase.GetCenter(FDatabase.FindCenter(block.NIC));
    return &block;
}

const TIPv6Segment* TStoredLookup::SettleIPv6(const unsigned char* records, uint32_t count, TIPv6 address,
                                              TIPv6Segment& segment) const {
    const int64_t at = LastStartAtMost(
        count,
        [records](uint32_t i) {
            const unsigned char* record = records + size_t{i} * IPv6RecordSize;
            return TIPv6{BigEndian64At(record), BigEndian64At(record + 8)};
        },
        address);
    if (at < 0)
        return nullptr;
    DecodeIPv6Record(records + static_cast<size_t>(at) * IPv6RecordSize, segment);
    if (!segment.Contains(address))
        return nullptr;
    // The codes passed the check of the section or chunk, so both searches find an entry and their
    // results can be used as they are.
    segment.Country = &FDatabase.GetCountry(FDatabase.FindCountry(segment.Code));
    segment.Center = &FDatabase.GetCenter(FDatabase.FindCenter(segment.NIC));
    return &segment;
}

// Gives false when the family cannot be answered here, which includes a call before HasIPv4. Some
// of found may be set by then and must not be used.
bool TStoredLookup::FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) {
    // Grown before any result is taken, because found[i] points into FFound and growing can move
    // its elements. That is also why results of an earlier call do not outlast this one.
    if (FFound.size() < count)
        FFound.resize(count);
    if (FIPv4.State == TState::Chunked) {
        size_t i = 0;
        while (i < count && ChunkedIPv4(addresses[i], FFound[i], found[i]))
            ++i;
        if (i == count)
            return true;
        // When a chunk fails at, say, the tenth address, the whole batch is answered again from
        // the section below, so that the first nine results come from the same checked records as
        // the others.
        if (!LeaveChunks4())
            return false;
    }
    if (FIPv4.State != TState::Sound)
        return false;
    for (size_t i = 0; i < count; ++i)
        found[i] = SettleIPv4(FIPv4.Records, FIPv4.Count, addresses[i], FFound[i]);
    return true;
}

bool TStoredLookup::FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count) {
    if (FFound6.size() < count)
        FFound6.resize(count);
    if (FIPv6.State == TState::Chunked) {
        size_t i = 0;
        while (i < count && ChunkedIPv6(addresses[i], FFound6[i], found[i]))
            ++i;
        if (i == count)
            return true;
        if (!LeaveChunks6())
            return false;
    }
    if (FIPv6.State != TState::Sound)
        return false;
    for (size_t i = 0; i < count; ++i)
        found[i] = SettleIPv6(FIPv6.Records, FIPv6.Count, addresses[i], FFound6[i]);
    return true;
}

// Decodes into FSingle, which FindMany leaves alone, so a single result outlives later batches.
bool TStoredLookup::Find(TIPv4 address, const TIPv4Block*& found) {
    // Three outcomes meet here: the chunks answered and State is still Chunked, giving true; the
    // whole section was refused, giving false; or it proved Sound, and the search goes on below.
    if (FIPv4.State == TState::Chunked && (ChunkedIPv4(address, FSingle, found) || !LeaveChunks4()))
        return FIPv4.State == TState::Chunked;
    if (FIPv4.State != TState::Sound)
        return false;
    found = SettleIPv4(FIPv4.Records, FIPv4.Count, address, FSingle);
    return true;
}

bool TStoredLookup::Find(TIPv6 address, const TIPv6Segment*& found) {
    // LeaveChunks6 changes State, so reading it again after the condition tells an answer from a
    // refusal.
    if (FIPv6.State == TState::Chunked && (ChunkedIPv6(address, FSingle6, found) || !LeaveChunks6()))
        return FIPv6.State == TState::Chunked;
    if (FIPv6.State != TState::Sound)
        return false;
    found = SettleIPv6(FIPv6.Records, FIPv6.Count, address, FSingle6);
    return true;
}
