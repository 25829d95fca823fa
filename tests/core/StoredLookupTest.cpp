// Lookups from a file's sections as stored answer exactly as the loaded segments do, and refuse every
// section that a halving could not search or whose load would fail, so that the caller loads it.

#include "DatabaseFixture.h"
#include "IPv6Literal.h"
#include "address/AddressText.h"
#include "lookup/BlockIndex.h"
#include "address/IPv6Address.h"
#include "lookup/StoredLookup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace fixture;
using ipv6_test::A;

namespace {

// One IPv4 record as it goes into the file. Nothing is checked on the way, so a case can plant a
// wrong order or an unknown code.
struct TStoredBlock {
    uint32_t Start, Count;
    const char* Code;
    uint16_t Nic;
};
struct TStoredPrefix {
    const char* First;
    int Length;
    const char* Code;
    uint16_t Nic;
};

// A plain binary file of these IPv4 segments and, after them, an IPv6 section of these prefixes, each
// in this order, over the built-in countries and registries.
std::string StoredFile(const std::vector<TStoredBlock>& blocks, const std::vector<TStoredPrefix>& prefixes) {
    TBinaryBody body;
    // The body has no registries and no countries of its own, so each code must be found among the
    // built-in ones.
    body.Count(0).Count(0).Count(static_cast<int32_t>(blocks.size()));
    for (const TStoredBlock& b : blocks)
        body.Block(b.Start, b.Count, 20100101, b.Code, b.Nic);
    std::string section = std::string("\x89IPv6\r\n\x1a", 8);
    // The prefix count takes four bytes, lowest first: 6 prefixes give 06 00 00 00.
    for (int i = 0; i < 4; ++i)
        section += static_cast<char>(static_cast<uint32_t>(prefixes.size()) >> (8 * i));
    for (const TStoredPrefix& p : prefixes) {
        unsigned char bytes[16];
        IPv6ToBytes(A(p.First), bytes);
        section.append(reinterpret_cast<const char*>(bytes), 16);
        // The length takes one byte without a sign in the file, so the case with 129 arrives there
        // as 0x81 and is not cut down to a valid length.
        section += static_cast<char>(p.Length);
        section += std::string("\x05\x01\x33\x01", 4); // 20120005
        // The code is a 16-bit number with the first letter in its high byte, stored low byte
        // first: "US" is 0x5553 and is written as 53 55. The registry code below follows the same
        // byte order.
        section += p.Code[1];
        section += p.Code[0];
        section += static_cast<char>(p.Nic & 0xFF);
        section += static_cast<char>(p.Nic >> 8);
    }
    return File("IPBB", '0', body.Bytes() + section);
}

// Asks for both families to stay in the file. This is a request only: a compressed body is loaded
// all the same, as the last test shows.
void OpenDeferred(TIPv4Database& database, const std::string& path) {
    database.LoadFromFile(path, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
}

// The two sides of a comparison point into different databases, so they are compared as text and
// not by address. A block that is found must already be linked to its country and registry, since
// both names are read through it.
std::string ShownBlock(const TIPv4Block* block) {
    if (block == nullptr)
        return "-";
    return IPv4ToStr(block->StartIP) + "+" + std::to_string(block->Count) + " " + CodeText(*block) + " " +
           block->Country->Name + " " + block->Center->Name;
}
std::string ShownSegment(const TIPv6Segment* segment) {
    if (segment == nullptr)
        return "-";
    return IPv6ToStr(segment->First) + "/" + std::to_string(segment->PrefixLength) + " " + CodeText(segment->Code) +
           " " + std::to_string(segment->Date) + " " + segment->Country->Name + " " + segment->Center->Name;
}

} // namespace

TEST(StoredLookup, AnswersAsTheLoadedSegmentsOfBothFamilies) {
    // The fixed seed and the plain remainders give the same blocks on every run, so a failure can
    // be repeated.
    std::mt19937 random(4321);
    static const char* const Codes[] = {"US", "DE", "JP", "BR", "ZA", "NL"};
    std::vector<TStoredBlock> blocks;
    // The counter has 64 bits because the end of the address space, 0x100000000, does not fit in
    // 32; a 32-bit counter would wrap to 0 and the loop would not end there.
    for (uint64_t next = random() % 3; next < 0x100000000ull;) {
        // Counts run from 1 to 40000000, and the last block is cut so that it does not pass
        // 255.255.255.255.
        const uint64_t count = std::min<uint64_t>(1 + random() % 40000000, 0x100000000ull - next);
        blocks.push_back({static_cast<uint32_t>(next), static_cast<uint32_t>(count), Codes[random() % 6],
                          static_cast<uint16_t>(1 + random() % 5)});
        // About every third block starts right where the one before it ends; the others mostly
        // leave a gap, so that both hits and misses are probed.
        next += count + (random() % 3 == 0 ? 0 : random() % 30000000);
    }
    // Ascending and without overlap, as a halving needs. The first prefix starts at the lowest
    // address, the last one ends at the highest, and 2001:db8::/32, 2001:db9::/48 and
    // 2001:db9:1::/48 include neighbours that touch.
    const std::vector<TStoredPrefix> prefixes = {
        {"::", 8, "US", 2},          {"2001:db8::", 32, "DE", 3},     {"2001:db9::", 48, "JP", 4},
        {"2001:db9:1::", 48, "NL", 3}, {"2a00::", 12, "BR", 5},       {"ffff:ffff:ffff:ffff::", 64, "ZA", 1}};
    TTempFile file(StoredFile(blocks, prefixes));
    TIPv4Database loaded, deferred;
    loaded.LoadFromFile(file.Path(), TLinkScope::Lookup);
    OpenDeferred(deferred, file.Path());
    TStoredLookup stored(deferred);
    ASSERT_TRUE(stored.HasIPv4());
    ASSERT_TRUE(stored.HasIPv6());
    // Asked after HasIPv4 and HasIPv6, so the checks behind those two must not load anything
    // either.
    EXPECT_EQ(deferred.BlockCount(), 0) << "nothing loaded";
    EXPECT_EQ(deferred.IPv6().SegmentCount(), 0) << "nothing loaded";

    std::vector<TIPv4> probes = {0, 1, 0xFFFFFFFFu, 0x80000000u};
    for (const TStoredBlock& b : blocks)
        for (const TIPv4 a : {b.Start, b.Start - 1, b.Start + b.Count - 1, b.Start + b.Count})
            probes.push_back(a);
    for (int i = 0; i < 2000; ++i)
        probes.push_back(static_cast<TIPv4>(random()));
    const TBlockIndex index(loaded);
    for (const TIPv4 address : probes) {
        const int at = index.Find(address);
        const std::string expected = ShownBlock(at >= 0 ? &loaded.GetBlock(at) : nullptr);
        const TIPv4Block* single = nullptr;
        // True says that the section could answer, not that a block covers the address: in a gap
        // the call still returns true and the pointer is null, shown as "-".
        ASSERT_TRUE(stored.Find(address, single));
        ASSERT_EQ(ShownBlock(single), expected) << IPv4ToStr(address);
        const TIPv4Block* found = nullptr;
        // The lookup of many, here with one address, must agree with the single one.
        ASSERT_TRUE(stored.FindMany(&address, &found, 1));
        ASSERT_EQ(ShownBlock(found), expected) << IPv4ToStr(address);
    }

    std::vector<TIPv6> probes6 = {A("::"), A("::1"), IPv6Highest, A("ffff:ffff:ffff:fffe:ffff:ffff:ffff:ffff")};
    // The same four probes for each prefix. For 2001:db8::/32 the address after the last one is
    // 2001:db9::, which already belongs to the next prefix.
    for (const TStoredPrefix& p : prefixes) {
        const TIPv6 first = A(p.First);
        const TIPv6 last = PrefixLast(first, p.Length);
        for (const TIPv6 a : {first, PreviousIPv6(first), last, NextIPv6(last)})
            probes6.push_back(a);
    }
    // One draw gives 32 bits, so each 64-bit half is put together from two.
    for (int i = 0; i < 500; ++i)
        probes6.push_back({(uint64_t{random()} << 32) | random(), (uint64_t{random()} << 32) | random()});
    for (const TIPv6 address : probes6) {
        const int at = loaded.IPv6().FindSegment(address);
        const std::string expected = ShownSegment(at >= 0 ? &loaded.IPv6().GetSegment(at) : nullptr);
        const TIPv6Segment* single = nullptr;
        ASSERT_TRUE(stored.Find(address, single));
        ASSERT_EQ(ShownSegment(single), expected) << IPv6ToStr(address);
        const TIPv6Segment* found = nullptr;
        ASSERT_TRUE(stored.FindMany(&address, &found, 1));
        ASSERT_EQ(ShownSegment(found), expected) << IPv6ToStr(address);
    }
}

// Whatever a halving could not search, or a load would refuse, is left to the load, which tells it.
TEST(StoredLookup, RefusesSectionsThatALoadMustRead) {
    // Each faulty case below spoils one family and keeps the good records of the other, which must
    // still be accepted: the two sections are judged apart.
    const std::vector<TStoredBlock> goodBlocks = {{0x03000000, 256, "US", 2}, {0x04000000, 256, "DE", 3}};
    const std::vector<TStoredPrefix> goodPrefixes = {{"2001:db8::", 32, "DE", 3}, {"2a00::", 12, "BR", 5}};
    // The overlaps are kept small. 257 addresses from 0x03000000 end at 0x03000100, the very start
    // of the second block, and 2001:db8:1::/48 lies inside 2001:db8::/32. A section without
    // records is refused too.
    const struct {
        const char* Name;
        std::vector<TStoredBlock> Blocks;
        std::vector<TStoredPrefix> Prefixes;
        bool IPv4, IPv6;
    } cases[] = {
        {"sound", goodBlocks, goodPrefixes, true, true},
        {"blocks out of order", {{0x04000000, 256, "DE", 3}, {0x03000000, 256, "US", 2}}, goodPrefixes, false, true},
        {"blocks overlapping", {{0x03000000, 257, "US", 2}, {0x03000100, 1, "DE", 3}}, goodPrefixes, false, true},
        {"unknown country", {{0x03000000, 256, "US", 2}, {0x04000000, 256, "QQ", 3}}, goodPrefixes, false, true},
        {"unknown registry", {{0x03000000, 256, "US", 2}, {0x04000000, 256, "DE", 9}}, goodPrefixes, false, true},
        {"no blocks", {}, goodPrefixes, false, true},
        {"prefixes out of order", goodBlocks, {{"2a00::", 12, "BR", 5}, {"2001:db8::", 32, "DE", 3}}, true, false},
        {"prefixes overlapping", goodBlocks, {{"2001:db8::", 32, "DE", 3}, {"2001:db8:1::", 48, "US", 2}}, true,
         false},
        {"bits after the prefix", goodBlocks, {{"2001:db8::1", 32, "DE", 3}}, true, false},
        {"prefix length above 128", goodBlocks, {{"2001:db8::", 129, "DE", 3}}, true, false},
        {"unknown country of a prefix", goodBlocks, {{"2001:db8::", 32, "QQ", 3}}, true, false},
        {"unknown registry of a prefix", goodBlocks, {{"2001:db8::", 32, "DE", 9}}, true, false},
        {"no prefixes", goodBlocks, {}, true, false},
    };
    for (const auto& c : cases) {
        TTempFile file(StoredFile(c.Blocks, c.Prefixes));
        TIPv4Database database;
        OpenDeferred(database, file.Path());
        TStoredLookup stored(database);
        EXPECT_EQ(stored.HasIPv4(), c.IPv4) << c.Name;
        EXPECT_EQ(stored.HasIPv6(), c.IPv6) << c.Name;
        // The first answer must hold when the question is repeated, also after the other family
        // has been asked about.
        EXPECT_EQ(stored.HasIPv4(), c.IPv4) << c.Name << ", asked again";
    }
}

// Only a plain body's deferred sections are read as stored; a compressed body is loaded whole.
TEST(StoredLookup, RefusesWhatWasNotDeferred) {
    // A database that has opened no file has no section to offer.
    TIPv4Database database;
    TStoredLookup none(database);
    EXPECT_FALSE(none.HasIPv4());
    EXPECT_FALSE(none.HasIPv6());
    TBinaryBody body;
    // The block itself is sound, so only the compression can be the reason for the refusal.
    body.Count(0).Count(0).Count(1).Block(0x03000000, 256, 20100101, "US", 2);
    TTempFile file(File("IPBB", '1', body.Bytes()));
    TIPv4Database compressed;
    OpenDeferred(compressed, file.Path());
    TStoredLookup stored(compressed);
    EXPECT_FALSE(stored.HasIPv4());
    // The block is there although deferred loading was asked for, so the caller can search the
    // loaded segments instead.
    EXPECT_EQ(compressed.BlockCount(), 1);
}
