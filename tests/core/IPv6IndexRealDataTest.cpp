// The IPv6 index over tor's geoip6 table, whose prefixes crowd in a few places (tens of thousands in
// one /32, runs of prefixes longer than /64 side by side) beside wide empty space: every answer must
// be the bisection's, at both ends of every segment, just outside them, and at random addresses.

#include "model/IPv6CidrCover.h"
#include "lookup/IPv6Index.h"
#include "model/IPv6Model.h"
#include "core/IPv6Probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* TorGeoip6 = "/usr/share/tor/geoip6";

// The table's FROM,TO,CC ranges cut into prefixes, in address order.
TIPv6Model TorPrefixes(std::ifstream& in) {
    std::vector<TIPv6Segment> segments;
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        const size_t second = line.find(',', comma + 1);
        if (line.empty() || line[0] == '#' || second == std::string::npos)
            continue;
        const auto first = StrToIPv6(std::string_view(line).substr(0, comma));
        const auto last = StrToIPv6(std::string_view(line).substr(comma + 1, second - comma - 1));
        if (!first || !last)
            continue;
        ForEachIPv6Prefix(*first, *last, [&](TIPv6 prefix, int length) {
            TIPv6Segment segment;
            segment.First = prefix;
            segment.PrefixLength = static_cast<uint8_t>(length);
            segments.push_back(segment);
        });
    }
    std::sort(segments.begin(), segments.end(),
              [](const TIPv6Segment& a, const TIPv6Segment& b) { return a.First < b.First; });
    TIPv6Model model;
    model.Reserve(segments.size());
    for (const TIPv6Segment& segment : segments)
        model.AddSegment(segment);
    return model;
}

} // namespace

TEST(IPv6IndexRealData, AgreesWithTheBisectionOverTorsTable) {
    std::ifstream in(TorGeoip6);
    if (!in)
        GTEST_SKIP() << TorGeoip6 << " is not there (Debian package tor-geoipdb)";
    const TIPv6Model model = TorPrefixes(in);
    ASSERT_GT(model.SegmentCount(), 100000);
    const TIPv6Index index(model);
    ASSERT_TRUE(index.Built());

    std::mt19937_64 random(20240611);
    // Over 2000::/3 mostly outside any segment.
    const std::vector<TIPv6> probes = ipv6_test::Probes(model, random, 200000);

    std::vector<int> many(probes.size());
    index.FindMany(probes.data(), many.data(), probes.size());
    size_t located = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        const int expected = model.FindSegment(probes[i]);
        ASSERT_EQ(many[i], expected) << IPv6ToStr(probes[i]);
        if (i % 7 == 0) { // the single lookup takes the same path, a sample suffices
            ASSERT_EQ(index.Find(probes[i]), expected) << IPv6ToStr(probes[i]);
        }
        located += expected >= 0;
    }
    EXPECT_GT(located, static_cast<size_t>(model.SegmentCount()) * 3);
}
