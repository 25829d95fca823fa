/*
 * Builds and reads the lookup section's chunk tables. On the writing side each record goes through
 * Add, which starts a chunk with the record's key, extends the chunk's digest and closes the chunk
 * when it is full; Finish closes the short last ones and joins both tables behind the marker. On
 * the reading side DecodeLookupSection runs ReadTable once per family over one advancing pointer
 * and returns views into the caller's bytes, not copies.
 */
#include "LookupSection.h"

#include "BinaryBody.h"
#include "IPv6Section.h"
#include "base/Crc32c.h"

#include <algorithm>
#include <cstring>

namespace {

void Put32(std::string& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    out.append(bytes, 4);
}

// Reads one family's table at p, which must leave room for its head; advances p. False when the table
// does not fit in end, does not cover count records or its keys do not ascend.
template <typename TAddress>
bool ReadTable(const unsigned char*& p, const unsigned char* end, size_t count, TLookupChunks<TAddress>& table) {
    if (end - p < 8)
        return false;
    const uint32_t perChunk = Little32(p);
    const uint32_t chunks = Little32(p + 4);
    p += 8;
    // The chunk count must be the rounded-up quotient: 600 records at 256 per chunk need (600 +
    // 255) / 256 = 3 chunks, and no records need 0. The zero test comes first because perChunk is
    // the divisor.
    if (perChunk == 0 || perChunk > MaxLookupChunkRecords || chunks != (count + perChunk - 1) / perChunk)
        return false;
    constexpr size_t entry = TLookupChunks<TAddress>::EntrySize;
    if (static_cast<size_t>(end - p) < size_t{chunks} * entry)
        return false;
    table.PerChunk = perChunk;
    table.Entries = p;
    table.Count = chunks;
    p += size_t{chunks} * entry;
    // Strict order, which also refuses equal keys, is what ChunkOf's binary search relies on.
    for (uint32_t i = 1; i < chunks; ++i)
        if (!(table.Key(i - 1) < table.Key(i)))
            return false;
    return true;
}

} // namespace

void TLookupSectionWriter::Add(TTable& table, const unsigned char* record, size_t size, size_t keySize) {
    // The key is the first keySize bytes of the chunk's first record.
    if (table.InChunk == 0)
        table.Entries.append(reinterpret_cast<const char*>(record), keySize);
    table.Crc = Crc32c(record, size, table.Crc);
    if (++table.InChunk == FPerChunk)
        Close(table);
}

void TLookupSectionWriter::Close(TTable& table) {
    if (table.InChunk == 0)
        return;
    Put32(table.Entries, table.Crc);
    ++table.Chunks;
    table.InChunk = 0;
    table.Crc = 0;
}

void TLookupSectionWriter::AddBlock(const unsigned char* record) { Add(FIPv4, record, BlockRecordSize, 4); }

void TLookupSectionWriter::AddIPv6(const unsigned char* record) { Add(FIPv6, record, IPv6RecordSize, 16); }

// Call it after the last record: it closes chunks that are not full, and only a family's last
// chunk may be short.
std::string TLookupSectionWriter::Finish() {
    std::string out(reinterpret_cast<const char*>(LookupSectionMarker.data()), LookupSectionMarker.size());
    for (TTable* table : {&FIPv4, &FIPv6}) {
        Close(*table);
        Put32(out, FPerChunk);
        Put32(out, table->Chunks);
        out += table->Entries;
    }
    return out;
}

std::string EncodeLookupSection(const unsigned char* blocks, size_t count, const unsigned char* ipv6, size_t count6,
                                uint32_t perChunk) {
    TLookupSectionWriter writer(perChunk);
    for (size_t i = 0; i < count; ++i)
        writer.AddBlock(blocks + i * BlockRecordSize);
    for (size_t i = 0; i < count6; ++i)
        writer.AddIPv6(ipv6 + i * IPv6RecordSize);
    return writer.Finish();
}

std::optional<TLookupTables> DecodeLookupSection(std::string_view section, size_t count, size_t count6) {
    if (section.size() < LookupSectionMarker.size() ||
        std::memcmp(section.data(), LookupSectionMarker.data(), LookupSectionMarker.size()) != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(section.data()) + LookupSectionMarker.size();
    const auto* end = reinterpret_cast<const unsigned char*>(section.data()) + section.size();
    TLookupTables tables;
    // The second call starts where the first left p; bytes left over after it refuse the section.
    if (!ReadTable(p, end, count, tables.IPv4) || !ReadTable(p, end, count6, tables.IPv6) || p != end)
        return std::nullopt;
    return tables;
}
