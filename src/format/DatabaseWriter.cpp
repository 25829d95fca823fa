#include "DatabaseWriter.h"

#include "streams/Md5.h"

#include "streams/ReplacementFile.h"
#include "address/AddressText.h"
#include "streams/BodyEncoder.h"
#include "model/DateNumber.h"
#include "model/Registries.h"
#include "model/IPv4Database.h"
#include "base/Crc32c.h"
#include "IntegritySection.h"
#include "IPv6Section.h"
#include "LookupSection.h"
#include "BinaryBody.h"
#include "base/Exception.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

const char* TagText(TDatabaseTag tag) { return tag == TDatabaseTag::Text ? "IPDB" : "IPBB"; }

const char* MethodText(TBodyMethod method) {
    switch (method) {
    case TBodyMethod::ZLib:
        return "zlib";
    case TBodyMethod::BZip2:
        return "bzip2";
    case TBodyMethod::Plain:
        break;
    }
    return "plain";
}

namespace {
// Gathers small writes into chunks before they reach the encoder, and digests them as the integrity
// section counts them: the whole, and the part since the last EndPart.
class TChunkWriter {
public:
    // header: the file's 16 bytes, which the digests cover first.
    TChunkWriter(TBodyEncoder& encoder, std::string_view header) : FEncoder(encoder) {
        FBuffer.reserve(Chunk);
        FWhole = FPart = Crc32c(header.data(), header.size());
        FPartLength = header.size();
    }
    ~TChunkWriter() = default;

    void Bytes(const void* data, size_t count) {
        if (FBuffer.size() + count > Chunk)
            Flush();
        FBuffer.append(static_cast<const char*>(data), count);
    }
    void U16(uint16_t value) {
        const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
        Bytes(bytes, 2);
    }
    void U32(uint32_t value) {
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        Bytes(bytes, 4);
    }
    void F64(double value) {
        uint64_t bits;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Text(const std::string& text) {
        if (text.size() > 255)
            throw Exception(Format("text longer than 255 bytes: %s", text.c_str()));
        const auto length = static_cast<char>(text.size());
        Bytes(&length, 1);
        Bytes(text.data(), text.size());
    }
    void Flush() {
        Digest();
        if (!FBuffer.empty())
            FEncoder.Write(FBuffer.data(), FBuffer.size());
        FBuffer.clear();
        FDigested = 0;
    }
    // Closes the part that the bytes since the last call (or since the header) make.
    void EndPart() {
        Digest();
        FParts.push_back({FPartLength, FPart});
        FPart = 0;
        FPartLength = 0;
    }
    // The integrity section over the parts closed so far; the bytes since the last EndPart are none.
    void IntegritySection() {
        Digest();
        const std::string section = EncodeIntegritySection(FParts, FWhole);
        Bytes(section.data(), section.size());
        FDigested = FBuffer.size();
    }

private:
    void Digest() {
        const size_t count = FBuffer.size() - FDigested;
        FWhole = Crc32c(FBuffer.data() + FDigested, count, FWhole);
        FPart = Crc32c(FBuffer.data() + FDigested, count, FPart);
        FPartLength += count;
        FDigested = FBuffer.size();
    }

    static constexpr size_t Chunk = 64 * 1024;
    TBodyEncoder& FEncoder;
    std::string FBuffer;
    size_t FDigested = 0; // the bytes of the buffer already digested
    uint32_t FWhole = 0;
    uint32_t FPart = 0;
    uint64_t FPartLength = 0;
    std::vector<TIntegrityPart> FParts;
};

// A section of the binary body: its item count, then each item as write puts it.
template <typename TItem, typename TWrite>
void WriteCounted(TChunkWriter& out, const std::vector<TItem>& items, TWrite&& write) {
    out.U32(static_cast<uint32_t>(items.size()));
    for (const TItem& item : items)
        write(item);
}

// Whether a plain body gets the lookup section: when a family has more records than one chunk, so that
// an answer through it reads less than the family's records. A compressed body is read whole anyway.
bool WantsLookupSection(const TDatabaseImage& image, TBodyMethod method) {
    return method == TBodyMethod::Plain &&
           (image.Blocks.size() > LookupChunkRecords || image.IPv6.size() > LookupChunkRecords);
}

void WriteBinarySections(const TDatabaseImage& image, TChunkWriter& out, TLookupSectionWriter* lookup) {
    WriteCounted(out, image.Centers, [&](const TImageCenter& center) {
        out.U16(center.Code);
        out.Text(center.Name);
    });
    WriteCounted(out, image.Countries, [&](const TImageCountry& country) {
        out.U16(country.Code);
        out.Text(country.Name);
        out.Text(country.Capital);
        out.Text(country.Region);
        out.Text(country.Currency);
        out.F64(country.Population);
    });
    out.U32(static_cast<uint32_t>(image.Blocks.size()));
    out.EndPart();
    unsigned char blockRecord[BlockRecordSize];
    for (const TImageBlock& block : image.Blocks) {
        EncodeBlockRecord(block.StartIP, block.Count, block.Date, block.Code, block.NIC, blockRecord);
        out.Bytes(blockRecord, sizeof blockRecord);
        if (lookup)
            lookup->AddBlock(blockRecord);
    }
    out.EndPart();
    // The IPv6 section only when there are IPv6 segments: a database of IPv4 alone has none.
    if (image.IPv6.empty())
        return;
    out.Bytes(IPv6SectionMarker.data(), IPv6SectionMarker.size());
    unsigned char record[IPv6RecordSize];
    WriteCounted(out, image.IPv6, [&](const TImageIPv6Segment& segment) {
        TIPv6Segment encoded;
        encoded.First = segment.First;
        encoded.PrefixLength = segment.PrefixLength;
        encoded.Date = segment.Date;
        encoded.Code = segment.Code;
        encoded.NIC = segment.NIC;
        EncodeIPv6Record(encoded, record);
        out.Bytes(record, sizeof record);
        if (lookup)
            lookup->AddIPv6(record);
    });
    out.EndPart();
}

// The three sections, the IPv6 section when there are IPv6 segments, the lookup section when it pays,
// and the integrity section, with one part per section: the header and the first two sections with the
// third's count, the segment records, the IPv6 section, the lookup section. Each part is what a reader
// reads in one go, so that a reader that reads the segments or the IPv6 section later still checks them.
void WriteBinaryBody(const TDatabaseImage& image, TBodyMethod method, TChunkWriter& out) {
    std::optional<TLookupSectionWriter> lookup;
    if (WantsLookupSection(image, method))
        lookup.emplace();
    WriteBinarySections(image, out, lookup ? &*lookup : nullptr);
    if (lookup) {
        const std::string section = lookup->Finish();
        out.Bytes(section.data(), section.size());
        out.EndPart();
    }
    out.IntegritySection();
}

// One delegation line per block, as the registries write them; a text body names registries and
// countries only, so the image's extra registries and countries cannot be carried.
void WriteTextBody(const TDatabaseImage& image, TChunkWriter& out) {
    char line[128];
    int length = std::snprintf(line, sizeof line, "# IPv4 delegations: %zu records\n", image.Blocks.size());
    out.Bytes(line, static_cast<size_t>(length));
    for (const TImageBlock& block : image.Blocks) {
        if (block.NIC < NicIana || block.NIC > NicBuiltInHighest)
            throw Exception(Format("registry %u cannot be named in a text body", block.NIC));
        char date[9] = "";
        if (block.Date != 0)
            std::snprintf(date, sizeof date, "%08u", block.Date % 100000000u);
        const TIPv4 a = block.StartIP;
        length = std::snprintf(line, sizeof line, "%s|%c%c|ipv4|%u.%u.%u.%u|%u|%s|%s\n", RegistryStatsName(block.NIC),
                               static_cast<char>(block.Code >> 8), static_cast<char>(block.Code), a >> 24,
                               (a >> 16) & 255, (a >> 8) & 255, a & 255, block.Count, date,
                               block.Assigned ? "assigned" : "allocated");
        out.Bytes(line, static_cast<size_t>(length));
    }
    if (image.IPv6.empty())
        return;
    length = std::snprintf(line, sizeof line, "# IPv6 delegations: %zu records\n", image.IPv6.size());
    out.Bytes(line, static_cast<size_t>(length));
    for (const TImageIPv6Segment& segment : image.IPv6) {
        if (segment.NIC < NicIana || segment.NIC > NicBuiltInHighest)
            throw Exception(Format("registry %u cannot be named in a text body", segment.NIC));
        char date[9] = "";
        if (segment.Date != 0)
            std::snprintf(date, sizeof date, "%08u", segment.Date % 100000000u);
        length = std::snprintf(line, sizeof line, "%s|%c%c|ipv6|%s|%u|%s|%s\n", RegistryStatsName(segment.NIC),
                               static_cast<char>(segment.Code >> 8), static_cast<char>(segment.Code),
                               IPv6ToStr(segment.First).c_str(), segment.PrefixLength, date,
                               segment.Assigned ? "assigned" : "allocated");
        out.Bytes(line, static_cast<size_t>(length));
    }
}

void WriteBody(const TDatabaseImage& image, TDatabaseTag tag, TBodyMethod method, TChunkWriter& out) {
    if (tag == TDatabaseTag::Text)
        WriteTextBody(image, out);
    else
        WriteBinaryBody(image, method, out);
    out.Flush();
}

// The loader must give back exactly the image's blocks, in the same order.
void Verify(const std::string& path, const std::string& target, const TDatabaseImage& image) {
    TIPv4Database database;
    database.LoadFromFile(path);
    const TBlockList& loaded = database.Blocks();
    const auto fail = [&](const std::string& why) {
        throw Exception(Format("The written file %s does not read back: %s", target.c_str(), why.c_str()));
    };
    if (loaded.size() != image.Blocks.size())
        fail(Format("%zu segments written, %zu read", image.Blocks.size(), loaded.size()));
    for (size_t i = 0; i < loaded.size(); ++i) {
        const TIPv4Block& got = loaded[i];
        const TImageBlock& want = image.Blocks[i];
        if (got.StartIP != want.StartIP || got.Count != want.Count || got.Date != want.Date || got.Code != want.Code ||
            got.NIC != want.NIC)
            fail("segment " + IPv4ToStr(want.StartIP) + " differs");
    }
    const TIPv6SegmentVector& loaded6 = database.IPv6().Segments();
    if (loaded6.size() != image.IPv6.size())
        fail(Format("%zu IPv6 segments written, %zu read", image.IPv6.size(), loaded6.size()));
    for (size_t i = 0; i < loaded6.size(); ++i) {
        const TIPv6Segment& got = loaded6[i];
        const TImageIPv6Segment& want = image.IPv6[i];
        if (got.First != want.First || got.PrefixLength != want.PrefixLength || got.Date != want.Date ||
            got.Code != want.Code || got.NIC != want.NIC)
            fail("IPv6 segment " + IPv6ToStr(want.First) + " differs");
    }
}
} // namespace

std::string DatabaseHeader(uint32_t date, TDatabaseTag tag, TBodyMethod method) {
    char header[17];
    std::snprintf(header, sizeof header, "%s10%c0%08u", TagText(tag), "012"[static_cast<int>(method)], date % 100000000u);
    return std::string(header, 16);
}

std::string DatabaseBody(const TDatabaseImage& image, TDatabaseTag tag, TBodyMethod method) {
    std::string body;
    const auto encoder = MakeBodyEncoder(TBodyMethod::Plain, [&](const char* data, size_t count) { body.append(data, count); });
    TChunkWriter out(*encoder, DatabaseHeader(image.Date, tag, method));
    WriteBody(image, tag, method, out);
    return body;
}

uint64_t WriteDatabase(const std::string& path, const TDatabaseImage& image, TDatabaseTag tag, TBodyMethod method,
                       std::string* md5, bool followLinks) {
    if (!IsValidDate(image.Date))
        throw Exception(Format("Invalid database date %u", image.Date));
    TReplacementFile file(path, followLinks);
    const std::string header = DatabaseHeader(image.Date, tag, method);
    file.Write(header.data(), header.size());
    const auto encoder =
        MakeBodyEncoder(method, [&file](const char* data, size_t count) { file.Write(data, count); });
    TChunkWriter out(*encoder, header);
    WriteBody(image, tag, method, out);
    encoder->Finish();
    file.Seal();
    Verify(file.Path(), path, image);
    if (md5)
        *md5 = Md5HexOfFile(file.Path());
    file.Commit();
    return file.Size();
}
