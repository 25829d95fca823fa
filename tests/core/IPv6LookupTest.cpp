// Lookups straight from a file's IPv6 records answer exactly as the loaded segments and their index do,
// fall back to loading where the records cannot be searched as they stand, and fail as loading fails.

#include "DatabaseFixture.h"
#include "address/AddressText.h"
#include "base/Crc32c.h"
#include "format/IntegritySection.h"
#include "lookup/IPv6Index.h"
#include "lookup/IPv6Lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace fixture;

namespace {

__extension__ typedef unsigned __int128 TWide;

TWide Wide(TIPv6 a) { return (TWide{a.Hi} << 64) | a.Lo; }
TIPv6 Narrow(TWide w) { return {static_cast<uint64_t>(w >> 64), static_cast<uint64_t>(w)}; }

struct TPrefix {
    std::string First;
    int Length;
    const char* Code;
    uint16_t Nic;
};

// A binary body of these prefixes in this order and no blocks, over the built-in countries and
// registries.
std::string Body(const std::vector<TPrefix>& prefixes) {
    TIPv6Section section;
    section.Marker().Count(static_cast<int32_t>(prefixes.size()));
    for (size_t i = 0; i < prefixes.size(); ++i)
        section.Record(prefixes[i].First.c_str(), prefixes[i].Length, 20100101 + static_cast<uint32_t>(i % 28),
                       prefixes[i].Code, prefixes[i].Nic);
    return TBinaryBody().Count(0).Count(0).Count(0).Bytes() + section.Bytes();
}

std::string PlainFile(const std::vector<TPrefix>& prefixes) { return File("IPBB", '0', Body(prefixes)); }

// The same file sealed by an integrity section of three parts, as a writer seals it: the header and
// tables, the (empty) block records, and the IPv6 section.
std::string SealedFile(const std::vector<TPrefix>& prefixes) {
    const std::string bytes = PlainFile(prefixes);
    const size_t first = 16 + 12; // the header, two empty lists and the blocks' count
    const std::vector<TIntegrityPart> parts = {
        {first, Crc32c(bytes.data(), first)},
        {0, 0},
        {bytes.size() - first, Crc32c(bytes.data() + first, bytes.size() - first)},
    };
    return bytes + EncodeIntegritySection(parts, Crc32c(bytes.data(), bytes.size()));
}

// Prefixes in address order with gaps, of every length from /8 to /128, some of them side by side and
// sharing their first 64 bits, from :: to the top when asked.
std::vector<TPrefix> RandomPrefixes(std::mt19937_64& random, bool edges) {
    static const char* const Codes[] = {"US", "DE", "JP", "BR", "ZA", "NL"};
    std::vector<TPrefix> prefixes;
    TWide next = edges ? 0 : (TWide{1} << 120) + random() % 5000;
    const TWide top = ~TWide{0};
    for (int i = 0; i < 4000; ++i) {
        const unsigned shape = random() % 20;
        const int length = shape < 6 ? 20 + random() % 30 : shape < 12 ? 48 + random() % 17
                         : shape < 17 ? 65 + random() % 64 : 8 + random() % 12;
        const TWide size = TWide{1} << (128 - length);
        const TWide start = (next + size - 1) & ~(size - 1);
        if (start < next || top - start < size - 1)
            break;
        prefixes.push_back({IPv6ToStr(Narrow(start)), length, Codes[random() % 6], static_cast<uint16_t>(1 + random() % 5)});
        const TWide last = start + (size - 1);
        if (last == top)
            break;
        // Side by side, a small gap, or a large one.
        const unsigned gap = random() % 4;
        next = last + 1 + (gap == 0 ? 0 : gap == 1 ? random() % 1000 : (TWide{random()} << (random() % 64)));
        if (next <= last)
            break;
    }
    if (edges && !prefixes.empty() && Wide(*StrToIPv6(prefixes.back().First.c_str())) < top - 0xFF)
        prefixes.push_back({"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00", 120, "NL", 3});
    return prefixes;
}

std::vector<TIPv6> Probes(const std::vector<TPrefix>& prefixes, std::mt19937_64& random) {
    std::vector<TIPv6> probes = {Narrow(0), Narrow(1), Narrow(~TWide{0}), Narrow(~TWide{0} - 1), Narrow(TWide{1} << 127)};
    for (const TPrefix& p : prefixes) {
        const TWide first = Wide(*StrToIPv6(p.First.c_str()));
        const TWide last = first | ((TWide{1} << (128 - p.Length)) - 1);
        for (const TWide a : {first, first - 1, last, last + 1, first + (last - first) / 2})
            probes.push_back(Narrow(a));
    }
    for (int i = 0; i < 5000; ++i) {
        probes.push_back({random(), random()});
        probes.push_back({random() & 0xFFFFFFFF00000000ull, 0});
    }
    return probes;
}

// What a row shows of a segment, or "-" for none: every field, and what it is linked to.
std::string Shown(const TIPv6Segment* segment) {
    if (segment == nullptr)
        return "-";
    return IPv6ToStr(segment->First) + "/" + std::to_string(segment->PrefixLength) + " " + CodeText(segment->Code) +
           " " + std::to_string(segment->NIC) + " " + std::to_string(segment->Date) + " " + segment->Country->Name +
           " " + segment->Center->Name;
}

// Every probe through FindMany (in the command line's batches) and Find, against the loaded segments.
void ExpectSameAnswers(TIPv6Lookup& lookup, const TIPv4Database& loaded, const std::vector<TIPv6>& probes) {
    const TIPv6Index index(loaded.IPv6());
    const auto expected = [&](TIPv6 address) {
        const int at = index.Find(address);
        return Shown(at >= 0 ? &loaded.IPv6().GetSegment(at) : nullptr);
    };
    std::vector<const TIPv6Segment*> found(64);
    for (size_t start = 0; start < probes.size(); start += 64) {
        const size_t n = std::min<size_t>(64, probes.size() - start);
        lookup.FindMany(probes.data() + start, found.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(Shown(found[i]), expected(probes[start + i])) << "FindMany " << IPv6ToStr(probes[start + i]);
    }
    for (const TIPv6 address : probes)
        ASSERT_EQ(Shown(lookup.Find(address)), expected(address)) << "Find " << IPv6ToStr(address);
}

TIPv4Database& Deferred(TIPv4Database& database, const std::string& path) {
    database.LoadFromFile(path, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    return database;
}

} // namespace

TEST(IPv6Lookup, RecordsAnswerAsTheLoadedSegments) {
    std::mt19937_64 random(4321);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::vector<TPrefix> prefixes = RandomPrefixes(random, round % 2 == 0);
        for (const std::string& contents : {PlainFile(prefixes), SealedFile(prefixes)}) {
            TTempFile file(contents);
            TIPv4Database loaded, deferred;
            loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
            ASSERT_EQ(loaded.IPv6().SegmentCount(), static_cast<int>(prefixes.size()));
            TIPv6Lookup lookup(Deferred(deferred, file.Path()));
            EXPECT_EQ(deferred.IPv6().SegmentCount(), 0) << "searched in the records, nothing loaded";
            ExpectSameAnswers(lookup, loaded, Probes(prefixes, random));
        }
    }
}

// Fixed edges, each answer written out: prefixes longer than 64 bits side by side within the same first
// 64 bits, a /64 right after them, one that ends at the top of the address space, and a single address.
TEST(IPv6Lookup, EdgesOfSegmentsAnswerAsWritten) {
    const std::vector<TPrefix> prefixes = {{"2001:db8::", 127, "US", 2},     {"2001:db8::2", 128, "DE", 3},
                                           {"2001:db8::4", 126, "JP", 4},    {"2001:db8:0:1::", 64, "BR", 5},
                                           {"2001:db8:0:2::1", 128, "ZA", 1}, {"ff00::", 8, "NL", 3}};
    const std::pair<const char*, const char*> cases[] = {
        {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", "-"}, {"2001:db8::", "US"}, {"2001:db8::1", "US"},
        {"2001:db8::2", "DE"}, {"2001:db8::3", "-"}, {"2001:db8::4", "JP"}, {"2001:db8::7", "JP"},
        {"2001:db8::8", "-"}, {"2001:db8:0:1::", "BR"}, {"2001:db8:0:1:ffff:ffff:ffff:ffff", "BR"},
        {"2001:db8:0:2::", "-"}, {"2001:db8:0:2::1", "ZA"}, {"2001:db8:0:2::2", "-"}, {"feff::", "-"},
        {"ff00::", "NL"}, {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "NL"}, {"::", "-"},
    };
    TTempFile file(PlainFile(prefixes));
    TIPv4Database loaded, deferred;
    loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
    const TIPv6Index index(loaded.IPv6());
    TIPv6Lookup lookup(Deferred(deferred, file.Path()));
    ASSERT_EQ(deferred.IPv6().SegmentCount(), 0) << "searched in the records";
    const auto code = [](const TIPv6Segment* s) { return s == nullptr ? std::string("-") : CodeText(s->Code); };
    for (const auto& [text, expected] : cases) {
        const TIPv6 address = *StrToIPv6(text);
        const int at = index.Find(address);
        EXPECT_EQ(code(at >= 0 ? &loaded.IPv6().GetSegment(at) : nullptr), expected) << "index " << text;
        EXPECT_EQ(code(lookup.Find(address)), expected) << "records " << text;
        const TIPv6Segment* found = nullptr;
        lookup.FindMany(&address, &found, 1);
        EXPECT_EQ(code(found), expected) << "records, batch " << text;
    }
}

// Records out of order are sorted by a load, overlapping ones are left to its bisection: both are loaded,
// and answer as before.
TEST(IPv6Lookup, RecordsOutOfOrderOrOverlappingAreLoaded) {
    std::mt19937_64 random(99);
    std::vector<TPrefix> shuffled = RandomPrefixes(random, false);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<TPrefix> overlapping = RandomPrefixes(random, false);
    const TPrefix inside{overlapping.at(2).First, 128, "NL", 3};
    overlapping.insert(overlapping.begin() + 3, inside);
    std::vector<TPrefix> repeated = RandomPrefixes(random, false);
    const TPrefix again = repeated.at(4);
    repeated.insert(repeated.begin() + 5, again);
    for (const auto* prefixes : {&shuffled, &overlapping, &repeated}) {
        for (const std::string& contents : {PlainFile(*prefixes), SealedFile(*prefixes)}) {
            TTempFile file(contents);
            TIPv4Database loaded, deferred;
            loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
            TIPv6Lookup lookup(Deferred(deferred, file.Path()));
            EXPECT_EQ(deferred.IPv6().SegmentCount(), static_cast<int>(prefixes->size()));
            ExpectSameAnswers(lookup, loaded, Probes(*prefixes, random));
        }
    }
}

// Whatever stops a load of the section stops the lookups with the same message: unknown codes (the
// first in address order), a damaged record, a section cut short, a byte that does not match the
// integrity section.
TEST(IPv6Lookup, FailsAsLoadingTheSectionFails) {
    const std::vector<TPrefix> good = {{"2001:db8::", 32, "US", 2}, {"2a00::", 16, "DE", 3}};
    const std::string goodBody = Body(good);
    const size_t records = goodBody.size() - 2 * 25; // the first IPv6 record
    std::string hostBits = PlainFile(good);
    hostBits[16 + records + 15] = 1; // 2001:db8::1/32
    std::string longPrefix = PlainFile(good);
    longPrefix[16 + records + 25 + 16] = static_cast<char>(129);
    std::string cut = PlainFile(good);
    cut.resize(cut.size() - 1);
    std::string counted = PlainFile(good);
    counted[16 + records - 4] = 3; // one record more than the file holds
    std::string flipped = SealedFile(good);
    flipped[16 + records + 18] ^= 0x10; // the date: a record that reads well, but damaged
    std::string flippedCode = SealedFile(good);
    flippedCode[16 + records + 21] ^= 0x01; // the code, US to UT
    const struct {
        std::string Contents;
        std::string Message; // PATH for the file's path
    } cases[] = {
        {PlainFile({{"2001:db8::", 32, "US", 2}, {"2a00::", 16, "QQ", 2}}), "Unknown country code: QQ"},
        {PlainFile({{"2001:db8::", 32, "US", 2}, {"2a00::", 16, "DE", 9}}), "Unknown NIC code: 9"},
        {PlainFile({{"2a00::", 16, "XX", 2}, {"2001:db8::", 32, "ZZ", 2}}), "Unknown country code: ZZ"},
        {hostBits, NotValid("PATH")},
        {longPrefix, NotValid("PATH")},
        {cut, NotValid("PATH")},
        {counted, NotValid("PATH")},
        {flipped, NotValid("PATH")},
        {flippedCode, NotValid("PATH")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        TTempFile file(c.Contents);
        TIPv4Database loading, looking;
        try {
            Deferred(loading, file.Path()).LoadDeferredIPv6();
            ADD_FAILURE() << "loading raised nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(testsupport::WithoutPath(e.Message(), file.Path()), c.Message);
        }
        try {
            TIPv6Lookup lookup(Deferred(looking, file.Path()));
            ADD_FAILURE() << "the lookup raised nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(testsupport::WithoutPath(e.Message(), file.Path()), c.Message);
        }
    }
}

// A batch's segments and a single answer live in places of their own: a host name's answer in the
// middle of a batch leaves the batch's rows alone.
TEST(IPv6Lookup, ASingleAnswerAndABatchDoNotOverwriteEachOther) {
    TTempFile file(PlainFile({{"2001:db8::", 32, "US", 2}, {"2a00::", 16, "DE", 3}}));
    TIPv4Database database;
    TIPv6Lookup lookup(Deferred(database, file.Path()));
    ASSERT_EQ(database.IPv6().SegmentCount(), 0);
    const TIPv6 batch[] = {*StrToIPv6("2a00::1"), *StrToIPv6("2001:db8::1")};
    const TIPv6Segment* found[2];
    lookup.FindMany(batch, found, 2);
    const TIPv6Segment* single = lookup.Find(*StrToIPv6("2001:db8::5"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(CodeText(found[0]->Code), "DE");
    const TIPv6 other[] = {*StrToIPv6("2a00::2")};
    lookup.FindMany(other, found, 1);
    EXPECT_EQ(CodeText(single->Code), "US");
    EXPECT_EQ(IPv6ToStr(single->First), "2001:db8::");
}
