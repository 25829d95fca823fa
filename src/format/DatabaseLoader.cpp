// The database file: its 16-byte header, the choice of body stream, the binary body, and the sort and
// link that make the loaded lists usable for the lookups.

#include "address/AddressText.h"
#include "BinaryBody.h"
#include "BodyErrors.h"
#include "model/CodeCache.h"
#include "base/Crc32c.h"
#include "IntegritySection.h"
#include "IPv6Section.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"
#include "streams/TBZ2Stream.h"
#include "DeferredSections.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"
#include "streams/TReadAheadStream.h"
#include "streams/TZLibStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace {

// A count in a file is only a promise: this many entries are reserved before any arrives, and the list
// grows as records actually come in. A short file that announces millions of records costs nothing.
constexpr int64_t MaxUpfrontEntries = 65536;
// Block records are read this many at a time, so a record costs no stream call of its own.
constexpr int BlockBatch = 2048;

void ReadExactly(TStream& stream, void* buffer, int32_t count) {
    if (stream.Read(buffer, count) != count)
        throw ETruncatedBody();
}


uint16_t ReadUInt16(TStream& stream) {
    unsigned char bytes[2];
    ReadExactly(stream, bytes, 2);
    return Little16(bytes);
}

int32_t ReadCount(TStream& stream) {
    unsigned char bytes[4];
    ReadExactly(stream, bytes, 4);
    return static_cast<int32_t>(Little32(bytes));
}

// Appends count records of a registry or country list, each read by its own ReadFromStream. A record
// that arrives past the bound of one body (entries names them) stops the body before it is kept.
template <typename TRecord>
void ReadRecords(TStream& stream, int32_t count, std::vector<std::unique_ptr<TRecord>>& list, const char* entries) {
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<TRecord>();
        record->ReadFromStream(stream);
        if (i == MaxBodyCodes)
            throw EBodyTooLarge(MaxBodyCodes, entries);
        list.push_back(std::move(record));
    }
}

// One length byte, then that many single-byte characters.
std::string ReadText(TStream& stream) {
    unsigned char length = 0;
    ReadExactly(stream, &length, 1);
    std::string text(length, '\0');
    if (length > 0)
        ReadExactly(stream, text.data(), length);
    return text;
}

// The body stream as LoadFromFile hands it on, with what the file still holds after the header. A
// compressed body can only be guessed from it, but the guess is bounded by the file's size.
class TBodyStream : public TStream {
public:
    TBodyStream(TStream& body, int64_t storedBytes, bool compressed)
        : FBody(body), FStoredBytes(storedBytes), FCompressed(compressed) {}
    int32_t Read(void* buffer, int32_t count) override { return FBody.Read(buffer, count); }
    int32_t Write(const void* buffer, int32_t count) override { return FBody.Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FBody.Seek(offset, origin); }

    // The most block records worth reserving before they arrive: exact for a plain body; for a
    // compressed one, two records per stored byte (a 32:1 ratio, more than real databases reach).
    int64_t BlockRoomHint() const { return FCompressed ? FStoredBytes * 2 : FStoredBytes / BlockRecordSize; }

private:
    TStream& FBody;
    int64_t FStoredBytes;
    bool FCompressed;
};

// How many block records are worth reserving ahead for this stream; -1 when nothing bounds them.
int64_t BlockRoomHint(TStream& stream) {
    if (const auto* body = dynamic_cast<TBodyStream*>(&stream))
        return body->BlockRoomHint();
    if (dynamic_cast<TFileStream*>(&stream) == nullptr && dynamic_cast<TMemoryStream*>(&stream) == nullptr)
        return -1;
    return std::max<int64_t>(stream.Size() - stream.Position(), 0) / BlockRecordSize;
}

// The date of the header: each byte less the code of "0", so that non-digits give out-of-range parts
// rather than being tested; any part out of range fails.
std::chrono::year_month_day DecodeDate(const unsigned char* digits) {
    int d[8];
    for (int i = 0; i < 8; ++i)
        d[i] = digits[i] - '0';
    const int year = 1000 * d[0] + 100 * d[1] + 10 * d[2] + d[3];
    const int month = 10 * d[4] + d[5];
    const int day = 10 * d[6] + d[7];
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        throw Exception("Invalid argument to date encode");
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        throw Exception("Invalid argument to date encode");
    return date;
}

// A compressed body the library could not decode, cut short or followed by other data is not valid; a
// library that ran out of memory says nothing about the file.
Exception CompressedBodyError(const Exception& error, const std::string& path, Exception notValid) {
    if (error.Message() == "insufficient memory")
        return Exception(OutOfMemoryMessage(path));
    return notValid;
}

// Whether finishing the compressed body finds it whole. Only called after the body's own reader
// failed, with the adapter still sound.
template <typename Finish>
bool CompressedBodyIsWhole(Finish finish) {
    try {
        finish();
    } catch (const EZLibError&) {
        return false;
    } catch (const EBZ2Error&) {
        return false;
    } catch (const EInvalidBody&) {
        return false;
    }
    return true;
}


// Looks for a plain file's integrity section and, when there is one, checks at once what the load reads
// at once: a text body whole, a binary body's first part (the header, registries, countries and the
// segments' count). Leaves the file after the header.
std::optional<TIntegritySection> CheckPlainStart(TFileStream& file, int64_t size, uint32_t headerCrc, bool isText) {
    std::optional<TIntegritySection> integrity = ReadIntegritySection(file, size);
    file.Seek(16, TSeekOrigin::Beginning);
    if (!integrity)
        return integrity;
    if (isText) {
        if (DigestBytes(file, integrity->Start() - 16, headerCrc) != integrity->Whole())
            throw EDamagedBody();
    } else {
        const int64_t first = integrity->FirstPartEnd();
        if (first < 16)
            throw EDamagedBody();
        integrity->CheckPart(0, first, DigestBytes(file, first - 16, headerCrc));
    }
    file.Seek(16, TSeekOrigin::Beginning);
    return integrity;
}

// Reads the IPv6 section of a plain binary body, where digest stands, and checks its part; then the
// parts after it, up to the integrity section, which no section of today's layout fills. A section that
// is not there while a part is, such as one whose marker is damaged, is thus found out too.
void ReadCheckedIPv6Section(TDigestingStream& digest, const TDeferredSections& deferred, TIPv6Model& model) {
    const int64_t offset = digest.Offset();
    digest.TakeCrc();
    const int64_t stored = std::max<int64_t>(deferred.End - offset, 0) / IPv6RecordSize;
    int64_t rest = offset;
    if (ReadIPv6Section(digest, model, stored)) {
        rest = digest.Offset();
        if (deferred.Integrity)
            deferred.Integrity->CheckPart(offset, rest, digest.TakeCrc());
    }
    if (deferred.Integrity && rest < deferred.Integrity->Start()) {
        digest.Seek(rest, TSeekOrigin::Beginning);
        CheckRemainingParts(digest, *deferred.Integrity, rest);
    }
}

} // namespace

void TIPv4Block::ReadFromStream(TStream& stream) {
    unsigned char record[BlockRecordSize];
    ReadExactly(stream, record, BlockRecordSize);
    DecodeBlockRecord(record, *this);
}

void TIPv4Center::ReadFromStream(TStream& stream) {
    Code = ReadUInt16(stream);
    Name = ReadText(stream);
}

void TIPv4Country::ReadFromStream(TStream& stream) {
    Code = ReadUInt16(stream);
    Name = ReadText(stream);
    Capital = ReadText(stream);
    Region = ReadText(stream);
    Currency = ReadText(stream);
    unsigned char bytes[8];
    ReadExactly(stream, bytes, 8);
    const uint64_t bits = static_cast<uint64_t>(Little32(bytes)) | (static_cast<uint64_t>(Little32(bytes + 4)) << 32);
    std::memcpy(&Population, &bits, sizeof Population);
}

static Exception NotValidFile(const std::string& path) {
    return Exception(Format("The file %s is not valid or unknown IPv4 database file", path.c_str()));
}

// Running out of memory anywhere in a load, also below the bounds of a body, is told with the file's
// name rather than as a bare bad_alloc.
void TIPv4Database::LoadFromFile(const std::string& path, TLinkScope scope, TIPv6Loading ipv6, TIPv4Loading ipv4) try {
    const auto notValid = [&path] { return NotValidFile(path); };
    auto opened = std::make_unique<TFileStream>(path);
    TFileStream& file = *opened;
    // A short header (also a file of fewer than 4 bytes) reads fewer than 16 bytes.
    std::array<unsigned char, 16> header{};
    if (file.Read(header.data(), static_cast<int32_t>(header.size())) != static_cast<int32_t>(header.size()))
        throw notValid();
    const bool isText = std::memcmp(header.data(), "IPDB", 4) == 0;
    if (!isText && std::memcmp(header.data(), "IPBB", 4) != 0)
        throw notValid();
    const unsigned char method = header[6];
    if (header[4] != '1' || header[5] != '0' || method < '0' || method > '2')
        throw notValid();
    const uint32_t headerCrc = Crc32c(header.data(), header.size());
    // A plain file's integrity section is read from its end before anything else, and what is read at
    // once is checked before it is parsed, so that damage is told as such and not as whatever the
    // damaged bytes seem to say.
    const int64_t fileSize = file.Size();
    std::optional<TIntegritySection> integrity;
    if (method == '0') {
        try {
            integrity = CheckPlainStart(file, fileSize, headerCrc, isText);
        } catch (const EInvalidBody&) {
            throw notValid();
        }
    }
    FCreated = DecodeDate(header.data() + 8);
    // Where a plain body's sections end: at the integrity section, or at the end of the file.
    const int64_t plainEnd = integrity ? integrity->Start() : fileSize;

    // Declared after the file, so they are destroyed first on every path; they never close the file.
    // A bzip2 body may be several streams back to back, as parallel compressors write it.
    std::unique_ptr<TZLibStream> zlib;
    std::unique_ptr<TBZ2Stream> bzip2;
    if (method == '1')
        zlib = std::make_unique<TZLibStream>(file);
    else if (method == '2')
        bzip2 = std::make_unique<TBZ2Stream>(file, false, true);
    TStream* const adapter = zlib ? static_cast<TStream*>(zlib.get()) : bzip2.get();
    // A plain binary body's tables are read a field at a time: in pieces from the file, not a call each.
    TReadAheadStream readAhead(file);
    TStream& plain = isText ? static_cast<TStream&>(file) : readAhead;
    // A compressed body's integrity section can only be found at its end: all but its last bytes are
    // digested as they pass, and those are kept. A plain body is digested section by section.
    TDigestingStream digest(adapter ? *adapter : plain, header.size(), adapter ? -1 : plainEnd,
                            headerCrc, adapter != nullptr);
    TBodyStream body(digest, plainEnd - static_cast<int64_t>(header.size()), adapter != nullptr);
    // A compressed body is read to the end of its compressed data, so that its checksum is verified and
    // nothing after it goes unnoticed; what a binary body holds after its sections is decompressed
    // and digested. A plain body's bytes after its sections are read only to check them.
    const auto finishBody = [&] {
        if (!adapter)
            return;
        digest.ReadToEnd();
        if (zlib)
            zlib->Finish();
        if (bzip2)
            bzip2->Finish();
        digest.CheckTail();
    };
    try {
        if (isText) {
            // Registry lines take some 40 to 80 bytes: room for one per 40 stored bytes spares most of the
            // list's regrowth, and SortLists returns a large slack.
            if (!adapter)
                FBlocks.reserve(FBlocks.size() + static_cast<size_t>(std::min(
                                                     body.BlockRoomHint() * BlockRecordSize / 40, MaxBodySegments)));
            LoadText(body);
        }
        else if (adapter) {
            // A compressed body can be read only in order, once: everything now.
            LoadBinary(body);
            ReadIPv6Section(body, FIPv6);
        } else {
            // A plain body can come back to a section later by seeking, and its remaining size bounds
            // the records of each.
            auto deferred = std::make_unique<TDeferredSections>(nullptr, scope, path);
            deferred->Integrity = integrity;
            deferred->End = plainEnd;
            LoadBinaryTables(body);
            const int32_t blocks = ReadCount(body);
            // The first part ends where the records begin: what was checked is what was parsed.
            const int64_t first = digest.Offset();
            if (integrity && integrity->FirstPartEnd() != first)
                throw EDamagedBody();
            digest.TakeCrc();
            if (ipv4 == TIPv4Loading::Deferred) {
                // What reading the records now would find out about their number, told now.
                size_t reserved = 0;
                ReserveRoom(blocks, BlockCount(), reserved);
                const int64_t stored = std::max<int64_t>(plainEnd - first, 0) / BlockRecordSize;
                if (std::min<int64_t>(blocks, stored) > MaxBodySegments)
                    throw EBodyTooLarge(MaxBodySegments, "segments");
                if (stored < blocks)
                    throw ETruncatedBody();
                deferred->IPv4Offset = first;
                deferred->IPv4Count = blocks;
                digest.Seek(first + int64_t{blocks} * BlockRecordSize, TSeekOrigin::Beginning);
            } else {
                LoadBinaryBlocks(body, blocks);
                if (integrity)
                    integrity->CheckPart(first, digest.Offset(), digest.TakeCrc());
            }
            // The IPv6 section, when the body holds one after the three sections.
            if (ipv6 == TIPv6Loading::Deferred)
                deferred->IPv6Offset = digest.Offset();
            else
                ReadCheckedIPv6Section(digest, *deferred, FIPv6);
            if (deferred->Pending()) {
                deferred->File = std::move(opened);
                FDeferred = std::move(deferred);
            }
        }
        finishBody();
        SortAndLink(scope);
    } catch (const EInvalidBody&) {
        throw notValid();
    } catch (const EBodyTooLarge& e) {
        throw Exception(TooLargeMessage(path, e));
    } catch (const EStatedCountTooLarge& e) {
        throw Exception(StatedCountMessage(path, e));
    } catch (const EZLibError& e) {
        throw CompressedBodyError(e, path, notValid());
    } catch (const EBZ2Error& e) {
        throw CompressedBodyError(e, path, notValid());
    } catch (const Exception&) {
        // What the body said (an unknown registry name, a segment's unknown country) counts only when
        // the compressed data that said it is whole and matches its integrity section; otherwise it is
        // just damage.
        if (adapter && !CompressedBodyIsWhole(finishBody))
            throw notValid();
        throw;
    }
} catch (const std::bad_alloc&) {
    throw Exception(OutOfMemoryMessage(path));
}

// Reads a section that LoadFromFile deferred, from offset of the file it kept open, through read(digest):
// a body that breaks its rules, is too large or does not fit in memory is told by a message that names
// the file.
namespace {
template <typename TRead>
void ReadDeferredSection(const TDeferredSections& deferred, int64_t offset, TRead read) {
    try {
        TDigestingStream digest(*deferred.File, offset, deferred.End, 0, false);
        digest.Seek(offset, TSeekOrigin::Beginning);
        read(digest);
    } catch (const EInvalidBody&) {
        throw NotValidFile(deferred.Path);
    } catch (const EBodyTooLarge& e) {
        throw Exception(TooLargeMessage(deferred.Path, e));
    } catch (const std::bad_alloc&) {
        throw Exception(OutOfMemoryMessage(deferred.Path));
    }
}
} // namespace

void TIPv4Database::LoadDeferredIPv6() {
    if (!FDeferred || FDeferred->IPv6Offset < 0)
        return;
    // Marked read first: however this ends, a second call does nothing; the file closes when no
    // section is left to read.
    const int64_t offset = std::exchange(FDeferred->IPv6Offset, -1);
    const TDeferredSections& deferred = *FDeferred;
    const std::shared_ptr<TDeferredSections> done = deferred.Pending() ? nullptr : std::move(FDeferred);
    ReadDeferredSection(deferred, offset, [&](TDigestingStream& digest) { ReadCheckedIPv6Section(digest, deferred, FIPv6); });
    FIPv6.SortAndLink(*this, deferred.Scope);
}

void TIPv4Database::LoadDeferredIPv4() {
    if (!FDeferred || FDeferred->IPv4Offset < 0)
        return;
    const int64_t offset = std::exchange(FDeferred->IPv4Offset, -1);
    const TDeferredSections& deferred = *FDeferred;
    const std::shared_ptr<TDeferredSections> done = deferred.Pending() ? nullptr : std::move(FDeferred);
    ReadDeferredSection(deferred, offset, [&](TDigestingStream& digest) {
        LoadBinaryBlocks(digest, deferred.IPv4Count);
        if (deferred.Integrity)
            deferred.Integrity->CheckPart(offset, digest.Offset(), digest.TakeCrc());
        // The registries and countries were sorted with the load; now the blocks, and their links.
        SortLists();
        Link(deferred.Scope);
    });
}

bool TIPv4Database::ReadDeferredBlockRecords(TBlockRecords& records) {
    records = {};
    if (!FDeferred || FDeferred->IPv4Offset < 0)
        return false;
    const TDeferredSections& deferred = *FDeferred;
    try {
        TFileStream& file = *deferred.File;
        file.Seek(deferred.IPv4Offset, TSeekOrigin::Beginning);
        // The open found the file long enough for every record; the bound on their number holds too.
        records = TBlockRecords(static_cast<size_t>(deferred.IPv4Count) * BlockRecordSize);
        for (size_t done = 0; done < records.size();) {
            const auto part = static_cast<int32_t>(std::min<size_t>(records.size() - done, size_t{1} << 30));
            ReadExactly(file, records.data() + done, part);
            done += static_cast<size_t>(part);
        }
        if (deferred.Integrity)
            deferred.Integrity->CheckPart(deferred.IPv4Offset,
                                          deferred.IPv4Offset + static_cast<int64_t>(records.size()),
                                          Crc32c(records.data(), records.size()));
    } catch (const EInvalidBody&) {
        records = {};
        throw NotValidFile(deferred.Path);
    } catch (const std::bad_alloc&) {
        throw Exception(OutOfMemoryMessage(deferred.Path));
    }
    return true;
}

bool TIPv4Database::ReadDeferredIPv6Records(TIPv6Records& records, size_t roomPerRecord) {
    records = {};
    if (!FDeferred || FDeferred->IPv6Offset < 0)
        return false;
    const TDeferredSections& deferred = *FDeferred;
    const int64_t offset = deferred.IPv6Offset;
    bool held = false;
    try {
        ReadDeferredSection(deferred, offset, [&](TDigestingStream& digest) {
            // A body without the whole marker and count here is left to the load, which tells what it is.
            unsigned char head[IPv6SectionMarker.size() + 4];
            if (digest.Read(head, static_cast<int32_t>(sizeof head)) != static_cast<int32_t>(sizeof head) ||
                std::memcmp(head, IPv6SectionMarker.data(), IPv6SectionMarker.size()) != 0)
                return;
            const auto count = static_cast<int32_t>(Little32(head + IPv6SectionMarker.size()));
            if (count < 0 || int64_t{FIPv6.SegmentCount()} + count > MaxListSize)
                throw ETruncatedBody();
            const size_t length = static_cast<size_t>(count) * IPv6RecordSize;
            if (deferred.End - digest.Offset() < static_cast<int64_t>(length))
                throw ETruncatedBody();
            const size_t room = roomPerRecord > 0 ? 8 + static_cast<size_t>(count) * roomPerRecord : 0;
            records.Bytes = TLargeBuffer(length + room);
            records.Count = static_cast<size_t>(count);
            // A quarter megabyte at a time, so that the digest reads what was just read from the cache.
            constexpr size_t Part = size_t{1} << 18;
            for (size_t done = 0; done < length;) {
                const auto part = static_cast<int32_t>(std::min(length - done, Part));
                ReadExactly(digest, records.Bytes.data() + done, part);
                done += static_cast<size_t>(part);
            }
            // As ReadCheckedIPv6Section checks: the section's part, then the parts after it.
            const int64_t rest = digest.Offset();
            if (deferred.Integrity) {
                deferred.Integrity->CheckPart(offset, rest, digest.TakeCrc());
                if (rest < deferred.Integrity->Start())
                    CheckRemainingParts(digest, *deferred.Integrity, rest);
            }
            held = true;
        });
    } catch (...) {
        records = {};
        throw;
    }
    if (!held)
        records = {};
    return held;
}

void TIPv4Database::ReserveRoom(int32_t additional, int current, size_t& reserved) const {
    const int64_t room = static_cast<int64_t>(current) + additional;
    if (room < current || room > MaxListSize)
        throw ECountOutOfBounds(room);
    reserved = static_cast<size_t>(std::min(room, static_cast<int64_t>(current) + MaxUpfrontEntries));
}

void TIPv4Database::LoadBinary(TStream& stream) {
    LoadBinaryTables(stream);
    LoadBinaryBlocks(stream, ReadCount(stream));
}

void TIPv4Database::LoadBinaryTables(TStream& stream) {
    size_t reserved = 0;

    const int32_t centers = ReadCount(stream);
    ReserveRoom(centers, CenterCount(), reserved);
    FCenters.reserve(reserved);
    ReadRecords(stream, centers, FCenters, "registries");

    const int32_t countries = ReadCount(stream);
    ReserveRoom(countries, CountryCount(), reserved);
    FCountries.reserve(reserved);
    ReadRecords(stream, countries, FCountries, "countries");
}

void TIPv4Database::LoadBinaryBlocks(TStream& stream, int32_t blocks) {
    size_t reserved = 0;
    ReserveRoom(blocks, BlockCount(), reserved);
    // The list never grows past the bound of one body, whatever the count announces.
    const size_t first = FBlocks.size();
    const size_t bound = first + static_cast<size_t>(MaxBodySegments);
    reserved = std::min(reserved, bound);
    // Where the size of the source bounds the records, reserve up to that bound: an honest file gets its
    // exact room at once, a short one no more than its size allows.
    if (const int64_t hint = BlockRoomHint(stream); hint > static_cast<int64_t>(reserved) - BlockCount())
        reserved = std::min(bound, first + static_cast<size_t>(std::min<int64_t>(blocks, hint)));
    FBlocks.reserve(reserved);
    // Reads exactly the announced records, in batches; whatever follows the section stays unread.
    const size_t wanted = std::min(first + static_cast<size_t>(blocks), bound);
    std::array<unsigned char, BlockBatch * BlockRecordSize> batch;
    int32_t remaining = blocks;
    while (remaining > 0) {
        const int32_t records = std::min(remaining, BlockBatch);
        const int32_t got = stream.Read(batch.data(), records * BlockRecordSize);
        const int32_t whole = std::max(got, 0) / BlockRecordSize;
        // Records that arrived past the bound stop the body before any of them is kept.
        if (FBlocks.size() - first + static_cast<size_t>(whole) > static_cast<size_t>(MaxBodySegments))
            throw EBodyTooLarge(MaxBodySegments, "segments");
        // Grow towards the announced count by doubling, never past it: an honest file ends with no slack.
        if (FBlocks.capacity() - FBlocks.size() < static_cast<size_t>(whole)) {
            FBlocks.reserve(std::min(wanted, std::max(FBlocks.capacity() * 2, FBlocks.size() + whole)));
        }
        for (int32_t i = 0; i < whole; ++i)
            DecodeBlockRecord(batch.data() + i * BlockRecordSize, FBlocks.emplace_back());
        if (got != records * BlockRecordSize)
            throw ETruncatedBody();
        remaining -= records;
    }
}

void TIPv4Database::SortAndLink(TLinkScope scope) {
    SortLists();
    Link(scope);
    FIPv6.SortAndLink(*this, scope);
}

void TIPv4Database::SortLists() {
    const auto blockLess = [](const TIPv4Block& a, const TIPv4Block& b) { return a.StartIP < b.StartIP; };
    // Files are usually written in address order; checking is a fraction of the cost of sorting.
    if (!std::is_sorted(FBlocks.begin(), FBlocks.end(), blockLess))
        std::sort(FBlocks.begin(), FBlocks.end(), blockLess);
    // Linking hands out references into the list, so a large slack goes now, before they exist; a
    // quarter more than needed is kept rather than copying the whole list.
    if (FBlocks.capacity() - FBlocks.size() > FBlocks.size() / 4)
        FBlocks.shrink_to_fit();

    const auto codeLess = [](const auto& a, const auto& b) { return a->Code < b->Code; };
    if (!std::is_sorted(FCenters.begin(), FCenters.end(), codeLess))
        std::sort(FCenters.begin(), FCenters.end(), codeLess);
    if (!std::is_sorted(FCountries.begin(), FCountries.end(), codeLess))
        std::sort(FCountries.begin(), FCountries.end(), codeLess);
}

void TIPv4Database::Link(TLinkScope scope) {
    TCodeCache findCountry([this](uint16_t code) { return FindCountry(code); });
    TCodeCache findCenter([this](uint16_t code) { return FindCenter(code); });
    const int count = BlockCount();
    const bool fillLists = scope == TLinkScope::Full;

    // Count first, so every country's and registry's list is allocated once at its final size. The count
    // stops where linking will fail; the lists up to there are still exact.
    if (fillLists) {
        std::vector<int> perCountry(FCountries.size()), perCenter(FCenters.size());
        for (int i = 0; i < count; ++i) {
            const int country = findCountry(FBlocks[i].Code);
            if (country < 0)
                break;
            ++perCountry[country];
            const int center = findCenter(FBlocks[i].NIC);
            if (center < 0)
                break;
            ++perCenter[center];
        }
        for (size_t i = 0; i < FCountries.size(); ++i)
            FCountries[i]->Blocks.reserve(FCountries[i]->Blocks.size() + perCountry[i]);
        for (size_t i = 0; i < FCenters.size(); ++i)
            FCenters[i]->Blocks.reserve(FCenters[i]->Blocks.size() + perCenter[i]);
    }

    for (int i = 0; i < count; ++i) {
        TIPv4Block& block = FBlocks[i];
        const int country = findCountry(block.Code);
        if (country < 0)
            throw Exception(Format("Unknown country code: %s", CodeText(block).c_str()));
        block.Country = FCountries[country].get();
        if (fillLists)
            block.Country->Blocks.push_back(&block);
        const int center = findCenter(block.NIC);
        if (center < 0)
            throw Exception(Format("Unknown NIC code: %u", static_cast<unsigned>(block.NIC)));
        block.Center = FCenters[center].get();
        if (fillLists)
            block.Center->Blocks.push_back(&block);
    }
}
