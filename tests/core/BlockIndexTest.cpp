// The lookup index gives exactly what the database's bisection gives.

#include "address/AddressText.h"
#include "lookup/BlockIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every segment gets the same country and registry, so tests vary only start and count. Count has
// 32 bits, so one segment cannot hold all 2^32 addresses.
TIPv4Block Segment(TIPv4 start, uint32_t count) {
    TIPv4Block block;
    block.StartIP = start;
    block.Count = count;
    block.Code = PackCode('U', 'S');
    block.NIC = 2;
    return block;
}

// Segments with gaps between them, of every size from one address to many buckets, some starting at
// 0.0.0.0 or ending at 255.255.255.255 and many crossing a bucket's edge.
void AddRandomSegments(TIPv4Database& database, std::mt19937& random, bool fromZero, bool toTop) {
    // Kept in 64 bits so that it can reach 0x100000000, one past the last address, without
    // wrapping to 0 and restarting the loop.
    uint64_t next = fromZero ? 0 : random() % 1000;
    while (next < 0xFFFFFFFFull) {
        const unsigned shape = random() % 50;
        // Of 50 shapes, 30 give up to 300 addresses, 19 up to 200000 (about three buckets of
        // 65536) and one up to 50000000 (over 760 buckets).
        uint64_t count = shape < 30 ? 1 + random() % 300 : shape < 49 ? 1 + random() % 200000 : 1 + random() % 50000000;
        // Cut at the top of the space: from 0xFFFFFF00 a count of 300 becomes 256.
        if (next + count > 0x100000000ull)
            count = 0x100000000ull - next;
        database.AddBlock(Segment(static_cast<TIPv4>(next), static_cast<uint32_t>(count)));
        next += count;
        const unsigned gap = random() % 4;
        // A quarter of the segments are followed directly by the next one, so touching neighbours
        // are tried as well as gaps.
        next += gap == 0 ? 0 : gap == 1 ? random() % 10 : random() % 3000000;
    }
    // Segments were added in ascending order, so the last one is the highest. The sum is taken in
    // 64 bits because an end at 0x100000000 would wrap to 0 and look like free room.
    if (toTop && database.Blocks().back().StartIP + uint64_t{database.Blocks().back().Count} < 0x100000000ull) {
        // Takes the last 256 addresses, or fewer if the last segment reaches into them: an end at
        // 0xFFFFFF80 leaves 128. Without the maximum the two would overlap.
        const TIPv4 start = static_cast<TIPv4>(std::max<uint64_t>(
            0xFFFFFF00u, database.Blocks().back().StartIP + uint64_t{database.Blocks().back().Count}));
        database.AddBlock(Segment(start, static_cast<uint32_t>(0x100000000ull - start)));
    }
    database.SortAndLink();
}

// Addresses worth asking: every segment's first and last address and their neighbours, bucket edges
// and random ones.
std::vector<TIPv4> Probes(const TIPv4Database& database, std::mt19937& random) {
    std::vector<TIPv4> probes = {0, 1, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 0x80000000u};
    for (const TIPv4Block& block : database.Blocks())
        for (const TIPv4 a : {block.StartIP, block.StartIP - 1, block.StartIP + block.Count - 1, block.StartIP + block.Count})
            probes.push_back(a);
    for (int i = 0; i < 20000; ++i) {
        // Clearing the low 16 bits gives a bucket's first address; one less is the last address of
        // the bucket before.
        const TIPv4 bucket = random() & 0xFFFF0000u;
        probes.push_back(bucket);
        probes.push_back(bucket - 1);
        probes.push_back(random());
    }
    return probes;
}

} // namespace

TEST(BlockIndex, AnswersLikeTheBisectionOnRandomDatabases) {
    std::mt19937 random(4711);
    for (int round = 0; round < 12; ++round) {
        TIPv4Database database;
        // The remainders by 2 and 3 combine so that every six rounds try all four pairings of
        // starting at zero and reaching the top.
        AddRandomSegments(database, random, round % 2 == 0, round % 3 == 0);
        const TBlockIndex index(database);
        // An index that was not built would leave the answers to the bisection, and the comparison
        // below would prove nothing.
        ASSERT_TRUE(index.Built());
        int found = 0;
        const std::vector<TIPv4> probes = Probes(database, random);
        std::vector<int> many(probes.size());
        index.FindMany(probes.data(), many.data(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            const int expected = database.FindBlock(probes[i]);
            ASSERT_EQ(index.Find(probes[i]), expected) << "round " << round << ": " << IPv4ToStr(probes[i]);
            ASSERT_EQ(many[i], expected) << "FindMany, round " << round << ": " << IPv4ToStr(probes[i]);
            found += expected >= 0;
        }
        // Guards against a run in which both sides answer -1 throughout and still agree.
        EXPECT_GT(found, 1000) << "the probes should hit segments too";
    }
}

TEST(BlockIndex, EdgeDatabases) {
    TIPv4Database empty;
    const TBlockIndex none(empty);
    EXPECT_EQ(none.Find(0), -1);
    EXPECT_EQ(none.Find(0xFFFFFFFFu), -1);

    TIPv4Database whole; // the whole space in two halves
    // Added upper half first, so the expected 0 and 1 are positions after sorting. Its start plus
    // count is 2^32, which is 0 in 32 bits.
    whole.AddBlock(Segment(0x80000000u, 0x80000000u));
    whole.AddBlock(Segment(0, 0x80000000u));
    whole.SortAndLink();
    const TBlockIndex halves(whole);
    ASSERT_TRUE(halves.Built());
    EXPECT_EQ(halves.Find(0), 0);
    EXPECT_EQ(halves.Find(0x7FFFFFFFu), 0);
    EXPECT_EQ(halves.Find(0x80000000u), 1);
    EXPECT_EQ(halves.Find(0xFFFFFFFFu), 1);

    TIPv4Database top; // one segment at the very top, one address
    top.AddBlock(Segment(0xFFFFFFFFu, 1));
    top.SortAndLink();
    const TBlockIndex topIndex(top);
    EXPECT_EQ(topIndex.Find(0xFFFFFFFFu), 0);
    EXPECT_EQ(topIndex.Find(0xFFFFFFFEu), -1);
    EXPECT_EQ(topIndex.Find(0), -1);
}

TEST(BlockIndex, SegmentsOfNoAddressesAndOverlapsStillAnswerLikeTheBisection) {
    std::mt19937 random(99);
    TIPv4Database empties; // segments of no addresses among others, as only a hand-made file has them
    empties.AddBlock(Segment(StrToIPv4("10.0.0.0"), 0));
    empties.AddBlock(Segment(StrToIPv4("10.0.0.0"), 0)); // sorts before or after its twin
    empties.AddBlock(Segment(StrToIPv4("10.0.1.0"), 256));
    empties.AddBlock(Segment(StrToIPv4("10.0.3.0"), 0));
    empties.SortAndLink();
    TIPv4Database overlapping;
    overlapping.AddBlock(Segment(StrToIPv4("10.0.0.0"), 1 << 16));
    overlapping.AddBlock(Segment(StrToIPv4("10.0.5.0"), 256));
    overlapping.AddBlock(Segment(StrToIPv4("10.0.255.0"), 1 << 10));
    overlapping.SortAndLink();
    for (const TIPv4Database* database : {&empties, &overlapping}) {
        const TBlockIndex index(*database);
        // Walks 131328 addresses one by one, from just below the segments to past their ends. Only
        // agreement is required, whichever overlapping segment the bisection picks.
        for (TIPv4 a = StrToIPv4("9.255.255.0"); a != StrToIPv4("10.2.0.0"); ++a)
            ASSERT_EQ(index.Find(a), database->FindBlock(a)) << IPv4ToStr(a);
        const std::vector<TIPv4> probes = Probes(*database, random);
        std::vector<int> many(probes.size());
        index.FindMany(probes.data(), many.data(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            ASSERT_EQ(index.Find(probes[i]), database->FindBlock(probes[i])) << IPv4ToStr(probes[i]);
            ASSERT_EQ(many[i], database->FindBlock(probes[i])) << IPv4ToStr(probes[i]);
        }
    }
    EXPECT_FALSE(TBlockIndex(overlapping).Built()) << "overlapping segments are left to the bisection";
}
