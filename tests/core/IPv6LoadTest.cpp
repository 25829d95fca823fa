// IPv6 in database files: ipv6 lines of a text body, and the fourth section of a binary body, which a
// reader of three sections never sees.

#include "core/DatabaseFixture.h"
#include "support/LoadOutcome.h"

#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "base/Exception.h"
#include "streams/TMemoryStream.h"

#include "core/IPv6Literal.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixture;
using testsupport::PrefixLines;

namespace {

using ipv6_test::A;

// ---- text bodies ----

struct Ipv6Line {
    // One raw line of a text body, its fields parted by "|": registry, country, type, start
    // address, prefix length, date, status. It also names the test case, through TCaseName below.
    const char* line;
    const char* segment; // as PrefixLines writes it, or "" when the line is skipped
};

class IPv6TextLines : public testing::TestWithParam<Ipv6Line> {};

TEST_P(IPv6TextLines, BecomeSegmentsOrAreSkippedWithoutStoppingTheLoad) {
    TIPv4Database database;
    ASSERT_NO_THROW(database.ParseTextLine(GetParam().line));
    EXPECT_EQ(database.BlockCount(), 0); // never an IPv4 block
    // PrefixLines gives an empty string for a database without segments, so this one comparison
    // serves both the accepted and the skipped lines.
    EXPECT_EQ(PrefixLines(database), GetParam().segment);
}

// An expected segment reads prefix/length, country, registry number, date. The accepted lines show
// what is normalised: letter case in registry and type, "uk" to GB, 0x20 to 32, 2007-02-06 to
// 20070206, an empty date to 0. Among the skipped ones, 2001:408::/28 fails because 28 bits end
// after the hex digits 2001:040, which leaves the 8 outside the prefix.
INSTANTIATE_TEST_SUITE_P(
    Lines, IPv6TextLines,
    testing::Values(
        Ipv6Line{"apnic|JP|ipv6|2001:200::|35|19990813|allocated", "2001:200::/35 JP 4 19990813\n"},
        Ipv6Line{"RIPENCC|uk|IPv6|2a00:1000::|29|2007-02-06|assigned|opaque", "2a00:1000::/29 GB 3 20070206\n"},
        Ipv6Line{"arin|US|IPV6|2001:400::|32||allocated", "2001:400::/32 US 2 0\n"},
        Ipv6Line{"lacnic|BR|ipv6|2001:1280:0:0::|0x20|20020828|allocated", "2001:1280::/32 BR 5 20020828\n"},
        Ipv6Line{"iana|EU|ipv6|::|0|1|reserved", "::/0 EU 1 1\n"},
        Ipv6Line{"arin|US|ipv6|2001:db8::1|128|1|x", "2001:db8::1/128 US 2 1\n"},
        // Skipped: an unknown registry (AFRINIC too), an unknown country, a faulty field, a start with
        // bits after the prefix, a missing "|" after the date, another type.
        Ipv6Line{"afrinic|ZA|ipv6|2001:4200::|32|20051021|allocated", ""},
        Ipv6Line{"xnic|US|ipv6|2001:400::|32|19990803|allocated", ""},
        Ipv6Line{"ripencc|RS|ipv6|2a00:1000::|29|20070206|allocated", ""},
        Ipv6Line{"ripencc|ZZ|ipv6|2a00:1000::|29|20070206|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400::|129|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400::|-1|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400::|32x|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:408::|28|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400::1|32|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400:::|32|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|10.0.0.0|32|19990803|allocated", ""},
        Ipv6Line{"arin|US|ipv6|2001:400::|32|19990803", ""},
        Ipv6Line{"arin|US|ipv6 |2001:400::|32|19990803|allocated", ""},
        Ipv6Line{"arin|USA|ipv6|2001:400::|32|19990803|allocated", ""},
        Ipv6Line{"arin|*|ipv6|*|429|summary", ""}),
    testsupport::TCaseName<&Ipv6Line::line>{});

TEST(IPv6Text, IPv4BlocksAreWhatTheyWereBeside) {
    const std::string ipv4 = "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n"
                             "ripencc|uk|ipv4|62.0.0.0|4096|19970401|allocated\n";
    // IPv6 lines stand on both sides of the IPv4 ones, and the unknown registry xnic comes before
    // the French line, so a skipped line that ended the load would lose 2001:660::/32 and show up
    // below.
    const std::string mixed = "2|apnic|1|2|3|4|5\napnic|JP|ipv6|2001:200::|35|19990813|allocated\n" + ipv4 +
                              "xnic|US|ipv6|2001:400::|32|19990803|allocated\n"
                              "ripencc|FR|ipv6|2001:660::|32|19990826|allocated\n";
    for (const char method : {'0', '1', '2'}) {
        TTempFile plain(File("IPDB", method, ipv4)), withIPv6(File("IPDB", method, mixed));
        TIPv4Database a, b;
        a.LoadFromFile(plain.Path());
        b.LoadFromFile(withIPv6.Path());
        ASSERT_EQ(a.BlockCount(), 2);
        ASSERT_EQ(b.BlockCount(), 2);
        // Comparing by index also checks the order: the IPv6 lines must neither shift a block nor
        // take a place among the blocks.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(a.GetBlock(i).StartIP, b.GetBlock(i).StartIP);
            EXPECT_EQ(a.GetBlock(i).Count, b.GetBlock(i).Count);
            EXPECT_EQ(a.GetBlock(i).Code, b.GetBlock(i).Code);
        }
        EXPECT_EQ(PrefixLines(b), "2001:200::/35 JP 4 19990813\n2001:660::/32 FR 3 19990826\n");
        EXPECT_EQ(b.CountryIPv6(PackCode('F', 'R')).size(), 1u);
        // A /32 fixes the first two groups, so 2001:660:1:: falls inside 2001:660::/32 and the
        // lookup must give back the segment's own start, not the address asked for.
        EXPECT_EQ(IPv6ToStr(b.IPv6().GetSegment(b.IPv6().FindSegment(A("2001:660:1::"))).First), "2001:660::");
    }
}

// ---- binary bodies ----

// An independent reader of the three sections, as a program written before IPv6 reads them: gives
// the IPv4 data as text and where the third section ends.
std::string ThreeSectionReader(const std::string& body, size_t& end) {
    // The read position, shared by both lambdas below through capture by reference. The order of
    // their calls is therefore the layout of the body.
    size_t at = 0;
    const auto u = [&](int bytes) {
        // Integers are stored lowest byte first: the bytes 00 01 00 00 give 256. The position
        // moves on after the loop, because the loop indexes from it. Reading past the end makes
        // at() throw std::out_of_range.
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t{static_cast<unsigned char>(body.at(at + i))} << (8 * i);
        at += bytes;
        return value;
    };
    // A string is one length byte, read as unsigned so that lengths above 127 stay positive,
    // followed by that many characters without a terminator.
    const auto text = [&] {
        const size_t length = static_cast<unsigned char>(body.at(at));
        std::string t = body.substr(at + 1, length);
        at += 1 + length;
        return t;
    };
    std::string out;
    for (uint64_t n = u(4); n > 0; --n) {
        // The code and the name are read in separate statements on purpose: C++ does not fix the
        // order in which the operands of + are evaluated, so two reads in one expression could
        // swap the fields.
        out += "center " + std::to_string(u(2));
        out += " " + text() + "\n";
    }
    for (uint64_t n = u(4); n > 0; --n) {
        out += "country " + std::to_string(u(2));
        for (int t = 0; t < 4; ++t)
            out += " " + text();
        out += " " + std::to_string(u(8)) + "\n";
    }
    // A block record is 4 + 4 + 4 + 2 + 2 = 16 bytes. The loop reads one field per statement,
    // which keeps the reads in file order.
    for (uint64_t n = u(4); n > 0; --n) {
        out += "block";
        for (const int bytes : {4, 4, 4, 2, 2})
            out += " " + std::to_string(u(bytes));
        out += "\n";
    }
    end = at;
    return out;
}

// The IPv4 data of a loaded database, as text.
std::string IPv4Data(const TIPv4Database& database) {
    // Takes in the registry and country lists as well as the blocks, so two equal texts mean equal
    // tables too. It follows the Country and Center pointers of the blocks, which must be linked
    // by then.
    std::string out;
    for (int i = 0; i < database.CenterCount(); ++i)
        out += std::to_string(database.GetCenter(i).Code) + database.GetCenter(i).Name + "\n";
    for (int i = 0; i < database.CountryCount(); ++i)
        out += CodeText(database.GetCountry(i).Code) + database.GetCountry(i).Name + "\n";
    for (const TIPv4Block& block : database.Blocks())
        out += IPv4ToStr(block.StartIP) + " " + std::to_string(block.Count) + " " + std::to_string(block.Date) +
               CodeText(block) + std::to_string(block.NIC) + " " + block.Country->Name + block.Center->Name + "\n";
    return out;
}

TEST(IPv6Section, LoadsInEveryMethodBesideTheSameIPv4Data) {
    for (const char method : {'0', '1', '2'}) {
        TTempFile old(File("IPBB", method, ThreeSections()));
        TTempFile now(File("IPBB", method, ThreeSections() + FourthSection()));
        TIPv4Database before, after;
        before.LoadFromFile(old.Path());
        after.LoadFromFile(now.Path());
        EXPECT_EQ(IPv4Data(before), IPv4Data(after)) << method;
        EXPECT_EQ(before.IPv6().SegmentCount(), 0);
        EXPECT_EQ(PrefixLines(after), "2001:200::/35 JP 4 19990813\n"
                                      "2001:db8::1/128 US 2 1\n"
                                      "2a00:1000::/29 RS 3 20070206\n"
                                      "2c00::/12 ZA 6 0\n")
            << method;
        // Linked to the countries and registries that the body adds, like the blocks.
        const TIPv6Segment& serbia = after.IPv6().GetSegment(after.IPv6().FindSegment(A("2a00:1000::5")));
        // The built-in tables know neither RS nor registry 6, as the skipped text lines above
        // show, so these names can come only from the body's own lists.
        EXPECT_EQ(serbia.Country->Name, "Serbia");
        EXPECT_EQ(after.CenterIPv6(6).size(), 1u);
        EXPECT_EQ(after.CenterIPv6(6)[0].Center->Name, "AFRINIC");
    }
}

TEST(IPv6Section, AReaderOfThreeSectionsGetsExactlyTheSameIPv4Data) {
    const std::string old = ThreeSections(), now = ThreeSections() + FourthSection();
    size_t oldEnd = 0, nowEnd = 0;
    EXPECT_EQ(ThreeSectionReader(old, oldEnd), ThreeSectionReader(now, nowEnd));
    // Checks the reader itself: ending exactly at the last byte of a three-section body shows that
    // it follows the layout, which gives the next line its meaning.
    EXPECT_EQ(oldEnd, old.size());
    EXPECT_EQ(nowEnd, old.size()); // it stops where the fourth section begins
    // The model's own three-section reader too: it leaves the stream on the marker.
    TMemoryStream stream(now);
    TIPv4Database database;
    // LoadBinary is given the bare body, without the header that File puts before it, so the
    // stream position can be compared directly with the length of the three sections.
    database.LoadBinary(stream);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(old.size()));
    EXPECT_EQ(database.IPv6().SegmentCount(), 0);
}

TEST(IPv6Section, BytesAfterTheThirdSectionWithoutTheMarkerAreIgnored) {
    const std::string marker = std::string("\x89IPv6\r\n\x1a", 8);
    // Near misses of the marker: unrelated text, its first 7 of 8 bytes, zeros longer than a
    // marker, and a complete section shifted by one byte. The last shows that the marker counts
    // only directly after the third section and is not searched for.
    for (const std::string& trailer : {std::string("trailing bytes"), std::string("\x89IPv6\r\n", 7),
                                       std::string(100, '\0'), "x" + FourthSection()}) {
        for (const char method : {'0', '2'}) {
            TTempFile file(File("IPBB", method, ThreeSections() + trailer));
            TIPv4Database database;
            ASSERT_NO_THROW(database.LoadFromFile(file.Path()));
            EXPECT_EQ(database.BlockCount(), 3);
            EXPECT_EQ(database.IPv6().SegmentCount(), 0);
        }
    }
    // And what follows a whole section is not read either.
    TTempFile file(File("IPBB", '1', ThreeSections() + FourthSection() + marker + "junk"));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    // The section's own count of 4 ends the reading, so the second marker is not taken as the
    // start of another section.
    EXPECT_EQ(database.IPv6().SegmentCount(), 4);
}

TEST(IPv6Section, CutAnywhereAfterTheMarkerIsNotValid) {
    const std::string whole = ThreeSections() + FourthSection();
    // The first cut leaves the 8-byte marker with nothing after it, not even a count; the last
    // drops a single byte. Shorter cuts would split the marker, and then the rest counts as
    // ignored trailing bytes, as the test above shows.
    for (size_t cut = ThreeSections().size() + 8; cut < whole.size(); ++cut)
        for (const char method : {'0', '1'})
            ASSERT_EQ(LoadError(File("IPBB", method, whole.substr(0, cut))), NotValid("PATH")) << cut << " " << method;
}

TEST(IPv6Section, DamagedSectionsAreNotValid) {
    // The count bound is 2^27 - 1 = 134217727. That count is itself allowed, but at 25 bytes a
    // record it would need over 3 GB, so it has to be refused by comparing it with what the body
    // holds. 2001:db8::1/64 sets the last bit, far outside its 64. The final case has a good first
    // record, which must not save the section.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"negative count", TIPv6Section().Marker().Count(-1).Bytes()},
        {"count above the list bound", TIPv6Section().Marker().Count(134217728).Bytes()},
        {"huge count in a tiny body", TIPv6Section().Marker().Count(134217727).Bytes()},
        {"prefix length 129", TIPv6Section().Marker().Count(1).Record("2001:db8::", 129, 0, "US", 2).Bytes()},
        {"bits after the prefix", TIPv6Section().Marker().Count(1).Record("2001:db8::1", 64, 0, "US", 2).Bytes()},
        {"second record damaged", TIPv6Section()
                                      .Marker()
                                      .Count(2)
                                      .Record("2001:db8::", 32, 0, "US", 2)
                                      .Record("2001:db9::", 255, 0, "US", 2)
                                      .Bytes()},
    };
    for (const auto& [name, section] : cases)
        for (const char method : {'0', '2'})
            EXPECT_EQ(LoadError(File("IPBB", method, ThreeSections() + section)), NotValid("PATH")) << name;
}

TEST(IPv6Section, UnknownCodesNameThemselvesLikeTheBlocks) {
    // The record is well formed here, so the message names the code instead of calling the file
    // not valid, and it carries no path.
    EXPECT_EQ(LoadError(File("IPBB", '0',
                             ThreeSections() + TIPv6Section().Marker().Count(1).Record("2001::", 32, 0, "ZZ", 2).Bytes())),
              "Unknown country code: ZZ");
    EXPECT_EQ(LoadError(File("IPBB", '0',
                             ThreeSections() + TIPv6Section().Marker().Count(1).Record("2001::", 32, 0, "US", 9).Bytes())),
              "Unknown NIC code: 9");
}

TEST(IPv6Section, ManySegmentsLoadWithoutSlack) {
    constexpr int count = 150000;
    TIPv6Section section;
    section.Marker().Count(count);
    // Records are written from the highest address down, so the load has to sort them. The index
    // is split over two groups: 149999 gives 2001:2:49ef:: and 0 gives 2001:0:0::. A /48 covers
    // exactly these three groups, so no two segments overlap.
    for (int i = count - 1; i >= 0; --i) {
        const std::string first = "2001:" + [&] {
            char group[24];
            std::snprintf(group, sizeof group, "%x:%x::", i >> 16, i & 0xFFFF);
            return std::string(group);
        }();
        section.Record(first.c_str(), 48, 20000101, "NL", 3);
    }
    // The three zero counts leave the body without registries, countries or blocks, so NL and
    // registry 3 resolve through the built-in tables.
    TTempFile file(File("IPBB", '0', TBinaryBody().Count(0).Count(0).Count(0).Bytes() + section.Bytes()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    ASSERT_EQ(database.IPv6().SegmentCount(), count);
    // Equal capacity and size mean that the list holds no spare room after the load; growing it by
    // plain push_back would normally leave some.
    EXPECT_EQ(database.IPv6().Segments().capacity(), database.IPv6().Segments().size());
    EXPECT_EQ(database.CountryIPv6(PackCode('N', 'L')).size(), static_cast<size_t>(count));
    // The record written last, for index 0, has become the first segment, which shows the sorting.
    EXPECT_EQ(IPv6ToStr(database.IPv6().GetSegment(0).First), "2001::");
}

} // namespace

// ---- the IPv6 section read on demand ----

TEST(DeferredIPv6Section, APlainBodyReadsItOnDemandAsItWouldHaveAtOnce) {
    TTempFile file(File("IPBB", '0', ThreeSections() + FourthSection()));
    for (const TLinkScope scope : {TLinkScope::Full, TLinkScope::Lookup}) {
        TIPv4Database now, deferred;
        now.LoadFromFile(file.Path(), scope);
        deferred.LoadFromFile(file.Path(), scope, TIPv6Loading::Deferred);
        EXPECT_EQ(IPv4Data(deferred), IPv4Data(now));
        EXPECT_EQ(deferred.IPv6().SegmentCount(), 0) << "nothing of the section read yet";
        deferred.LoadDeferredIPv6();
        EXPECT_EQ(PrefixLines(deferred), PrefixLines(now));
        const int at = deferred.IPv6().FindSegment(A("2a00:1000::5"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(deferred.IPv6().GetSegment(at).Country->Name, "Serbia");
        // The per-country lists are filled under Full scope only. Under Lookup the list is empty,
        // though the segment's own Country pointer is linked in both, as the line above checks.
        EXPECT_EQ(deferred.CountryIPv6(PackCode('J', 'P')).size(), scope == TLinkScope::Full ? 1u : 0u);
        deferred.LoadDeferredIPv6(); // once only: nothing is added twice
        EXPECT_EQ(deferred.IPv6().SegmentCount(), 4);
    }
}

TEST(DeferredIPv6Section, CompressedBodiesAndBodiesWithoutItLoadAsBefore) {
    for (const char method : {'1', '2'}) {
        TTempFile file(File("IPBB", method, ThreeSections() + FourthSection()));
        TIPv4Database database;
        database.LoadFromFile(file.Path(), TLinkScope::Full, TIPv6Loading::Deferred);
        // Deferred is a request, not a promise: with methods 1 and 2 the segments are there
        // although LoadDeferredIPv6 was never called.
        EXPECT_EQ(database.IPv6().SegmentCount(), 4) << method;
    }
    TTempFile old(File("IPBB", '0', ThreeSections()));
    TIPv4Database database;
    database.LoadFromFile(old.Path(), TLinkScope::Full, TIPv6Loading::Deferred);
    // With no section in the file nothing was put off, and the call must do nothing rather than
    // throw.
    database.LoadDeferredIPv6();
    EXPECT_EQ(database.IPv6().SegmentCount(), 0);
    EXPECT_EQ(database.BlockCount(), 3);
}

TEST(DeferredIPv6Section, ADamagedSectionIsNotValidWhenItIsRead) {
    // The count promises two records and one follows, so the damage can be told from the length
    // alone. The deferred load still accepts the file, and the IPv4 blocks can be searched before
    // the section is read.
    const std::string damaged = TIPv6Section().Marker().Count(2).Record("2001:db8::", 32, 0, "US", 2).Bytes();
    TTempFile file(File("IPBB", '0', ThreeSections() + damaged));
    TIPv4Database database;
    ASSERT_NO_THROW(database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred));
    EXPECT_GE(database.FindBlock(StrToIPv4("62.0.0.1")), 0);
    try {
        database.LoadDeferredIPv6();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message names the file although the failure comes in a later call that is given no
        // path, so the database has to remember it.
        EXPECT_EQ(e.Message(), fixture::NotValid(file.Path()));
    }
}

// ---- the IPv4 segments read on demand ----

TEST(DeferredIPv4Section, APlainBodyReadsItOnDemandAsItWouldHaveAtOnce) {
    TTempFile file(File("IPBB", '0', ThreeSections() + FourthSection()));
    // Runs the four pairings of link scope and IPv6 loading, because the two sections are put off
    // independently of each other.
    for (const TLinkScope scope : {TLinkScope::Full, TLinkScope::Lookup})
        for (const TIPv6Loading ipv6 : {TIPv6Loading::Now, TIPv6Loading::Deferred}) {
            SCOPED_TRACE(testing::Message() << (scope == TLinkScope::Full ? "full" : "lookup")
                                            << (ipv6 == TIPv6Loading::Now ? ", IPv6 now" : ", IPv6 deferred"));
            TIPv4Database now, deferred;
            now.LoadFromFile(file.Path(), scope);
            deferred.LoadFromFile(file.Path(), scope, ipv6, TIPv4Loading::Deferred);
            EXPECT_EQ(deferred.BlockCount(), 0) << "no segment read yet";
            // The file's own countries are there at once: the IPv6 segments link to them.
            EXPECT_GE(deferred.FindCountry(PackCode('R', 'S')), 0);
            if (ipv6 == TIPv6Loading::Deferred)
                deferred.LoadDeferredIPv6(); // the IPv6 section first, then the blocks before it
            // Compared before the blocks are read, so the IPv6 segments must not depend on them.
            EXPECT_EQ(PrefixLines(deferred), PrefixLines(now));
            deferred.LoadDeferredIPv4();
            EXPECT_EQ(IPv4Data(deferred), IPv4Data(now));
            const int at = deferred.FindBlock(StrToIPv4("41.0.0.5"));
            ASSERT_GE(at, 0);
            EXPECT_EQ(deferred.GetBlock(at).Country->Name, "Serbia");
            // The list for GB can be dereferenced under both scopes; under Lookup it is merely
            // empty.
            EXPECT_EQ(deferred.CountryBlocks(PackCode('G', 'B'))->size(), scope == TLinkScope::Full ? 1u : 0u);
            deferred.LoadDeferredIPv4(); // once only
            deferred.LoadDeferredIPv6();
            EXPECT_EQ(deferred.BlockCount(), 3);
            EXPECT_EQ(deferred.IPv6().SegmentCount(), 4);
        }
}

TEST(DeferredIPv4Section, CompressedBodiesReadItAtOnce) {
    for (const char method : {'1', '2'}) {
        TTempFile file(File("IPBB", method, ThreeSections() + FourthSection()));
        TIPv4Database database;
        database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
        EXPECT_EQ(database.BlockCount(), 3) << method;
        EXPECT_EQ(database.IPv6().SegmentCount(), 4) << method;
    }
}

// A section shorter than its count is not valid at once, as the file's size tells; what only the
// records themselves tell (an unknown country) comes when they are read, with the message that loading
// them at once gives.
TEST(DeferredIPv4Section, ACutSectionAtOnceAnUnknownCodeWhenRead) {
    // Both lists are empty, so the codes resolve through the built-in tables. Only the second
    // record takes the varying code: the first one is good, and a reader has to get past it to
    // meet the fault.
    const auto blocks = [](const char* code) {
        return TBinaryBody()
            .Count(0)
            .Count(0)
            .Count(2)
            .Block(StrToIPv4("3.0.0.0"), 256, 0, "US", 2)
            .Block(StrToIPv4("4.0.0.0"), 256, 0, code, 2)
            .Bytes();
    };
    const std::string whole = blocks("US");
    // Two blocks need 2 x 16 = 32 bytes and the cut leaves 31. LoadFromFile itself must throw,
    // although reading the blocks is deferred.
    TTempFile cut(File("IPBB", '0', whole.substr(0, whole.size() - 1)));
    TIPv4Database database;
    try {
        database.LoadFromFile(cut.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), fixture::NotValid(cut.Path()));
    }

    const std::string unknown = blocks("XQ");
    TTempFile file(File("IPBB", '0', unknown));
    TIPv4Database now;
    try {
        now.LoadFromFile(file.Path(), TLinkScope::Lookup);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown country code: XQ");
    }
    TIPv4Database deferred;
    // Outside any try block on purpose: the size fits the count, so an exception here would fail
    // the test. The unknown code may surface only in LoadDeferredIPv4.
    deferred.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    try {
        deferred.LoadDeferredIPv4();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown country code: XQ");
    }
}
