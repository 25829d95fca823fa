/*
 * Builds the integrity section that closes a binary body, finds it again from the end of a file,
 * and checks digests against it. Find accepts a section only when its markers, size, own digest
 * and part lengths all agree. ReadIntegritySection fetches the tail by seeking, while
 * TDigestingStream serves a single forward pass and holds back the last bytes until CheckTail
 * knows where the section begins. Part offsets are not stored: they are running sums of the
 * lengths, counted from the file's first byte, header included.
 */
#include "IntegritySection.h"

#include "BinaryBody.h"
#include "base/Crc32c.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

uint64_t Little64(const unsigned char* p) { return Little32(p) | (static_cast<uint64_t>(Little32(p + 4)) << 32); }

void PutLittle(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i));
}

bool StartsWith(const unsigned char* p, const std::array<unsigned char, 8>& marker) {
    return std::memcmp(p, marker.data(), marker.size()) == 0;
}

constexpr int32_t ReadPiece = 64 * 1024;

} // namespace

// The section's own digest covers everything from the marker through the size field. Two parts
// give 8 + 4 + 24 + 4 + 4 + 4 + 8 = 56 bytes.
std::string EncodeIntegritySection(const std::vector<TIntegrityPart>& parts, uint32_t whole) {
    std::string out(IntegrityMarker.begin(), IntegrityMarker.end());
    PutLittle(out, parts.size(), 4);
    for (const TIntegrityPart& part : parts) {
        PutLittle(out, part.Length, 8);
        PutLittle(out, part.Crc, 4);
    }
    PutLittle(out, whole, 4);
    PutLittle(out, static_cast<uint64_t>(IntegritySectionSize(static_cast<int64_t>(parts.size()))), 4);
    PutLittle(out, Crc32c(out.data(), out.size()), 4);
    out.append(IntegrityEndMarker.begin(), IntegrityEndMarker.end());
    return out;
}

std::optional<TIntegritySection> TIntegritySection::Find(std::string_view tail, int64_t end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    const size_t n = tail.size();
    const bool endMarker = n >= IntegrityEndMarker.size() && StartsWith(bytes + n - 8, IntegrityEndMarker);
    // The size field, and the marker where it points: found even when the end marker is damaged.
    const uint32_t size = n >= 16 ? Little32(bytes + n - 16) : 0;
    const bool marker = size >= IntegritySectionSize(1) && size <= n && StartsWith(bytes + n - size, IntegrityMarker);
    if (!endMarker && !marker)
        return std::nullopt;
    // One marker without the other means a damaged section, not a file without one.
    if (!endMarker || !marker)
        throw EDamagedBody();
    const unsigned char* section = bytes + n - size;
    const uint32_t count = Little32(section + 8);
    // Tested before the entries are read: a size that agrees with the count keeps them all inside
    // the section.
    if (count < 1 || count > MaxIntegrityParts || size != IntegritySectionSize(count))
        throw EDamagedBody();
    if (Crc32c(section, size - 12) != Little32(section + size - 12))
        throw EDamagedBody();
    TIntegritySection result;
    result.FSize = size;
    result.FStart = end - size;
    uint64_t covered = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = section + 12 + 12 * i;
        TIntegrityPart part{Little64(entry), Little32(entry + 8)};
        // Without this test a sum that wrapped round could still equal the section's start.
        if (part.Length > std::numeric_limits<uint64_t>::max() - covered)
            throw EDamagedBody();
        covered += part.Length;
        result.FParts.push_back(part);
    }
    result.FWhole = Little32(section + 12 + 12 * count);
    // The parts must cover exactly the bytes before the section. This also keeps each length
    // within int64_t, which the offset sums in the other methods rely on.
    if (result.FStart < 0 || covered != static_cast<uint64_t>(result.FStart))
        throw EDamagedBody();
    return result;
}

// The first part begins at offset 0, so its length is also its end; Find lets no section without
// parts through.
int64_t TIntegritySection::FirstPartEnd() const { return static_cast<int64_t>(FParts.front().Length); }

void TIntegritySection::CheckPart(int64_t begin, int64_t end, uint32_t crc) const {
    // An empty section makes an empty part, which begins where the next one does: any part that spans
    // exactly begin .. end will do.
    int64_t offset = 0;
    for (const TIntegrityPart& part : FParts) {
        if (offset == begin && offset + static_cast<int64_t>(part.Length) == end && part.Crc == crc)
            return;
        offset += static_cast<int64_t>(part.Length);
    }
    throw EDamagedBody();
}

// With part lengths 100, 0 and 50, PartEnd(100) passes over the empty part and gives 150. An
// offset where no part begins gives -1.
int64_t TIntegritySection::PartEnd(int64_t begin) const {
    int64_t offset = 0;
    for (const TIntegrityPart& part : FParts) {
        const int64_t end = offset + static_cast<int64_t>(part.Length);
        // The last of several parts that begin there (empty ones before it): the one with bytes.
        if (offset == begin && (end > begin || &part == &FParts.back()))
            return end;
        offset = end;
    }
    return -1;
}

std::optional<TIntegritySection> ReadIntegritySection(TStream& file, int64_t size) {
    // The size field first, then as much before the end as it names (at most the largest section).
    const int64_t length = std::min<int64_t>(size, MaxIntegritySectionSize);
    // The section's size is known only from its own last bytes, so one read takes as much of the
    // file's end as the largest section could fill.
    std::string tail(static_cast<size_t>(length), '\0');
    file.Seek(size - length, TSeekOrigin::Beginning);
    if (file.Read(tail.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
        throw EDamagedBody();
    std::optional<TIntegritySection> section = TIntegritySection::Find(tail, size);
    // The section follows the body; it never reaches into the header.
    if (section && section->Start() < 16)
        throw EDamagedBody();
    return section;
}

// Carries crc on from piece to piece, so the result is that of one run over all the bytes; 150000
// bytes go as 65536, 65536 and 18928. A count of 0 gives crc back unchanged.
uint32_t DigestBytes(TStream& stream, int64_t count, uint32_t crc) {
    std::vector<unsigned char> piece(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 0), ReadPiece)));
    while (count > 0) {
        const auto wanted = static_cast<int32_t>(std::min<int64_t>(count, ReadPiece));
        if (stream.Read(piece.data(), wanted) != wanted)
            throw EDamagedBody();
        crc = Crc32c(piece.data(), static_cast<size_t>(wanted), crc);
        count -= wanted;
    }
    return crc;
}

// The stream must already stand at begin, because the parts from there on are digested in sequence
// without seeking. Earlier parts are skipped, and begin must not fall inside a part, since half a
// part cannot be compared with its digest.
void CheckRemainingParts(TStream& stream, const TIntegritySection& section, int64_t begin) {
    int64_t offset = 0;
    for (const TIntegrityPart& part : section.Parts()) {
        const int64_t end = offset + static_cast<int64_t>(part.Length);
        if (offset < begin && end > begin)
            throw EDamagedBody();
        if (offset >= begin && DigestBytes(stream, end - offset) != part.Crc)
            throw EDamagedBody();
        offset = end;
    }
}

TDigestingStream::TDigestingStream(TStream& inner, int64_t position, int64_t limit, uint32_t crc, bool keepTail)
    : FInner(inner), FPosition(position), FLimit(limit), FCrc(crc), FKeepTail(keepTail) {}

int32_t TDigestingStream::Read(void* buffer, int32_t count) {
    // At position 90 with a limit of 100, a request for 64 bytes becomes 10; at or past the limit
    // it becomes 0, which the caller sees as the end.
    if (FLimit >= 0)
        count = static_cast<int32_t>(std::clamp<int64_t>(FLimit - FPosition, 0, count));
    const int32_t got = FInner.Read(buffer, count);
    if (got <= 0)
        return got;
    FPosition += got;
    const auto* bytes = static_cast<const char*>(buffer);
    if (!FKeepTail) {
        FCrc = Crc32c(bytes, static_cast<size_t>(got), FCrc);
        return got;
    }
    // Digest what falls out of the kept tail, keeping no more than twice its size between trims.
    constexpr auto Kept = static_cast<size_t>(MaxIntegritySectionSize);
    const auto n = static_cast<size_t>(got);
    // This read alone fills the tail, so the whole old tail drops out, followed by the front of
    // the new bytes. The digest depends on that order.
    if (n >= Kept) {
        FCrc = Crc32c(FTail.data(), FTail.size(), FCrc);
        FCrc = Crc32c(bytes, n - Kept, FCrc);
        FTail.assign(bytes + n - Kept, Kept);
    } else {
        FTail.append(bytes, n);
        // Trimming only at twice the size means that at least Kept new bytes arrive between two
        // erases, so small reads do not each shift the tail.
        if (FTail.size() >= 2 * Kept) {
            const size_t out = FTail.size() - Kept;
            FCrc = Crc32c(FTail.data(), out, FCrc);
            FTail.erase(0, out);
        }
    }
    return got;
}

int32_t TDigestingStream::Write(const void* buffer, int32_t count) { return FInner.Write(buffer, count); }

// Asking for the position leaves the digest alone; any other seek starts a new one at the place
// reached.
int64_t TDigestingStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::Current)
        return FInner.Seek(0, TSeekOrigin::Current);
    FPosition = FInner.Seek(offset, origin);
    FCrc = 0;
    return FPosition;
}

// The bytes themselves are dropped; reading them moves the digest, the tail and the position on to
// the end, where CheckTail needs them to be.
void TDigestingStream::ReadToEnd() {
    std::vector<char> piece(ReadPiece);
    while (Read(piece.data(), ReadPiece) > 0) {
    }
}

std::optional<TIntegritySection> TDigestingStream::CheckTail() const {
    std::optional<TIntegritySection> section = TIntegritySection::Find(FTail, FPosition);
    if (!section)
        return section;
    // The tail holds the whole section; the bytes of it before the marker are still to be digested.
    const int64_t tailStart = FPosition - static_cast<int64_t>(FTail.size());
    // At position 1000 with a tail of 300 bytes, the tail starts at 700; a section of 56 bytes
    // starts at 944, so 244 more bytes are digested. The match needs FCrc to cover the file from
    // its first byte, so a stream begun later must be given the digest of what came before.
    const uint32_t whole = Crc32c(FTail.data(), static_cast<size_t>(section->Start() - tailStart), FCrc);
    if (whole != section->Whole())
        throw EDamagedBody();
    return section;
}
