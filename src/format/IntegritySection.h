#pragma once
// The integrity section: the last bytes of a body that the project's writer appends after the sections it
// writes, so that a damaged file is refused instead of being read as other data. A reader that stops
// after the sections it knows never reaches it.
//
//   marker   8 bytes   89 53 75 6D 73 0D 0A 1A  (0x89 "Sums" CR LF SUB)
//   count    unsigned 32-bit, 1 .. 64: the parts
//   parts    count times 12 bytes: length (unsigned 64-bit), CRC-32C of the part's bytes (unsigned 32-bit)
//   whole    unsigned 32-bit: CRC-32C of every byte before the marker
//   size     unsigned 32-bit: the section's size in bytes, 32 + 12 * count
//   own      unsigned 32-bit: CRC-32C of the section's bytes from the marker through size
//   end      8 bytes   89 45 6E 64 53 0D 0A 1A  (0x89 "EndS" CR LF SUB)
//
// All little-endian. Offsets and digests are of the bytes as a reader sees them: the file's 16-byte
// header, then the body after decompression. The parts follow each other from offset 0 to the marker,
// one per section, so that a reader that reads one section later still checks what it reads. The
// section is found from the end of the body, by its end marker or by its size and marker, so that no
// single damaged byte hides it.

#include "BodyErrors.h"
#include "streams/TStream.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::array<unsigned char, 8> IntegrityMarker = {0x89, 'S', 'u', 'm', 's', 0x0D, 0x0A, 0x1A};
inline constexpr std::array<unsigned char, 8> IntegrityEndMarker = {0x89, 'E', 'n', 'd', 'S', 0x0D, 0x0A, 0x1A};
inline constexpr int MaxIntegrityParts = 64;
constexpr int64_t IntegritySectionSize(int64_t parts) { return 32 + 12 * parts; }
inline constexpr int64_t MaxIntegritySectionSize = IntegritySectionSize(MaxIntegrityParts);

// Bytes that do not match their integrity section, or a section that is not whole. LoadFromFile turns
// it into the not-valid message.
class EDamagedBody : public EInvalidBody {
public:
    EDamagedBody() : EInvalidBody("The body does not match its integrity section") {}
};

struct TIntegrityPart {
    uint64_t Length = 0;
    uint32_t Crc = 0;
};

// The section's bytes for these parts (1 to 64, their lengths adding up to the bytes before the section)
// and the digest of all those bytes.
std::string EncodeIntegritySection(const std::vector<TIntegrityPart>& parts, uint32_t whole);

class TIntegritySection {
public:
    // The section that ends tail, the last bytes before offset end; none when tail ends neither with the
    // end marker nor with a size that points back at the marker. A section found but damaged, or whose
    // parts do not reach exactly to it, raises EDamagedBody.
    static std::optional<TIntegritySection> Find(std::string_view tail, int64_t end);

    int64_t Start() const { return FStart; } // the marker's offset: where the checked bytes end
    int64_t Size() const { return FSize; }
    uint32_t Whole() const { return FWhole; }
    const std::vector<TIntegrityPart>& Parts() const { return FParts; }
    // Where the first part ends: the header and what a reader reads at once.
    int64_t FirstPartEnd() const;
    // Raises EDamagedBody unless one part spans exactly begin .. end and has that digest.
    void CheckPart(int64_t begin, int64_t end, uint32_t crc) const;
    // Where the part that begins at begin ends; -1 when no part begins there.
    int64_t PartEnd(int64_t begin) const;

private:
    int64_t FStart = 0;
    int64_t FSize = 0;
    uint32_t FWhole = 0;
    std::vector<TIntegrityPart> FParts;
};

// The section at the end of a file of size bytes, read with two reads from its end; the position is
// left where the second read ended.
std::optional<TIntegritySection> ReadIntegritySection(TStream& file, int64_t size);
// The digest of the next count bytes of stream, continuing from crc; EDamagedBody when it ends before.
uint32_t DigestBytes(TStream& stream, int64_t count, uint32_t crc = 0);
// Reads and checks the parts from offset begin, where stream stands, to the section: what a whole
// load has not read otherwise. begin must be where a part begins.
void CheckRemainingParts(TStream& stream, const TIntegritySection& section, int64_t begin);

// A stream over another that digests what passes through it and reads no further than a limit.
// Either every byte is digested (Crc, TakeCrc), or, with keepTail, all but the last
// MaxIntegritySectionSize bytes, which are kept (Tail) so that the section can be found at the end of a
// body whose length is known only once it has been read.
class TDigestingStream : public TStream {
public:
    TDigestingStream(TStream& inner, int64_t position, int64_t limit, uint32_t crc, bool keepTail);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Moves the inner stream and starts the digest afresh there; not with keepTail.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int64_t Offset() const { return FPosition; } // of the next byte, as the integrity section counts
    uint32_t TakeCrc() { return std::exchange(FCrc, 0u); }
    // Reads to the end of the inner stream (or the limit).
    void ReadToEnd();
    // With keepTail, after ReadToEnd: the section at the end, if any, checked against all the bytes
    // before it. Raises EDamagedBody.
    std::optional<TIntegritySection> CheckTail() const;

private:
    TStream& FInner;
    int64_t FPosition;
    int64_t FLimit;
    uint32_t FCrc;
    bool FKeepTail;
    std::string FTail;
};
