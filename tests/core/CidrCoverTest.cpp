// CIDR covers of address ranges and the joining of touching ranges.

#include "address/AddressText.h"
#include "model/CidrCover.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The canonical cover, found independently: walk the tree of aligned blocks from the whole space down,
// taking a block when it lies inside the range and splitting it when it straddles an end.
void TreeCover(uint64_t first, uint64_t last, uint64_t lo, uint64_t size, std::vector<std::string>& out) {
    // Both ends are inclusive, and 64 bits are needed because the root block's size is 2^32.
    const uint64_t hi = lo + size - 1;
    if (hi < first || lo > last)
        return;
    // Tested before splitting, so the largest aligned block that fits is taken whole and its
    // halves are not visited. A block of one address is either outside or inside, so size 1 is not
    // split.
    if (first <= lo && hi <= last) {
        int length = 32;
        // One bit less for each halving: a block of 512 addresses takes nine halvings, giving 32 -
        // 9 = 23.
        for (uint64_t s = size; s > 1; s >>= 1)
            --length;
        out.push_back(IPv4ToStr(static_cast<TIPv4>(lo)) + '/' + std::to_string(length));
        return;
    }
    // Lower half first, so the blocks come out in ascending order, which the vector comparison
    // with CidrCover depends on.
    TreeCover(first, last, lo, size / 2, out);
    TreeCover(first, last, lo + size / 2, size / 2, out);
}

std::vector<std::string> Independent(TIPv4 first, TIPv4 last) {
    std::vector<std::string> out;
    TreeCover(first, last, 0, uint64_t{1} << 32, out);
    return out;
}

} // namespace

TEST(CidrCover, TableOfRanges) {
    struct TCase {
        const char* First;
        const char* Last;
        std::vector<std::string> Expected;
    };
    const std::vector<TCase> cases = {
        {"10.0.0.0", "10.0.2.255", {"10.0.0.0/23", "10.0.2.0/24"}}, // 768 addresses
        {"10.0.1.0", "10.0.3.255", {"10.0.1.0/24", "10.0.2.0/23"}}, // 768 addresses, aligned the other way
        {"10.0.0.0", "10.0.0.0", {"10.0.0.0/32"}},
        {"0.0.0.0", "255.255.255.255", {"0.0.0.0/0"}},
        {"0.0.0.1", "255.255.255.255",
         {"0.0.0.1/32", "0.0.0.2/31", "0.0.0.4/30", "0.0.0.8/29", "0.0.0.16/28", "0.0.0.32/27", "0.0.0.64/26",
          "0.0.0.128/25", "0.0.1.0/24", "0.0.2.0/23", "0.0.4.0/22", "0.0.8.0/21", "0.0.16.0/20", "0.0.32.0/19",
          "0.0.64.0/18", "0.0.128.0/17", "0.1.0.0/16", "0.2.0.0/15", "0.4.0.0/14", "0.8.0.0/13", "0.16.0.0/12",
          "0.32.0.0/11", "0.64.0.0/10", "0.128.0.0/9", "1.0.0.0/8", "2.0.0.0/7", "4.0.0.0/6", "8.0.0.0/5",
          "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2", "128.0.0.0/1"}},
        {"255.255.255.254", "255.255.255.255", {"255.255.255.254/31"}},
        {"1.0.0.1", "1.0.0.6", {"1.0.0.1/32", "1.0.0.2/31", "1.0.0.4/31", "1.0.0.6/32"}},
        {"192.168.0.0", "192.168.255.255", {"192.168.0.0/16"}},
        {"127.255.255.255", "128.0.0.0", {"127.255.255.255/32", "128.0.0.0/32"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CidrCover(StrToIPv4(c.First), StrToIPv4(c.Last)), c.Expected) << c.First << " - " << c.Last;
}

TEST(CidrCover, RandomRangesMatchTheTreeWalk) {
    std::mt19937 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        // Every third range is short, at most 70000 addresses before any alignment. Near the top
        // the sum can wrap below a, and the swap further down then turns it into a very long
        // range.
        TIPv4 a = random(), b = i % 3 == 0 ? a + random() % 70000 : random();
        if (i % 7 == 0)
            a &= ~0xFFFFu; // aligned starts are common in real data
        // Keeps the ends in order, first not above last, for both covers.
        if (b < a)
            std::swap(a, b);
        EXPECT_EQ(CidrCover(a, b), Independent(a, b)) << IPv4ToStr(a) << " - " << IPv4ToStr(b);
    }
}

TEST(CidrCover, PrefixLengths) {
    // The whole space has 2^32 addresses, a size that becomes 0 in 32 bits, yet its length must
    // come out as 0.
    EXPECT_EQ(CidrPrefixLength(0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(CidrPrefixLength(0x80000000u, 0xFFFFFFFFu), 1);
    EXPECT_EQ(CidrPrefixLength(0x0A000000u, 0x0A0001FFu), 23);
    EXPECT_EQ(CidrPrefixLength(0xFFFFFFFFu, 0xFFFFFFFFu), 32);
    EXPECT_EQ(CidrText(StrToIPv4("10.0.2.0"), StrToIPv4("10.0.2.255")), "10.0.2.0/24");
}

TEST(MergeRanges, JoinsTouchingAndOverlappingRangesOnly) {
    // Both ends belong to the range, so ranges touch when one's last address plus one is the
    // other's first.
    const auto r = [](const char* first, const char* last) { return TAddressRange{StrToIPv4(first), StrToIPv4(last)}; };
    struct TCase {
        std::vector<TAddressRange> Input;
        std::vector<TAddressRange> Expected;
    };
    const std::vector<TCase> cases = {
        {{}, {}},
        {{r("10.0.0.0", "10.0.0.255"), r("10.0.1.0", "10.0.1.255")}, {r("10.0.0.0", "10.0.1.255")}},
        {{r("10.0.0.0", "10.0.0.255"), r("10.0.1.1", "10.0.1.255")},
         {r("10.0.0.0", "10.0.0.255"), r("10.0.1.1", "10.0.1.255")}}, // one address apart
        {{r("10.0.1.0", "10.0.1.255"), r("10.0.0.0", "10.0.0.255"), r("9.0.0.0", "9.255.255.255")},
         {r("9.0.0.0", "10.0.1.255")}}, // any order in; 9.255.255.255 touches 10.0.0.0
        {{r("10.0.0.0", "10.0.5.255"), r("10.0.1.0", "10.0.1.255"), r("10.0.5.0", "10.0.6.0")},
         {r("10.0.0.0", "10.0.6.0")}}, // nested and overlapping
        {{r("255.255.255.0", "255.255.255.255"), r("0.0.0.0", "0.0.0.255")},
         {r("0.0.0.0", "0.0.0.255"), r("255.255.255.0", "255.255.255.255")}}, // no wrap at the top
        {{r("127.0.0.0", "127.255.255.255"), r("128.0.0.0", "128.0.0.0")}, {r("127.0.0.0", "128.0.0.0")}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MergeRanges(c.Input), c.Expected);
}

TEST(MergeRanges, RandomRangesCoverTheSameAddressesWithNoneTouching) {
    std::mt19937 random(7);
    std::vector<TAddressRange> ranges;
    // One flag per address serves as an independent record of the union, whatever order or overlap
    // the ranges have.
    std::vector<bool> covered(1 << 16, false); // a small space: addresses 0..65535
    for (int i = 0; i < 600; ++i) {
        // Ranges hold 1 to 100 addresses and are cut at 65535 to stay inside the flags. Six
        // hundred of them cover only part of the space, leaving both overlaps and gaps.
        const TIPv4 first = random() % 65536, last = std::min<TIPv4>(65535, first + random() % 100);
        ranges.push_back({first, last});
        for (TIPv4 a = first; a <= last; ++a)
            covered[a] = true;
    }
    const std::vector<TAddressRange> merged = MergeRanges(ranges);
    std::vector<bool> seen(1 << 16, false);
    for (size_t i = 0; i < merged.size(); ++i) {
        if (i > 0) {
            // Strictly more than one apart: after a range ending at 99 the next may start at 101
            // but not at 100. This also proves ascending order, and 64 bits keep the plus one from
            // wrapping.
            EXPECT_GT(uint64_t{merged[i].First}, uint64_t{merged[i - 1].Last} + 1) << "ranges touch after merging";
        }
        for (TIPv4 a = merged[i].First; a <= merged[i].Last; ++a)
            seen[a] = true;
    }
    // Equality works both ways: a lost address and one wrongly added by bridging a gap each make
    // the flags differ.
    EXPECT_EQ(seen, covered);
}
