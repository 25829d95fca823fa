#pragma once
// The lookup section: tables that let a reader answer one address by reading a few kilobytes of a
// plain binary body instead of a whole family's records. The writer puts it after the IPv6 section (or
// after the segment records when there is none) and before the integrity section, where it is one part
// of its own. A reader that does not know it skips it, as it skips any section after those it reads.
//
//   marker   8 bytes  89 4C 6F 6F 6B 0D 0A 1A  (0x89 "Look" CR LF SUB)
//   then, for the segment records and then for the IPv6 records:
//     per chunk  unsigned 32-bit, 1 .. 65536: records per chunk (the last chunk may hold fewer)
//     chunks     unsigned 32-bit: the chunks, records / per chunk rounded up
//     table      chunks times: the chunk's first address (IPv4: unsigned 32-bit as in the records;
//                IPv6: 16 bytes in network order), then the CRC-32C of the chunk's record bytes
//                (unsigned 32-bit)
//
// All little-endian. The section carries no digest of its own: its part of the integrity section
// covers it, and a reader uses it only when the file has one.

#include "address/IPv4Address.h"
#include "address/IPv6Address.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::array<unsigned char, 8> LookupSectionMarker = {0x89, 'L', 'o', 'o', 'k', 0x0D, 0x0A, 0x1A};
// The records of one chunk: what one answer reads of a family's records (4 KiB of segment records,
// 6.25 KiB of IPv6 records).
inline constexpr uint32_t LookupChunkRecords = 256;
inline constexpr uint32_t MaxLookupChunkRecords = 65536;

// Builds the section as the writer writes the records: each segment record, then each IPv6 record, in
// the body's order and as the body holds them.
class TLookupSectionWriter {
public:
    explicit TLookupSectionWriter(uint32_t perChunk = LookupChunkRecords) : FPerChunk(perChunk) {}
    void AddBlock(const unsigned char* record);
    void AddIPv6(const unsigned char* record);
    // The section's bytes.
    std::string Finish();

private:
    struct TTable {
        std::string Entries; // key and digest of each chunk closed so far
        uint32_t Chunks = 0;
        uint32_t InChunk = 0; // records of the open chunk
        uint32_t Crc = 0;     // of the open chunk
    };
    void Add(TTable& table, const unsigned char* record, size_t size, size_t keySize);
    static void Close(TTable& table);

    uint32_t FPerChunk;
    TTable FIPv4;
    TTable FIPv6;
};

// The section for count segment records of 16 bytes and count6 IPv6 records of 25 bytes (without the
// IPv6 section's marker and count), as the body holds them.
std::string EncodeLookupSection(const unsigned char* blocks, size_t count, const unsigned char* ipv6, size_t count6,
                                uint32_t perChunk = LookupChunkRecords);

// The chunk table of one family, read in place: a view of the section's bytes, which must outlive it.
// A lookup of a few addresses searches a few of its keys, so none is copied out.
template <typename TAddress>
struct TLookupChunks {
    uint32_t PerChunk = 0;
    const unsigned char* Entries = nullptr; // per chunk: its key, then its CRC-32C
    uint32_t Count = 0;

    static constexpr size_t KeySize = sizeof(TAddress) == 4 ? 4 : 16;
    static constexpr size_t EntrySize = KeySize + 4;

    uint32_t Chunks() const { return Count; }
    // Chunk i's first address.
    TAddress Key(uint32_t i) const;
    // Chunk i's CRC-32C.
    uint32_t Crc(uint32_t i) const;
    // The chunk whose key is the last at or below address; the first when every key is above it.
    uint32_t ChunkOf(TAddress address) const {
        uint32_t below = 0; // keys before it are at or below address
        for (uint32_t left = Count; left > 0;) {
            const uint32_t half = left / 2;
            if (!(address < Key(below + half))) {
                below += half + 1;
                left -= half + 1;
            } else {
                left = half;
            }
        }
        return below == 0 ? 0 : below - 1;
    }
};

namespace LookupSectionDetail {

inline uint32_t Little32At(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return std::endian::native == std::endian::little ? value : __builtin_bswap32(value);
}

inline uint64_t Big64At(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return std::endian::native == std::endian::big ? value : __builtin_bswap64(value);
}

} // namespace LookupSectionDetail

template <>
inline TIPv4 TLookupChunks<TIPv4>::Key(uint32_t i) const {
    return LookupSectionDetail::Little32At(Entries + size_t{i} * EntrySize);
}

template <>
inline TIPv6 TLookupChunks<TIPv6>::Key(uint32_t i) const {
    const unsigned char* p = Entries + size_t{i} * EntrySize;
    return TIPv6{LookupSectionDetail::Big64At(p), LookupSectionDetail::Big64At(p + 8)};
}

template <typename TAddress>
uint32_t TLookupChunks<TAddress>::Crc(uint32_t i) const {
    return LookupSectionDetail::Little32At(Entries + size_t{i} * EntrySize + KeySize);
}

struct TLookupTables {
    TLookupChunks<TIPv4> IPv4;
    TLookupChunks<TIPv6> IPv6;
};

// The tables of a section's bytes for a body of count segment records and count6 IPv6 records, as views
// of those bytes; none when the bytes are not such a section: another marker, a size that does not
// match, a chunk count that does not cover the records, or keys that do not ascend.
std::optional<TLookupTables> DecodeLookupSection(std::string_view section, size_t count, size_t count6);
