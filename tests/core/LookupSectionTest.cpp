// The lookup section: the writer adds it to a plain binary body of more than one chunk of records; an
// answer through it equals the loaded model's; any check it fails leaves the answer to what a file
// without it gets (the whole section as stored, then the load with its messages); and every loader
// reads a file with it as it reads the same file without it.

#include "DatabaseFixture.h"
#include "IPv6Literal.h"
#include "address/AddressText.h"
#include "base/Crc32c.h"
#include "base/Exception.h"
#include "format/BinaryBody.h"
#include "format/DatabaseWriter.h"
#include "format/IPv6Section.h"
#include "format/IntegritySection.h"
#include "format/LookupSection.h"
#include "lookup/BlockIndex.h"
#include "lookup/LookupEngine.h"
#include "lookup/StoredLookup.h"
#include "model/Registries.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using ipv6_test::A;
using testsupport::ReadFile;
using testsupport::TTempFile;
using testsupport::TTempFolder;

// A namespace of its own: the unity build compiles this file with others.
namespace lookup_section_test {

constexpr TCountryCode CodeOf(const char* code) {
    return static_cast<TCountryCode>((static_cast<unsigned char>(code[0]) << 8) | static_cast<unsigned char>(code[1]));
}

// count4 IPv4 segments and count6 IPv6 prefixes, ascending with gaps, over built-in countries and
// registries; the same for the same seed.
TDatabaseImage ChunkedImage(size_t count4, size_t count6, unsigned seed = 29) {
    std::mt19937 random(seed);
    static const char* const Codes[] = {"US", "DE", "JP", "BR", "ZA", "NL", "AU"};
    TDatabaseImage image;
    image.Date = 20140630;
    uint64_t next = 1 + random() % 1000;
    for (size_t i = 0; i < count4; ++i) {
        const uint32_t count = 1 + random() % 600000;
        image.Blocks.push_back({static_cast<TIPv4>(next), count, 20100101 + static_cast<uint32_t>(random() % 28),
                                CodeOf(Codes[random() % 7]), static_cast<TNicCode>(NicIana + random() % 5),
                                random() % 2 == 0});
        next += count + (random() % 3 == 0 ? 0 : random() % 400000);
    }
    // Prefixes of length 32 to 48 below 2000::/3 and above it, one after another.
    uint64_t hi = uint64_t{0x2001} << 48;
    for (size_t i = 0; i < count6; ++i) {
        const int length = 32 + static_cast<int>(random() % 17);
        const uint64_t size = uint64_t{1} << (64 - length);
        hi = (hi + size - 1) / size * size; // aligned to the prefix
        image.IPv6.push_back({TIPv6{hi, 0}, static_cast<uint8_t>(length), 20120005, CodeOf(Codes[random() % 7]),
                              static_cast<TNicCode>(NicIana + random() % 5), true});
        hi += size * (1 + random() % 3);
    }
    return image;
}

std::string Written(const TDatabaseImage& image, TBodyMethod method = TBodyMethod::Plain) {
    TTempFolder folder;
    WriteDatabase(folder.Path("country.ip4"), image, TDatabaseTag::Binary, method);
    return ReadFile(folder.Path("country.ip4"));
}

TIntegritySection SectionOf(const std::string& contents) {
    const auto section = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    if (!section)
        throw std::runtime_error("no integrity section");
    return *section;
}

// Where each part of a written file begins.
std::vector<size_t> PartStarts(const TIntegritySection& section) {
    std::vector<size_t> starts;
    size_t offset = 0;
    for (const TIntegrityPart& part : section.Parts()) {
        starts.push_back(offset);
        offset += static_cast<size_t>(part.Length);
    }
    return starts;
}

// The bytes before the integrity section, sealed anew: one part per given start, to the end.
std::string Sealed(const std::string& bytes, const std::vector<size_t>& starts) {
    std::vector<TIntegrityPart> parts;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        parts.push_back({end - starts[i], Crc32c(bytes.data() + starts[i], end - starts[i])});
    }
    return bytes + EncodeIntegritySection(parts, Crc32c(bytes.data(), bytes.size()));
}

// The file as a writer without the lookup section writes it: the same bytes up to it, and an integrity
// section of the parts before it.
std::string WithoutLookupSection(const std::string& contents) {
    const TIntegritySection section = SectionOf(contents);
    const std::vector<TIntegrityPart> parts(section.Parts().begin(), section.Parts().end() - 1);
    const std::string bytes = contents.substr(0, PartStarts(section).back());
    return bytes + EncodeIntegritySection(parts, Crc32c(bytes.data(), bytes.size()));
}

void OpenBothDeferred(TIPv4Database& database, const std::string& path) {
    database.LoadFromFile(path, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
}

std::string Shown(const TIPv4Block* block) {
    if (block == nullptr)
        return "-";
    return IPv4ToStr(block->StartIP) + "+" + std::to_string(block->Count) + " " + CodeText(*block) + " " +
           std::to_string(block->Date) + " " + block->Country->Name + " " + block->Center->Name;
}
std::string Shown(const TIPv6Segment* segment) {
    if (segment == nullptr)
        return "-";
    return IPv6ToStr(segment->First) + "/" + std::to_string(segment->PrefixLength) + " " + CodeText(segment->Code) +
           " " + std::to_string(segment->Date) + " " + segment->Country->Name + " " + segment->Center->Name;
}

// What the lookup engine answers for the addresses, one line each, or the message it fails with.
std::string EngineAnswers(const std::string& path, const std::vector<TIPAddress>& addresses) {
    TIPv4Database database;
    std::string out;
    try {
        OpenBothDeferred(database, path);
        TLookupEngine engine(database);
        for (const TIPAddress& address : addresses) {
            TLocateRow row;
            engine.Locate(address, row);
            out += address.IsIPv6 ? Shown(row.Segment) : Shown(row.Block);
            out += '\n';
        }
    } catch (const std::exception& e) {
        out += std::string("error: ") + e.what();
    }
    return out;
}

// Addresses in and around the records of chunk `chunk` of each family (and some of the first), fewer
// than a batch of each so that the engine answers them from the file as stored.
std::vector<TIPAddress> ProbesOf(const TDatabaseImage& image, size_t chunk) {
    std::vector<TIPAddress> probes;
    for (size_t i = chunk * LookupChunkRecords; i < std::min(image.Blocks.size(), (chunk + 1) * LookupChunkRecords);
         i += 13) {
        const TImageBlock& b = image.Blocks[i];
        for (const TIPv4 a : {b.StartIP, b.StartIP - 1, b.StartIP + b.Count - 1, b.StartIP + b.Count})
            probes.push_back(TIPAddress::FromIPv4(a));
    }
    probes.resize(std::min<size_t>(probes.size(), 50));
    probes.push_back(TIPAddress::FromIPv4(image.Blocks.front().StartIP));
    const size_t first6 = probes.size();
    for (size_t i = chunk * LookupChunkRecords; i < std::min(image.IPv6.size(), (chunk + 1) * LookupChunkRecords);
         i += 13) {
        const TImageIPv6Segment& s = image.IPv6[i];
        for (const TIPv6 a : {s.First, PreviousIPv6(s.First), PrefixLast(s.First, s.PrefixLength),
                              NextIPv6(PrefixLast(s.First, s.PrefixLength))})
            probes.push_back(TIPAddress::FromIPv6(a));
    }
    probes.resize(std::min<size_t>(probes.size(), first6 + 50));
    probes.push_back(TIPAddress::FromIPv6(image.IPv6.front().First));
    return probes;
}

} // namespace lookup_section_test

using namespace lookup_section_test;

TEST(LookupSection, IsWrittenForAPlainBodyOfMoreThanOneChunk) {
    const TDatabaseImage image = ChunkedImage(1000, 600);
    const std::string contents = Written(image);
    const TIntegritySection section = SectionOf(contents);
    ASSERT_EQ(section.Parts().size(), 4u);
    const std::vector<size_t> starts = PartStarts(section);
    const std::string lookup = contents.substr(starts[3], static_cast<size_t>(section.Parts()[3].Length));
    EXPECT_EQ(lookup.substr(0, 8), std::string("\x89Look\r\n\x1a", 8));
    // The tables of the records as the body holds them, and nothing else.
    const std::string blocks = contents.substr(starts[1], static_cast<size_t>(section.Parts()[1].Length));
    const std::string ipv6 = contents.substr(starts[2] + 12, static_cast<size_t>(section.Parts()[2].Length) - 12);
    EXPECT_EQ(lookup, EncodeLookupSection(reinterpret_cast<const unsigned char*>(blocks.data()), 1000,
                                          reinterpret_cast<const unsigned char*>(ipv6.data()), 600));
    EXPECT_EQ(lookup.size(), 8u + 8 + 4 * 8 + 8 + 3 * 20);
    const auto tables = DecodeLookupSection(lookup, 1000, 600);
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->IPv4.Chunks(), 4u);
    ASSERT_EQ(tables->IPv6.Chunks(), 3u);
    for (uint32_t chunk = 0; chunk < 4; ++chunk) {
        EXPECT_EQ(tables->IPv4.Key(chunk), image.Blocks[chunk * 256].StartIP);
        const size_t count = std::min<size_t>(256, 1000 - chunk * 256) * BlockRecordSize;
        EXPECT_EQ(tables->IPv4.Crc(chunk), Crc32c(blocks.data() + chunk * 256 * BlockRecordSize, count));
    }
    for (uint32_t chunk = 0; chunk < 3; ++chunk)
        EXPECT_EQ(tables->IPv6.Key(chunk), image.IPv6[chunk * 256].First);
    // Other counts of records are not this section's.
    EXPECT_FALSE(DecodeLookupSection(lookup, 1000, 500));
    EXPECT_FALSE(DecodeLookupSection(lookup, 1025, 600));
    EXPECT_FALSE(DecodeLookupSection(lookup + "x", 1000, 600));

    // No section in a compressed body, nor where one chunk holds every record: the files are as before.
    EXPECT_EQ(SectionOf(DatabaseHeader(image.Date, TDatabaseTag::Binary, TBodyMethod::ZLib) +
                        DatabaseBody(image, TDatabaseTag::Binary, TBodyMethod::ZLib))
                  .Parts()
                  .size(),
              3u);
    EXPECT_EQ(SectionOf(Written(ChunkedImage(256, 256))).Parts().size(), 3u);
    // A family of one chunk beside one of more: the section has both tables; without IPv6 it follows the
    // segment records.
    EXPECT_EQ(SectionOf(Written(ChunkedImage(100, 300))).Parts().size(), 4u);
    const std::string ipv4Only = Written(ChunkedImage(300, 0));
    const TIntegritySection onlySection = SectionOf(ipv4Only);
    ASSERT_EQ(onlySection.Parts().size(), 3u);
    EXPECT_EQ(ipv4Only.substr(PartStarts(onlySection)[2], 8), std::string("\x89Look\r\n\x1a", 8));
}

// The loader reads a file with the section exactly as the same file without it, whether it reads all at
// once or deferred; a reader of three sections sees the same segments.
TEST(LookupSection, LoadsAsTheFileWithoutIt) {
    for (const auto& [count4, count6] : {std::pair<size_t, size_t>{1000, 600}, {300, 0}, {10, 400}}) {
        const std::string contents = Written(ChunkedImage(count4, count6));
        TTempFile with(contents), without(WithoutLookupSection(contents));
        TIPv4Database a, b, lazy;
        a.LoadFromFile(with.Path());
        b.LoadFromFile(without.Path());
        OpenBothDeferred(lazy, with.Path());
        lazy.LoadDeferredIPv4();
        lazy.LoadDeferredIPv6();
        ASSERT_EQ(a.BlockCount(), static_cast<int>(count4));
        ASSERT_EQ(b.BlockCount(), a.BlockCount());
        ASSERT_EQ(lazy.BlockCount(), a.BlockCount());
        for (int i = 0; i < a.BlockCount(); ++i) {
            ASSERT_EQ(Shown(&a.GetBlock(i)), Shown(&b.GetBlock(i))) << i;
            ASSERT_EQ(Shown(&lazy.GetBlock(i)), Shown(&b.GetBlock(i))) << i;
        }
        ASSERT_EQ(a.IPv6().SegmentCount(), static_cast<int>(count6));
        ASSERT_EQ(b.IPv6().SegmentCount(), a.IPv6().SegmentCount());
        ASSERT_EQ(lazy.IPv6().SegmentCount(), a.IPv6().SegmentCount());
        for (int i = 0; i < a.IPv6().SegmentCount(); ++i) {
            ASSERT_EQ(Shown(&a.IPv6().GetSegment(i)), Shown(&b.IPv6().GetSegment(i))) << i;
            ASSERT_EQ(Shown(&lazy.IPv6().GetSegment(i)), Shown(&b.IPv6().GetSegment(i))) << i;
        }
    }
}

TEST(LookupSection, AnswersAsTheLoadedSegmentsOfBothFamilies) {
    const TDatabaseImage image = ChunkedImage(3000, 2000, 7);
    TTempFile file(Written(image));
    TIPv4Database loaded;
    loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
    const TBlockIndex index(loaded);
    std::mt19937 random(11);
    std::vector<TIPv4> probes = {0, 1, 0xFFFFFFFFu};
    for (const TImageBlock& b : image.Blocks)
        for (const TIPv4 a : {b.StartIP, b.StartIP - 1, b.StartIP + b.Count - 1, b.StartIP + b.Count})
            probes.push_back(a);
    for (int i = 0; i < 3000; ++i)
        probes.push_back(static_cast<TIPv4>(random()));
    std::vector<TIPv6> probes6 = {A("::"), A("::1"), IPv6Highest};
    for (const TImageIPv6Segment& s : image.IPv6) {
        const TIPv6 last = PrefixLast(s.First, s.PrefixLength);
        for (const TIPv6 a : {s.First, PreviousIPv6(s.First), last, NextIPv6(last)})
            probes6.push_back(a);
    }
    for (int i = 0; i < 3000; ++i)
        probes6.push_back({(uint64_t{0x2001} << 48) | (uint64_t{random()} << 16), uint64_t{random()}});

    // A run asks a few dozen addresses: a fresh lookup for every 40.
    for (size_t from = 0; from < probes.size(); from += 40) {
        TIPv4Database deferred;
        OpenBothDeferred(deferred, file.Path());
        TStoredLookup stored(deferred);
        ASSERT_TRUE(stored.HasIPv4());
        for (size_t i = from; i < std::min(probes.size(), from + 40); ++i) {
            const int at = index.Find(probes[i]);
            const std::string expected = Shown(at >= 0 ? &loaded.GetBlock(at) : nullptr);
            const TIPv4Block* single = nullptr;
            ASSERT_TRUE(stored.Find(probes[i], single));
            ASSERT_EQ(Shown(single), expected) << IPv4ToStr(probes[i]);
            const TIPv4Block* found = nullptr;
            ASSERT_TRUE(stored.FindMany(&probes[i], &found, 1));
            ASSERT_EQ(Shown(found), expected) << IPv4ToStr(probes[i]);
        }
        EXPECT_TRUE(stored.ThroughChunks4());
        EXPECT_EQ(deferred.BlockCount(), 0) << "nothing loaded";
    }
    for (size_t from = 0; from < probes6.size(); from += 40) {
        TIPv4Database deferred;
        OpenBothDeferred(deferred, file.Path());
        TStoredLookup stored(deferred);
        ASSERT_TRUE(stored.HasIPv6());
        const size_t to = std::min(probes6.size(), from + 40);
        std::vector<const TIPv6Segment*> found(to - from);
        ASSERT_TRUE(stored.FindMany(&probes6[from], found.data(), to - from));
        for (size_t i = from; i < to; ++i) {
            const int at = loaded.IPv6().FindSegment(probes6[i]);
            const std::string expected = Shown(at >= 0 ? &loaded.IPv6().GetSegment(at) : nullptr);
            ASSERT_EQ(Shown(found[i - from]), expected) << IPv6ToStr(probes6[i]);
            const TIPv6Segment* single = nullptr;
            ASSERT_TRUE(stored.Find(probes6[i], single));
            ASSERT_EQ(Shown(single), expected) << IPv6ToStr(probes6[i]);
        }
        EXPECT_TRUE(stored.ThroughChunks6());
        EXPECT_EQ(deferred.IPv6().SegmentCount(), 0) << "nothing loaded";
    }
}

// Addresses in more chunks than a run of a few reads are answered from the whole section instead.
TEST(LookupSection, ManyChunksAreTheWholeSectionsWork) {
    TDatabaseImage image;
    image.Date = 20140630;
    for (uint32_t i = 0; i < 40000; ++i)
        image.Blocks.push_back({0x01000000u + 512 * i, 256, 20100101, CodeOf(i % 2 ? "DE" : "JP"), NicRipe, false});
    TTempFile file(Written(image));
    std::vector<TIPv4> probes;
    for (uint32_t i = 0; i < 40000; i += 150)
        probes.push_back(0x01000000u + 512 * i + (i % 3 == 0 ? 300 : 7));
    TIPv4Database deferred;
    OpenBothDeferred(deferred, file.Path());
    TStoredLookup stored(deferred);
    ASSERT_TRUE(stored.HasIPv4());
    std::vector<const TIPv4Block*> found(probes.size());
    ASSERT_TRUE(stored.FindMany(probes.data(), found.data(), probes.size()));
    EXPECT_FALSE(stored.ThroughChunks4());
    for (size_t i = 0; i < probes.size(); ++i) {
        const uint32_t block = (probes[i] - 0x01000000u) / 512;
        const bool inside = (probes[i] - 0x01000000u) % 512 < 256;
        ASSERT_EQ(found[i] != nullptr, inside) << IPv4ToStr(probes[i]);
        if (inside) {
            EXPECT_EQ(found[i]->StartIP, 0x01000000u + 512 * block);
        }
    }
}

// A check that fails sends the answer where a file without the section sends it: the family's whole
// section as stored, then the load, which tells what is wrong with the old message. Each case changes
// the written file; "sealed" cases then write the integrity section anew over the changed bytes, so that
// only the lookup section's own checks can find the change.
TEST(LookupSection, AFailedCheckAnswersAsAFileWithoutIt) {
    const TDatabaseImage image = ChunkedImage(1000, 700, 5);
    const std::string contents = Written(image);
    const TIntegritySection section = SectionOf(contents);
    const std::vector<size_t> starts = PartStarts(section);
    const size_t records4 = starts[1], records6 = starts[2] + 12, lookup = starts[3];
    const size_t chunk4 = records4 + 256 * BlockRecordSize;  // chunk 1 of the segment records
    const size_t chunk6 = records6 + 256 * IPv6RecordSize;   // chunk 1 of the IPv6 records
    const size_t table4 = lookup + 8 + 8 + 8;                // chunk 1's entry of the IPv4 table
    const size_t table6 = lookup + 8 + 8 + 4 * 8 + 8 + 20;   // chunk 1's entry of the IPv6 table
    const auto flip = [](size_t at, unsigned char mask = 1) {
        return [at, mask](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ mask); };
    };
    const auto swap = [](size_t a, size_t b, size_t length) {
        return [=](std::string& bytes) {
            const std::string first = bytes.substr(a, length);
            bytes.replace(a, length, bytes.substr(b, length));
            bytes.replace(b, length, first);
        };
    };
    // Moves the IPv4 key at `at` by delta addresses.
    const auto moveKey = [](size_t at, int64_t delta) {
        return [=](std::string& bytes) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
            const uint32_t key = static_cast<uint32_t>(Little32(p) + delta);
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<size_t>(i)] = static_cast<char>(key >> (8 * i));
        };
    };
    const struct {
        const char* Name;
        std::function<void(std::string&)> Change;
        bool Sealed;
        bool Chunked4, Chunked6; // whether the answers still come through the chunks
    } cases[] = {
        {"unchanged", [](std::string&) {}, false, true, true},
        {"a segment record of the chunk read", flip(chunk4 + 16 * 7 + 12), false, false, true},
        {"a segment record's start, sealed", flip(chunk4 + 16 * 9 + 1), true, false, true},
        {"the chunk's first segment, sealed", flip(chunk4 + 2), true, false, true},
        {"segment records out of order, sealed", swap(chunk4 + 16 * 3, chunk4 + 16 * 4, 16), true, false, true},
        {"an IPv6 record of the chunk read", flip(chunk6 + 25 * 5 + 3), false, true, false},
        {"an IPv6 record's length, sealed", flip(chunk6 + 25 * 5 + 16, 0x80), true, true, false},
        {"an IPv6 record's code, sealed", flip(chunk6 + 25 * 8 + 21), true, true, false},
        {"an IPv4 key", flip(table4 + 1), false, false, false},
        {"an IPv4 key, sealed", flip(table4 + 1), true, false, true},
        {"an IPv4 key raised, sealed", moveKey(table4, 300), true, false, true},
        {"an IPv4 key lowered, sealed", moveKey(table4, -300), true, false, true},
        {"an IPv4 chunk's digest, sealed", flip(table4 + 4), true, false, true},
        {"IPv4 keys out of order, sealed", swap(table4, table4 + 8, 4), true, false, false},
        {"an IPv6 key, sealed", flip(table6 + 15), true, true, false},
        {"an IPv6 chunk's digest", flip(table6 + 16), false, false, false},
        {"IPv6 keys out of order, sealed", swap(table6, table6 + 20, 16), true, false, false},
        {"the section's marker, sealed", flip(lookup + 2), true, false, false},
        {"the records per chunk, sealed", flip(lookup + 9), true, false, false},
    };
    const std::vector<TIPAddress> probes = ProbesOf(image, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The changed file, and the same change to the file as a writer without the section writes it.
        std::string changed = contents.substr(0, static_cast<size_t>(section.Start()));
        std::string reference = WithoutLookupSection(contents);
        c.Change(changed);
        const bool inLookup = changed.substr(0, lookup) == contents.substr(0, lookup);
        if (!inLookup)
            c.Change(reference);
        if (c.Sealed) {
            changed = Sealed(changed, starts);
            reference = Sealed(reference.substr(0, lookup), {starts[0], starts[1], starts[2]});
        } else {
            changed += contents.substr(static_cast<size_t>(section.Start()));
        }
        TTempFile file(changed);
        {
            TIPv4Database database;
            OpenBothDeferred(database, file.Path());
            TStoredLookup stored(database);
            if (stored.HasIPv4()) {
                std::vector<TIPv4> addresses;
                for (const TIPAddress& a : probes)
                    if (!a.IsIPv6)
                        addresses.push_back(a.V4);
                std::vector<const TIPv4Block*> found(addresses.size());
                stored.FindMany(addresses.data(), found.data(), addresses.size());
            }
            EXPECT_EQ(stored.ThroughChunks4(), c.Chunked4);
            if (stored.HasIPv6()) {
                std::vector<TIPv6> addresses;
                for (const TIPAddress& a : probes)
                    if (a.IsIPv6)
                        addresses.push_back(a.V6);
                std::vector<const TIPv6Segment*> found(addresses.size());
                stored.FindMany(addresses.data(), found.data(), addresses.size());
            }
            EXPECT_EQ(stored.ThroughChunks6(), c.Chunked6);
        }
        const std::string got = EngineAnswers(file.Path(), probes);
        TTempFile old(reference);
        std::string want = EngineAnswers(old.Path(), probes);
        if (const size_t at = want.find(old.Path()); at != std::string::npos)
            want.replace(at, old.Path().size(), file.Path());
        EXPECT_EQ(got, want);
        if (std::string(c.Name) == "unchanged") {
            EXPECT_EQ(got.find("error"), std::string::npos) << got;
        }
    }
}
