// The IPv6 segments beside the IPv4 model: lookup, linking, the per-country and per-registry lists, and
// the lookup index, which must always agree with the bisection.

#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "lookup/IPv6Index.h"
#include "base/Exception.h"

#include "core/IPv6Literal.h"
#include "core/IPv6Probes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using ipv6_test::A;

// The start is stored as given, without clearing host bits, so callers must pass the first address
// of the prefix. Only the first two characters of the code are read. The defaults, US and registry
// 2, are codes that the link accepts, for tests that don't care about them.
TIPv6Segment Segment(const char* first, int length, const char code[3] = "US", TNicCode nic = 2, uint32_t date = 0) {
    TIPv6Segment segment;
    segment.First = A(first);
    segment.PrefixLength = static_cast<uint8_t>(length);
    segment.Code = PackCode(code[0], code[1]);
    segment.NIC = nic;
    segment.Date = date;
    return segment;
}

// A database with a few segments, added out of order.
class IPv6Model : public testing::Test {
protected:
    void SetUp() override {
        TIPv6Model& model = database.IPv6();
        // The first added segment is one of the highest, so a model that kept insertion order
        // would fail the bisection and the list tests. A /22 leaves ten free bits in the second
        // group, so this one runs up to 2a00:3ff:ffff and so on.
        model.AddSegment(Segment("2a00::", 22, "DE", 3));
        model.AddSegment(Segment("2001:200::", 23, "JP", 4, 19990813));
        model.AddSegment(Segment("2001:db8:1::", 48, "DE", 3));
        model.AddSegment(Segment("2001:db8::", 48, "US", 2));
        model.AddSegment(Segment("ffff::", 16, "JP", 4)); // ends at the last address
        model.AddSegment(Segment("2001:db8:2::1", 128, "DE", 3));
        // Nothing may be looked up before this call: it puts the segments into the address order
        // that the bisection needs and sets their Country and Center pointers.
        database.SortAndLink();
    }
    // The result is an index into the sorted segments, or -1 when no segment holds the address.
    int Find(const char* text) const { return database.IPv6().FindSegment(A(text)); }
    std::string FirstOf(int index) const { return IPv6ToStr(database.IPv6().GetSegment(index).First); }

    TIPv4Database database;
};

// Each hit is named by the first address of the segment found, so the test does not depend on
// index numbers. The probes sit on first and last addresses, where an off-by-one in the bisection
// would show.
TEST_F(IPv6Model, FindsTheSegmentThatHoldsTheAddress) {
    EXPECT_EQ(FirstOf(Find("2001:200::")), "2001:200::");
    EXPECT_EQ(FirstOf(Find("2001:3ff:ffff:ffff:ffff:ffff:ffff:ffff")), "2001:200::");
    // Two /48 segments touch here: 2001:db8:0:ffff::1 still belongs to the lower one, and
    // 2001:db8:1:: is already the first address of the next.
    EXPECT_EQ(FirstOf(Find("2001:db8:0:ffff::1")), "2001:db8::");
    EXPECT_EQ(FirstOf(Find("2001:db8:1::")), "2001:db8:1::");
    EXPECT_EQ(FirstOf(Find("2001:db8:2::1")), "2001:db8:2::1");
    EXPECT_EQ(FirstOf(Find("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")), "ffff::");
    EXPECT_EQ(FirstOf(Find("2a00:3ff:ffff::")), "2a00::");
    // Apart from "::", these lie directly beside a segment: 2001:200::/23 ends at 2001:3ff:ffff
    // and so on, so 2001:400:: is the first address past it, and the /128 at 2001:db8:2::1 has a
    // miss on either side.
    for (const char* outside : {"::", "2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff", "2001:400::", "2001:db8:2::",
                                "2001:db8:2::2", "2a00:400::", "fffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff"})
        EXPECT_EQ(Find(outside), -1) << outside;
    EXPECT_EQ(TIPv6Model().FindSegment(A("::")), -1);
}

TEST_F(IPv6Model, SortsAndLinksEverySegment) {
    const TIPv6Model& model = database.IPv6();
    // The count must hold before the loop; with fewer segments the loop would pass without
    // checking them.
    ASSERT_EQ(model.SegmentCount(), 6);
    for (int i = 0; i < model.SegmentCount(); ++i) {
        const TIPv6Segment& segment = model.GetSegment(i);
        // The comparison is strict, so two segments with the same first address would fail too.
        if (i > 0) {
            EXPECT_LT(model.GetSegment(i - 1).First, segment.First);
        }
        // The pointers are asserted, not just expected, because the next lines dereference them.
        ASSERT_NE(segment.Country, nullptr);
        ASSERT_NE(segment.Center, nullptr);
        EXPECT_EQ(segment.Country->Code, segment.Code);
        EXPECT_EQ(segment.Center->Code, segment.NIC);
    }
    // Six segments have the indexes 0 to 5, so 6 is the first one past the end.
    EXPECT_THROW(model.GetSegment(6), EListError);
    try {
        model.GetSegment(-1);
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
    }
    // The IPv4 side is untouched.
    EXPECT_EQ(database.BlockCount(), 0);
}

// Germany's segments were added with 2a00::/22 first, yet it must come last in the list. The lists
// therefore follow the sorted model and not the order of the additions.
TEST_F(IPv6Model, EachCountryAndRegistryListsItsSegmentsInAddressOrder) {
    std::vector<std::string> germany;
    for (const TIPv6Segment& segment : database.CountryIPv6(PackCode('D', 'E')))
        germany.push_back(IPv6PrefixText(segment.First, segment.PrefixLength));
    EXPECT_EQ(germany, (std::vector<std::string>{"2001:db8:1::/48", "2001:db8:2::1/128", "2a00::/22"}));

    const TIPv6SegmentList apnic = database.CenterIPv6(4);
    ASSERT_EQ(apnic.size(), 2u);
    EXPECT_EQ(IPv6ToStr(apnic[0].First), "2001:200::");
    EXPECT_EQ(IPv6ToStr(apnic[1].First), "ffff::");
    // Comparing addresses shows that the list hands out the model's own segments, not copies, and
    // that IndexAt gives the position in the whole model, not in the list.
    EXPECT_EQ(&database.IPv6().GetSegment(apnic.IndexAt(1)), &apnic[1]);

    // An empty list comes back in three cases: a known country without segments, a code that no
    // country has, and a registry without segments. None of them throws.
    EXPECT_TRUE(database.CountryIPv6(PackCode('F', 'R')).empty());
    EXPECT_TRUE(database.CountryIPv6(PackCode('Z', 'Z')).empty());
    EXPECT_TRUE(database.CenterIPv6(5).empty());
    // Summed over all countries the lists hold six entries, as many as there are segments, so none
    // is dropped or listed twice.
    size_t total = 0;
    for (int i = 0; i < database.CountryCount(); ++i)
        total += database.IPv6().CountrySegments(i).size();
    EXPECT_EQ(total, 6u);
}

// The country pointer is set although the list of that same country stays empty. Code that walks
// the lists therefore needs the full scope.
TEST(IPv6ModelLink, LookupScopeLinksButFillsNoLists) {
    TIPv4Database database;
    database.IPv6().AddSegment(Segment("2001:db8::", 32, "US", 2));
    database.SortAndLink(TLinkScope::Lookup);
    EXPECT_NE(database.IPv6().GetSegment(0).Country, nullptr);
    EXPECT_TRUE(database.CountryIPv6(PackCode('U', 'S')).empty());
}

TEST(IPv6ModelLink, UnknownCodesNameThemselves) {
    const struct {
        TIPv6Segment segment;
        const char* message;
    } cases[] = {
        {Segment("2001:db8::", 32, "ZZ", 2), "Unknown country code: ZZ"},
        {Segment("2001:db8::", 32, "US", 7), "Unknown NIC code: 7"},
    };
    // Each case gets a fresh database, so one failed link cannot influence the next. The first has
    // a known registry and the second a known country, which leaves a single code to complain
    // about.
    for (const auto& c : cases) {
        TIPv4Database database;
        database.IPv6().AddSegment(c.segment);
        try {
            database.SortAndLink();
            ADD_FAILURE() << "linked";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Linking and ordering share one pass; out of order, the unknown code named is still the first in
// address order, and the lists of both scopes follow that order.
TEST(IPv6ModelLink, OutOfOrderSegmentsNameTheFirstUnknownCodeInAddressOrder) {
    for (const TLinkScope scope : {TLinkScope::Lookup, TLinkScope::Full}) {
        TIPv4Database database;
        // Both codes are unknown, and the one at the higher address is added first. An error
        // raised in insertion order would name XQ instead of ZZ.
        database.IPv6().AddSegment(Segment("2001:db9::", 32, "XQ", 2));
        database.IPv6().AddSegment(Segment("2001:db8::", 32, "ZZ", 2));
        try {
            database.SortAndLink(scope);
            ADD_FAILURE() << "linked";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Unknown country code: ZZ");
        }

        TIPv4Database known;
        known.IPv6().AddSegment(Segment("2001:db9::", 32, "DE", 3));
        known.IPv6().AddSegment(Segment("2001:db8::", 32, "US", 2));
        known.IPv6().AddSegment(Segment("2001:dba::", 32, "US", 2));
        known.SortAndLink(scope);
        const TIPv6Model& model = known.IPv6();
        for (int i = 0; i < model.SegmentCount(); ++i) {
            const TIPv6Segment& segment = model.GetSegment(i);
            EXPECT_EQ(segment.Country->Code, segment.Code) << i;
            if (i > 0) {
                EXPECT_LT(model.GetSegment(i - 1).First, segment.First);
            }
        }
        // Sorted, the three segments are 2001:db8:: (US), 2001:db9:: (DE) and 2001:dba:: (US), so
        // the US list must hold the indexes 0 and 2.
        const TIPv6SegmentList us = known.CountryIPv6(PackCode('U', 'S'));
        if (scope == TLinkScope::Full) {
            ASSERT_EQ(us.size(), 2u);
            EXPECT_EQ(us.IndexAt(0), 0);
            EXPECT_EQ(us.IndexAt(1), 2);
        } else {
            EXPECT_TRUE(us.empty());
        }
    }
}

// Random non-overlapping segments: wide ones, /64s, and runs of long prefixes inside one /64 (which share
// their high half, so the index must decide by the low half).
void AddRandomSegments(TIPv6Model& model, std::mt19937_64& random, int count) {
    // `next` is the lowest address still free. Every segment starts at or above it, which keeps
    // the segments free of overlaps, as the index requires.
    TIPv6 next{0x2000000000000000ull + (random() % 0x1000), 0};
    for (int i = 0; i < count; ++i) {
        // Three in ten prefixes are 20 to 49 bits long, three in ten 48 to 64, and four in ten 65
        // to 128.
        const unsigned shape = static_cast<unsigned>(random() % 10);
        const int length = shape < 3 ? 20 + static_cast<int>(random() % 30)
                           : shape < 6 ? 48 + static_cast<int>(random() % 17)
                                       : 65 + static_cast<int>(random() % 64);
        // Align upwards to the prefix, leaving a random gap now and then.
        TIPv6 start = next;
        // An unaligned start moves to the next prefix boundary. For length 64, 2000::1 has the
        // block end 2000::ffff:ffff:ffff:ffff, and the address after that is 2000:0:0:1::.
        if (!IsPrefixStart(start, length))
            start = NextIPv6(PrefixLast(start, length));
        // One time in three the start moves on by two whole blocks of this length, which leaves a
        // gap for probes that must miss.
        if (random() % 3 == 0)
            start = NextIPv6(PrefixLast(NextIPv6(PrefixLast(start, length)), length));
        if (start < next)
            break; // wrapped past the end of the space
        TIPv6Segment segment;
        segment.First = start;
        segment.PrefixLength = static_cast<uint8_t>(length);
        // Country and registry must be known ones, or SortAndLink would throw before any index is
        // built.
        segment.Code = PackCode('U', 'S');
        segment.NIC = 2;
        model.AddSegment(segment);
        next = NextIPv6(segment.Last());
        // The address after the highest one is zero, so a segment that reaches the end of the
        // space ends the filling.
        if (next == TIPv6{})
            break;
        // Now and then a jump far ahead, so that buckets of very different fill occur.
        if (random() % 50 == 0)
            next.Hi += random() % (uint64_t{1} << 50);
    }
}


TEST(IPv6Index, AgreesWithTheBisectionOnRandomSegments) {
    // Fixed seeds make a failure repeatable.
    for (const uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 random(seed);
        TIPv4Database database;
        AddRandomSegments(database.IPv6(), random, 3000);
        database.SortAndLink(TLinkScope::Lookup);
        const TIPv6Model& model = database.IPv6();
        const TIPv6Index index(model);
        // Without this check the test could pass on an index that was not built and only asks the
        // model, comparing the bisection with itself.
        ASSERT_TRUE(index.Built());
        int found = 0;
        const std::vector<TIPv6> probes = ipv6_test::Probes(model, random, 20000);
        std::vector<int> many(probes.size());
        // FindMany answers a whole array at once and is compared with the same expected index as
        // the single lookup.
        index.FindMany(probes.data(), many.data(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            const int expected = model.FindSegment(probes[i]);
            ASSERT_EQ(index.Find(probes[i]), expected) << IPv6ToStr(probes[i]);
            ASSERT_EQ(many[i], expected) << IPv6ToStr(probes[i]);
            found += expected >= 0;
        }
        // Each segment gives three sure hits: its first address, its last and one inside. That
        // makes 9000 for 3000 segments; the surplus comes from random probes and from addresses
        // just outside one segment that fall into its neighbour.
        EXPECT_GT(found, 3000 * 3);
    }
}

TEST(IPv6Index, HandlesOneSegmentTheWholeSpaceAndTheEnds) {
    std::vector<std::vector<TIPv6Segment>> sets = {
        {Segment("::", 0)},
        {Segment("2001:db8::", 32)},
        {Segment("::", 128), Segment("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128)},
        {Segment("::", 1), Segment("8000::", 1)},
        // Groups whose span needs more than 32 bits, with starts closer than the shifted keys can tell.
        {Segment("2001:db8::", 128), Segment("2001:db8::1", 128), Segment("2001:db8::2", 127),
         Segment("2001:db8::4", 126), Segment("2001:db8::8", 125), Segment("2001:db8::10", 124),
         Segment("2001:db8::20", 123), Segment("2001:db8::40", 122), Segment("2001:db8::80", 121),
         Segment("2001:db8::100", 120), Segment("2001:db8::200", 119), Segment("2001:db8::400", 118),
         Segment("2001:db8::800", 117), Segment("2001:db8::1000", 116), Segment("2001:db8::2000", 115),
         Segment("2001:db9::", 32), Segment("2001:dba::", 128), Segment("2001:dba::1", 128)},
        // Many /128s in one /64: every key ties.
        {Segment("2001:db8::1", 128), Segment("2001:db8::3", 128), Segment("2001:db8::4", 126),
         Segment("2001:db8::10", 124), Segment("2001:db8::8000:0:0:0", 65)},
        // Prefixes of about 64 bits, whose ends fall just beside the first 64 bits of their neighbours.
        {Segment("2001:db8::", 64), Segment("2001:db8:0:2::", 63), Segment("2001:db8:0:4::", 65),
         Segment("2001:db8:0:5::", 64), Segment("2001:db8:0:6::", 62), Segment("2001:db8:0:c::", 66)},
    };
    // A crowd in one /40 beside empty space: hundreds of /64s, /63s and /80s with gaps, which the
    // index splits over several levels.
    std::vector<TIPv6Segment>& crowd = sets.emplace_back();
    for (uint64_t i = 0; i < 600; ++i) {
        // The address given here is only a placeholder, replaced in the next line; the length
        // cycles through 63, 64 and 80.
        TIPv6Segment segment = Segment("2001:db8::", i % 3 == 0 ? 63 : i % 3 == 1 ? 64 : 80);
        // The high half grows by an uneven, always even-numbered step: i = 0, 1, 2, 3 gives the
        // offsets 0, 10, 24, 28. Even offsets keep the /63s aligned, and the smallest step of 2 is
        // just the width of a /63, so neighbours may touch but not overlap.
        segment.First = TIPv6{0x20010db800000000ull + (i * i % 7 + 4 * i) * 2, 0};
        crowd.push_back(segment);
    }
    crowd.push_back(Segment("2001:db9::", 32));
    std::mt19937_64 random(9);
    for (const auto& set : sets) {
        TIPv4Database database;
        for (const TIPv6Segment& segment : set)
            database.IPv6().AddSegment(segment);
        database.SortAndLink(TLinkScope::Lookup);
        const TIPv6Index index(database.IPv6());
        ASSERT_TRUE(index.Built());
        const std::vector<TIPv6> probes = ipv6_test::Probes(database.IPv6(), random, 20000);
        std::vector<int> many(probes.size());
        index.FindMany(probes.data(), many.data(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            ASSERT_EQ(index.Find(probes[i]), database.IPv6().FindSegment(probes[i])) << IPv6ToStr(probes[i]);
            ASSERT_EQ(many[i], database.IPv6().FindSegment(probes[i])) << IPv6ToStr(probes[i]);
        }
    }
}

TEST(IPv6Index, OverlappingOrEmptyModelsAskTheModel) {
    TIPv4Database overlapping;
    overlapping.IPv6().AddSegment(Segment("2001:db8::", 32));
    // This /48 lies inside the /32 above it. Linking accepts the overlap, but the index refuses to
    // build and passes each lookup to the model.
    overlapping.IPv6().AddSegment(Segment("2001:db8:5::", 48));
    overlapping.SortAndLink();
    const TIPv6Index index(overlapping.IPv6());
    EXPECT_FALSE(index.Built());
    // The three probes lie in the wide segment only, in both segments, and in neither.
    for (const char* probe : {"2001:db8::", "2001:db8:5::1", "2001:db9::"})
        EXPECT_EQ(index.Find(A(probe)), overlapping.IPv6().FindSegment(A(probe))) << probe;

    const TIPv6Model empty;
    const TIPv6Index none(empty);
    EXPECT_EQ(none.Find(A("2001:db8::")), -1);
}

} // namespace
