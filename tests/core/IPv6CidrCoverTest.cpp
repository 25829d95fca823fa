// IPv6 ranges cut into the fewest prefixes, and the joining of ranges that touch.

#include "model/IPv6CidrCover.h"

#include "core/IPv6Literal.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using ipv6_test::A;

TEST(IPv6CidrCover, CutsRangesIntoTheFewestPrefixes) {
    const struct {
        const char* first;
        const char* last;
        std::vector<std::string> prefixes;
    } cases[] = {
        {"2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", {"2001:db8::/32"}},
        {"::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"::/0"}},
        {"::1", "::1", {"::1/128"}},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}},
        // tor's first lines: a /32 and a /48.
        {"2001:4:112::", "2001:4:112:ffff:ffff:ffff:ffff:ffff", {"2001:4:112::/48"}},
        // Across the middle of the address: a /64 boundary.
        {"2001:db8:0:0:ffff:ffff:ffff:fffe", "2001:db8:0:1::1",
         {"2001:db8::ffff:ffff:ffff:fffe/127", "2001:db8:0:1::/127"}},
        {"::1", "::6", {"::1/128", "::2/127", "::4/127", "::6/128"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IPv6CidrCover(A(c.first), A(c.last)), c.prefixes) << c.first << " - " << c.last;
    // Everything from 8000:: but the last address: one prefix of each length from 2 to 128.
    const std::vector<std::string> steps = IPv6CidrCover(A("8000::"), PreviousIPv6(IPv6Highest));
    ASSERT_EQ(steps.size(), 127u);
    EXPECT_EQ(steps.front(), "8000::/2");
    EXPECT_EQ(steps[1], "c000::/3");
    EXPECT_EQ(steps[95], "ffff:ffff:ffff:ffff:ffff:ffff::/97");
    EXPECT_EQ(steps[96], "ffff:ffff:ffff:ffff:ffff:ffff:8000:0/98");
    EXPECT_EQ(steps.back(), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128");
}

// Random ranges: the prefixes are aligned, adjacent, cover exactly the range, and no two neighbours
// could be one prefix (which would make the cover not the fewest).
TEST(IPv6CidrCover, RandomRangesAreCoveredExactlyByAlignedPrefixes) {
    std::mt19937_64 random(128);
    for (int i = 0; i < 3000; ++i) {
        TIPv6 first{random(), random()};
        TIPv6 last = first;
        // Ranges of every width: vary only the low bits below a random position.
        const int free = static_cast<int>(random() % 129);
        last = first | (IPv6HostMask(128 - free) & TIPv6{random(), random()});
        first = first & ~(IPv6HostMask(128 - free) & TIPv6{random(), random()});
        std::vector<std::pair<TIPv6, int>> prefixes;
        ForEachIPv6Prefix(first, last, [&](TIPv6 p, int length) { prefixes.emplace_back(p, length); });
        ASSERT_FALSE(prefixes.empty());
        ASSERT_EQ(prefixes.front().first, first);
        ASSERT_EQ(PrefixLast(prefixes.back().first, prefixes.back().second), last);
        for (size_t k = 0; k < prefixes.size(); ++k) {
            ASSERT_TRUE(IsPrefixStart(prefixes[k].first, prefixes[k].second));
            if (k > 0) {
                ASSERT_EQ(NextIPv6(PrefixLast(prefixes[k - 1].first, prefixes[k - 1].second)), prefixes[k].first);
                // Two equal neighbours that together form an aligned prefix would be one prefix.
                if (prefixes[k - 1].second == prefixes[k].second && prefixes[k].second > 0) {
                    ASSERT_FALSE(IsPrefixStart(prefixes[k - 1].first, prefixes[k].second - 1));
                }
            }
        }
        ASSERT_LE(prefixes.size(), 2u * 128u);
    }
}

TEST(IPv6CidrCover, MergeJoinsTouchingAndOverlappingRanges) {
    const std::vector<TIPv6Range> merged = MergeIPv6Ranges({
        {A("2001:db8:2::"), A("2001:db8:2:ffff:ffff:ffff:ffff:ffff")},
        {A("2001:db8::"), A("2001:db8:1:ffff:ffff:ffff:ffff:ffff")}, // touches the one above
        {A("2001:db8:1::"), A("2001:db8:1::5")},                     // inside
        {A("2001:db8:4::"), A("2001:db8:4::1")},                     // a gap before it
        {A("ffff::"), IPv6Highest},
        {A("fffe::"), A("fffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff")},
    });
    const std::vector<TIPv6Range> expected = {
        {A("2001:db8::"), A("2001:db8:2:ffff:ffff:ffff:ffff:ffff")},
        {A("2001:db8:4::"), A("2001:db8:4::1")},
        {A("fffe::"), IPv6Highest},
    };
    EXPECT_EQ(merged, expected);
}

TEST(IPv6CidrCover, JoinedRangesRespectTheJoinRule) {
    struct Item {
        TIPv6Range range;
        char country;
    };
    const std::vector<Item> items = {
        {{A("1::"), A("1::ff")}, 'A'},
        {{A("1::100"), A("1::1ff")}, 'A'},
        {{A("1::200"), A("1::2ff")}, 'B'},
        {{A("1::300"), A("1::3ff")}, 'B'},
    };
    std::vector<std::pair<TIPv6Range, char>> runs;
    ForEachJoinedRange(
        items.begin(), items.end(), [](const Item& item) { return item.range; },
        [](const Item& a, const Item& b) { return a.country == b.country; },
        [&](const TIPv6Range& range, const Item& first) { runs.emplace_back(range, first.country); });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(TIPv6Range{A("1::"), A("1::1ff")}, 'A'));
    EXPECT_EQ(runs[1], std::make_pair(TIPv6Range{A("1::200"), A("1::3ff")}, 'B'));
}

} // namespace
