// The database writer against the loader: any image the builder could hand over (segments ascending and
// apart, codes of known countries, registries a text body can name, dates of up to eight digits) is
// written as a text or binary body, stored by any method through the body encoders, and must load back
// to exactly its segments, with the extra countries and registries of a binary body. A plain binary body
// of more than 256 segments must carry the lookup section that an independent reading of its segments
// gives. A binary file, which ends with an integrity section, must not load with any one byte changed.

#include "LoadCheck.h"
#include "ReferenceIntegrity.h"

#include "streams/BodyEncoder.h"
#include "model/CountryTable.h"
#include "format/DatabaseWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

void AppendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i));
}

// The lookup section a plain binary body of these segments (and no IPv6 prefix) must end with before
// its integrity section, read field by field: per chunk of 256 records, its first address and the
// digest of its records, each record encoded here on its own; nothing when one chunk holds them all.
std::string ReferenceLookupSection(const std::vector<TImageBlock>& blocks) {
    if (blocks.size() <= 256)
        return "";
    std::string section("\x89Look\r\n\x1a", 8);
    const size_t chunks = (blocks.size() + 255) / 256;
    AppendLe32(section, 256);
    AppendLe32(section, static_cast<uint32_t>(chunks));
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        std::string records;
        for (size_t i = chunk * 256; i < std::min(blocks.size(), chunk * 256 + 256); ++i) {
            const TImageBlock& b = blocks[i];
            AppendLe32(records, b.StartIP);
            AppendLe32(records, b.Count);
            AppendLe32(records, b.Date);
            records += static_cast<char>(b.Code & 0xFF);
            records += static_cast<char>(b.Code >> 8);
            records += static_cast<char>(b.NIC & 0xFF);
            records += static_cast<char>(b.NIC >> 8);
        }
        AppendLe32(section, blocks[chunk * 256].StartIP);
        AppendLe32(section, ReferenceCrc32c(records));
    }
    AppendLe32(section, 256);
    AppendLe32(section, 0);
    return section;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const TDatabaseTag tag = provider.ConsumeBool() ? TDatabaseTag::Binary : TDatabaseTag::Text;
    const auto method = static_cast<TBodyMethod>(provider.ConsumeIntegralInRange<int>(0, 2));
    const bool binary = tag == TDatabaseTag::Binary;

    TDatabaseImage image;
    image.Date = 20030301;
    std::vector<TCountryCode> codes;
    for (const TCountryRec& country : CountryTable)
        codes.push_back(static_cast<TCountryCode>((static_cast<unsigned char>(country.Code[0]) << 8) |
                                                  static_cast<unsigned char>(country.Code[1])));
    if (binary) {
        image.Centers.push_back({6, provider.ConsumeRandomLengthString(255)});
        const size_t extra = provider.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < extra; ++i) {
            TImageCountry country;
            country.Code = provider.ConsumeIntegral<uint16_t>();
            country.Name = provider.ConsumeRandomLengthString(255);
            country.Capital = provider.ConsumeRandomLengthString(255);
            country.Region = provider.ConsumeRandomLengthString(255);
            country.Currency = provider.ConsumeRandomLengthString(255);
            country.Population = provider.ConsumeFloatingPoint<double>();
            image.Countries.push_back(country);
            codes.push_back(country.Code);
        }
    }

    uint64_t next = provider.ConsumeIntegral<uint32_t>();
    const size_t wanted = provider.ConsumeIntegralInRange<size_t>(0, 300);
    for (size_t i = 0; i < wanted && provider.remaining_bytes() > 0; ++i) {
        TImageBlock block;
        const uint32_t count = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<uint32_t>(1, 65536)
                                                      : provider.ConsumeIntegralInRange<uint32_t>(1, 0xFFFFFFFFu);
        if (next + count > (uint64_t{1} << 32))
            break;
        // A text line cannot name a segment starting at 255.255.255.255: that is the conversion's failure value.
        if (!binary && next == 0xFFFFFFFFu)
            break;
        block.StartIP = static_cast<TIPv4>(next);
        block.Count = count;
        block.Date = provider.ConsumeBool() ? 0 : provider.ConsumeIntegralInRange<uint32_t>(1, 99999999);
        block.Code = codes[provider.ConsumeIntegralInRange<size_t>(0, codes.size() - 1)];
        block.NIC = provider.ConsumeIntegralInRange<TNicCode>(1, binary ? 6 : 5);
        block.Assigned = provider.ConsumeBool();
        image.Blocks.push_back(block);
        next += count + (provider.ConsumeBool() ? 0 : provider.ConsumeIntegral<uint16_t>());
    }

    const std::string body = DatabaseBody(image, tag, method);
    std::string stored;
    const auto encoder = MakeBodyEncoder(method, [&stored](const char* bytes, size_t count) { stored.append(bytes, count); });
    encoder->Write(body.data(), body.size());
    encoder->Finish();
    const std::string header = std::string(binary ? "IPBB" : "IPDB") + "10" + "012"[static_cast<int>(method)] + "0" + "20030301";

    const TLoadOutcome outcome = LoadAndCheck(header + stored);
    FUZZ_CHECK(!outcome.Failure, "a written file does not load: %s", outcome.Failure->c_str());
    FUZZ_CHECK(outcome.Blocks.size() == image.Blocks.size(), "%zu segments written, %zu loaded", image.Blocks.size(),
               outcome.Blocks.size());
    for (size_t i = 0; i < image.Blocks.size(); ++i) {
        const TImageBlock& want = image.Blocks[i];
        const TIPv4Block& got = outcome.Blocks[i];
        FUZZ_CHECK(got.StartIP == want.StartIP && got.Count == want.Count && got.Date == want.Date &&
                       got.Code == want.Code && got.NIC == want.NIC,
                   "segment %zu: wrote %08X+%u %u %04X/%u, loaded %08X+%u %u %04X/%u", i, want.StartIP, want.Count,
                   want.Date, want.Code, want.NIC, got.StartIP, got.Count, got.Date, got.Code, got.NIC);
    }
    FUZZ_CHECK(outcome.Countries == static_cast<int>(CountryTableSize + image.Countries.size()), "%d countries",
               outcome.Countries);
    FUZZ_CHECK(outcome.Centers == static_cast<int>(5 + image.Centers.size()), "%d registries", outcome.Centers);
    // A plain binary body of more than one chunk of segments carries the lookup section as the last
    // part before the integrity section (three parts then, two without it).
    if (binary) {
        const std::string lookup = method == TBodyMethod::Plain ? ReferenceLookupSection(image.Blocks) : "";
        const size_t parts = lookup.empty() ? 2 : 3;
        const size_t integrity = 32 + 12 * parts;
        FUZZ_CHECK(body.size() >= integrity + lookup.size() &&
                       static_cast<unsigned char>(body[body.size() - integrity + 8]) == parts &&
                       body.compare(body.size() - integrity - lookup.size(), lookup.size(), lookup) == 0,
                   "the body does not end with the lookup section of its %zu segments (%zu bytes)",
                   image.Blocks.size(), lookup.size());
    }
    // A binary body ends with an integrity section: no byte of the file can change unnoticed.
    if (binary)
        CheckChangedBytes(header + stored, std::hash<std::string>()(stored), 4);
    return 0;
}
