// Lookups straight from a file's block records answer exactly as the loaded blocks and their index do,
// fall back to loading where the records cannot be searched as they stand, and fail as loading fails.

#include "DatabaseFixture.h"
#include "address/AddressText.h"
#include "lookup/BlockIndex.h"
#include "lookup/IPv4Lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace fixture;

namespace {

struct TSegment {
    uint32_t Start, Count;
    const char* Code;
    uint16_t Nic;
};

// A plain binary file of these segments in this order, over the built-in countries and registries.
std::string PlainFile(const std::vector<TSegment>& segments) {
    TBinaryBody body;
    body.Count(0).Count(0).Count(static_cast<int32_t>(segments.size()));
    for (const TSegment& s : segments)
        body.Block(s.Start, s.Count, 20100101 + s.Start % 28, s.Code, s.Nic);
    return File("IPBB", '0', body.Bytes());
}

// Segments in address order with gaps, of one address to many buckets, from 0.0.0.0 to the top when
// asked.
std::vector<TSegment> RandomSegments(std::mt19937& random, bool edges) {
    static const char* const Codes[] = {"US", "DE", "JP", "BR", "ZA", "NL"};
    std::vector<TSegment> segments;
    uint64_t next = edges ? 0 : 1 + random() % 5000;
    while (next < 0x100000000ull) {
        const unsigned shape = random() % 50;
        uint64_t count = shape < 30 ? 1 + random() % 300 : shape < 49 ? 1 + random() % 200000 : 1 + random() % 50000000;
        count = std::min<uint64_t>(count, 0x100000000ull - next);
        segments.push_back({static_cast<uint32_t>(next), static_cast<uint32_t>(count), Codes[random() % 6],
                            static_cast<uint16_t>(1 + random() % 5)});
        next += count + (random() % 3 == 0 ? 0 : random() % 3000000);
    }
    if (!edges && segments.back().Start + uint64_t{segments.back().Count} == 0x100000000ull)
        segments.pop_back();
    return segments;
}

std::vector<TIPv4> Probes(const std::vector<TSegment>& segments, std::mt19937& random) {
    std::vector<TIPv4> probes = {0, 1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
    for (const TSegment& s : segments)
        for (const TIPv4 a : {s.Start, s.Start - 1, s.Start + s.Count - 1, s.Start + s.Count})
            probes.push_back(a);
    for (int i = 0; i < 5000; ++i) {
        probes.push_back(static_cast<TIPv4>(random()));
        probes.push_back(static_cast<TIPv4>(random()) & 0xFFFF0000u);
    }
    return probes;
}

// What a row shows of a block, or "-" for none.
std::string Shown(const TIPv4Block* block) {
    if (block == nullptr)
        return "-";
    return IPv4ToStr(block->StartIP) + "+" + std::to_string(block->Count) + " " + CodeText(*block) + " " +
           std::to_string(block->Date) + " " + block->Country->Name + " " + block->Center->Name;
}

// Every probe through FindMany (in the command line's batches) and Find, against the loaded blocks.
void ExpectSameAnswers(TIPv4Lookup& lookup, const TIPv4Database& loaded, const std::vector<TIPv4>& probes) {
    const TBlockIndex index(loaded);
    const auto expected = [&](TIPv4 address) {
        const int at = index.Find(address);
        return Shown(at >= 0 ? &loaded.GetBlock(at) : nullptr);
    };
    std::vector<const TIPv4Block*> found(64);
    for (size_t start = 0; start < probes.size(); start += 64) {
        const size_t n = std::min<size_t>(64, probes.size() - start);
        lookup.FindMany(probes.data() + start, found.data(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(Shown(found[i]), expected(probes[start + i])) << "FindMany " << IPv4ToStr(probes[start + i]);
    }
    for (const TIPv4 address : probes)
        ASSERT_EQ(Shown(lookup.Find(address)), expected(address)) << "Find " << IPv4ToStr(address);
}

TIPv4Database& Deferred(TIPv4Database& database, const std::string& path) {
    database.LoadFromFile(path, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    return database;
}

} // namespace

TEST(IPv4Lookup, RecordsAnswerAsTheLoadedBlocks) {
    std::mt19937 random(1234);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::vector<TSegment> segments = RandomSegments(random, round % 2 == 0);
        TTempFile file(PlainFile(segments));
        TIPv4Database loaded, deferred;
        loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
        TIPv4Lookup lookup(Deferred(deferred, file.Path()));
        EXPECT_EQ(deferred.BlockCount(), 0) << "searched in the records, nothing loaded";
        ExpectSameAnswers(lookup, loaded, Probes(segments, random));
    }
}

// Fixed edges, each answer written out: a segment's first and last address and the ones beside them,
// a segment of one address right after another, one across a bucket's edge, one up to 255.255.255.255.
TEST(IPv4Lookup, EdgesOfSegmentsAnswerAsWritten) {
    const std::vector<TSegment> segments = {{0x03000000, 256, "US", 2},
                                            {0x03000100, 1, "DE", 3},
                                            {0x0300FFFF, 2, "JP", 4},
                                            {0xFFFFFF00, 256, "NL", 3}};
    const std::pair<TIPv4, const char*> cases[] = {
        {0x02FFFFFF, "-"},  {0x03000000, "US"}, {0x030000FF, "US"}, {0x03000100, "DE"},
        {0x03000101, "-"},  {0x0300FFFE, "-"},  {0x0300FFFF, "JP"}, {0x03010000, "JP"},
        {0x03010001, "-"},  {0xFFFFFEFF, "-"},  {0xFFFFFF00, "NL"}, {0xFFFFFFFF, "NL"},
    };
    TTempFile file(PlainFile(segments));
    TIPv4Database loaded, deferred;
    loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
    const TBlockIndex index(loaded);
    TIPv4Lookup lookup(Deferred(deferred, file.Path()));
    ASSERT_EQ(deferred.BlockCount(), 0) << "searched in the records";
    const auto code = [](const TIPv4Block* block) { return block == nullptr ? std::string("-") : CodeText(*block); };
    for (const auto& [address, expected] : cases) {
        const int at = index.Find(address);
        EXPECT_EQ(code(at >= 0 ? &loaded.GetBlock(at) : nullptr), expected) << "index " << IPv4ToStr(address);
        EXPECT_EQ(code(lookup.Find(address)), expected) << "records " << IPv4ToStr(address);
        const TIPv4Block* found = nullptr;
        lookup.FindMany(&address, &found, 1);
        EXPECT_EQ(code(found), expected) << "records, batch " << IPv4ToStr(address);
    }
}

// Records out of order are sorted by a load, overlapping ones are left to its bisection: both are loaded.
TEST(IPv4Lookup, RecordsOutOfOrderOrOverlappingAreLoaded) {
    std::mt19937 random(99);
    std::vector<TSegment> shuffled = RandomSegments(random, false);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<TSegment> overlapping = RandomSegments(random, false);
    overlapping.insert(overlapping.begin() + 3, {overlapping[2].Start + overlapping[2].Count - 1, 500, "NL", 3});
    for (const auto* segments : {&shuffled, &overlapping}) {
        TTempFile file(PlainFile(*segments));
        TIPv4Database loaded, deferred;
        loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
        TIPv4Lookup lookup(Deferred(deferred, file.Path()));
        EXPECT_EQ(deferred.BlockCount(), static_cast<int>(segments->size()));
        ExpectSameAnswers(lookup, loaded, Probes(*segments, random));
    }
}

TEST(IPv4Lookup, FailsAsLoadingTheBlocksFails) {
    const struct {
        std::vector<TSegment> Segments;
        std::string Message;
    } cases[] = {
        {{{0x03000000, 256, "US", 2}, {0x04000000, 256, "QQ", 2}}, "Unknown country code: QQ"},
        {{{0x03000000, 256, "US", 2}, {0x04000000, 256, "DE", 9}}, "Unknown NIC code: 9"},
        // Out of order: the first unknown code in address order, as a load sorts before it links.
        {{{0x05000000, 256, "XX", 2}, {0x04000000, 256, "ZZ", 2}}, "Unknown country code: ZZ"},
    };
    for (const auto& c : cases) {
        TTempFile file(PlainFile(c.Segments));
        TIPv4Database loading, looking;
        try {
            Deferred(loading, file.Path()).LoadDeferredIPv4();
            ADD_FAILURE() << "loading raised nothing: " << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        try {
            TIPv4Lookup lookup(Deferred(looking, file.Path()));
            ADD_FAILURE() << "the lookup raised nothing: " << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// A batch's blocks and a single answer live in places of their own: a host name's answer in the middle
// of a batch leaves the batch's rows alone.
TEST(IPv4Lookup, ASingleAnswerAndABatchDoNotOverwriteEachOther) {
    TTempFile file(PlainFile({{0x03000000, 256, "US", 2}, {0x04000000, 256, "DE", 3}}));
    TIPv4Database database;
    TIPv4Lookup lookup(Deferred(database, file.Path()));
    const TIPv4 batch[] = {0x04000001, 0x03000001};
    const TIPv4Block* found[2];
    lookup.FindMany(batch, found, 2);
    const TIPv4Block* single = lookup.Find(0x03000005);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(CodeText(*found[0]), "DE");
    const TIPv4 other[] = {0x04000002};
    lookup.FindMany(other, found, 1);
    EXPECT_EQ(CodeText(*single), "US");
    EXPECT_EQ(single->StartIP, 0x03000000u);
}
