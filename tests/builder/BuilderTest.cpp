/*
 * Checks the database builder end to end: small input texts are written to a temporary folder,
 * built into a database file, loaded back with TIPv4Database and compared with tables worked out
 * by hand. The build report that comes with the file is checked along the way for dropped,
 * overlapped and merged records and for the chosen date. Other tests drive the tor and delegation
 * line readers directly through a recording sink, or call the file writer with an image made by
 * hand. The last two load whole registry files and compare the result with the records read
 * separately from the same files. Each test makes its own folder or sink, so they share no state
 * and can run in any order.
 */
#include "builder/BuilderFixture.h"
#include "support/DelegationFiles2014.h"

#include "address/AddressText.h"
#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"
#include "builder/DelegationStatsReader.h"
#include "model/IPv4Database.h"
#include "builder/TorGeoipReader.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>

using namespace builder_fixture;

namespace {

// One expected block, with both ends inclusive. Date is 0 in the tor rows, because a tor range
// states no date of its own.
struct TExpected {
    const char* First;
    const char* Last;
    const char* Code;
    TNicCode NIC;
    uint32_t Date;
    bool InText; // an IPDB file can carry it
};

// What the delegation fixture must give, worked out by hand from its lines.
const TExpected DelegationExpected[] = {
    {"2.0.0.0", "2.15.255.255", "FR", NicRipe, 20100712, true},
    {"31.7.32.0", "31.7.39.255", "RS", NicRipe, 20101027, false},
    {"62.0.0.0", "62.0.15.255", "GB", NicRipe, 19970401, true},
    {"2.16.0.0", "2.23.255.255", "EU", NicRipe, 20100910, true},
    {"41.0.0.0", "41.31.255.255", "ZA", NicAfrinic, 20071126, false},
    {"41.79.100.0", "41.79.103.255", "SS", NicAfrinic, 20120425, false},
    {"1.0.16.0", "1.0.31.255", "JP", NicApnic, 20110412, true},
    {"200.128.0.0", "200.128.2.255", "BR", NicLacnic, 19980101, true},
    {"3.0.0.0", "3.255.255.255", "US", NicArin, 19880223, true},
    {"255.255.255.0", "255.255.255.255", "US", NicArin, 20140615, true},
};

// What the tor fixture must give: each range as its fewest CIDR blocks, registries by /8.
const TExpected TorExpected[] = {
    {"1.0.0.0", "1.0.0.255", "AU", NicApnic, 0, true},
    {"1.0.1.0", "1.0.1.255", "CN", NicApnic, 0, true},
    {"1.0.2.0", "1.0.3.255", "CN", NicApnic, 0, true},
    {"2.255.255.255", "2.255.255.255", "US", NicRipe, 0, true},
    {"3.0.0.0", "3.0.0.255", "US", NicArin, 0, true},
    {"3.0.1.0", "3.0.1.0", "US", NicArin, 0, true},
    {"41.0.0.0", "41.0.0.255", "RS", NicAfrinic, 0, false},
    {"10.1.0.0", "10.1.0.3", "GB", NicIana, 0, true},
    {"10.1.0.4", "10.1.0.5", "GB", NicIana, 0, true},
};


// Every expected segment is found at its first and its last address with its country, registry and
// date; those an IPDB file cannot carry are absent from it.
void ExpectSegments(const TIPv4Database& database, const std::vector<TExpected>& expected, TDatabaseTag tag) {
    // Counts the rows that should be in the file, so that the check after the loop also catches
    // blocks nobody expected.
    int carried = 0;
    for (const TExpected& e : expected) {
        SCOPED_TRACE(std::string(e.First) + " " + e.Code);
        const TIPv4 first = StrToIPv4(e.First);
        const int index = database.FindBlock(first);
        // A row the text format cannot hold must be absent, not stored under another country or
        // registry. It is left out of the count, so the final total differs between the two tags.
        if (tag == TDatabaseTag::Text && !e.InText) {
            EXPECT_EQ(index, -1);
            continue;
        }
        ++carried;
        // A failed ASSERT leaves only this helper; the calling test goes on. Here it keeps -1 from
        // being used as an index in GetBlock.
        ASSERT_GE(index, 0);
        const TIPv4 last = StrToIPv4(e.Last); // 255.255.255.255 gives all bits set, as it should here
        // Both ends must give the same index, which proves that the range was not cut into several
        // blocks.
        EXPECT_EQ(database.FindBlock(last), index);
        const TIPv4Block& block = database.GetBlock(index);
        EXPECT_EQ(block.StartIP, first);
        EXPECT_EQ(uint64_t{block.Count}, uint64_t{last} - first + 1);
        EXPECT_EQ(CodeText(block.Code), e.Code);
        EXPECT_EQ(block.NIC, e.NIC);
        EXPECT_EQ(block.Date, e.Date);
        // The loader must have tied the block to its country and registry entries. Both pointers
        // are asserted because the next check reads through Center.
        ASSERT_NE(block.Country, nullptr);
        ASSERT_NE(block.Center, nullptr);
        EXPECT_EQ(block.Center->Code, e.NIC);
    }
    // Together with the lookups above this makes the match exact: no expected row is missing and
    // no further block is present.
    EXPECT_EQ(database.BlockCount(), carried);
}

using TFormat = std::tuple<TDatabaseTag, TBodyMethod>;

// The parameter is a pair of file tag and body compression. The class holds no state, since each
// test makes its own folder.
class BuilderRoundTrip : public testing::TestWithParam<TFormat> {};

TEST_P(BuilderRoundTrip, DelegationStatisticsComeBackFromTheLoader) {
    const auto [tag, method] = GetParam();
    TTempFolder folder;
    const std::string input = folder.Write("delegated", DelegationFixture);
    // The options are the tag, no merging and a date of 0, which leaves the header date to be
    // taken from the input.
    const TBuilt built = Build(folder, {input}, {tag, false, 0}, method);

    TIPv4Database database;
    database.LoadFromFile(built.Path);
    ExpectSegments(database, {std::begin(DelegationExpected), std::end(DelegationExpected)}, tag);
    EXPECT_EQ(database.Created(), std::chrono::year_month_day(std::chrono::year(2014), std::chrono::June, std::chrono::day(30)));
    // Records turned away for their status are counted whatever the tag, so this stands outside
    // the branch below.
    EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::Status)], 3u);
    if (tag == TDatabaseTag::Binary) {
        // AFRINIC and the countries the built-in table lacks travel in the file, with their real names.
        const int afrinic = database.FindCenter(NicAfrinic);
        // FindCenter and FindCountry give an index, so each is asserted before it is used to fetch
        // the entry.
        ASSERT_GE(afrinic, 0);
        EXPECT_EQ(database.GetCenter(afrinic).Name, "AFRINIC");
        const int serbia = database.FindCountry(Code("RS"));
        ASSERT_GE(serbia, 0);
        EXPECT_EQ(database.GetCountry(serbia).Name, "Serbia");
        EXPECT_EQ(database.GetCountry(serbia).Capital, "Belgrade");
        EXPECT_EQ(database.GetCountry(database.FindCountry(Code("SS"))).Name, "South Sudan");
        // The built-in table gives 245 countries, as the text branch shows. RS and SS come on top
        // of them from the file, which makes 247; the sixth center is AFRINIC in the same way.
        EXPECT_EQ(database.CountryCount(), 245 + 2);
        EXPECT_EQ(database.CenterCount(), 6);
    } else {
        // The registry is judged before the country: the ZA and SS rows both count under
        // TextRegistry, although SS is also a country that text cannot carry. That leaves RS as
        // the one record under TextCountry and the one code named in TextCodes.
        EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::TextRegistry)], 2u);
        EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::TextCountry)], 1u);
        EXPECT_EQ(built.Report.TextCodes, std::vector<TCountryCode>{Code("RS")});
        EXPECT_EQ(database.CountryCount(), 245);
        EXPECT_EQ(database.CenterCount(), 5);
    }
}

TEST_P(BuilderRoundTrip, TorTableComesBackFromTheLoader) {
    const auto [tag, method] = GetParam();
    TTempFolder folder;
    const std::string input = folder.Write("geoip", TorFixture);
    const TBuilt built = Build(folder, {input}, {tag, false, 0}, method);

    TIPv4Database database;
    database.LoadFromFile(built.Path);
    ExpectSegments(database, {std::begin(TorExpected), std::end(TorExpected)}, tag);
    // The table states its date only in its "Generated:" comment.
    EXPECT_EQ(built.Report.Date, 20260625u);
    // One drop of six addresses shows that a range without a country is counted whole, before it
    // is cut into CIDR blocks: six is no power of two, so cutting first would have given at least
    // two drops.
    EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::NoCountry)], 1u);
    EXPECT_EQ(built.Report.DroppedAddresses[static_cast<size_t>(TDropReason::NoCountry)], 6u);
    EXPECT_EQ(database.FindBlock(StrToIPv4("2.0.0.3")), -1);
}

// Two tags times three methods run each of the tests above six times.
INSTANTIATE_TEST_SUITE_P(AllFormats, BuilderRoundTrip,
                         testing::Combine(testing::Values(TDatabaseTag::Text, TDatabaseTag::Binary),
                                          testing::Values(TBodyMethod::Plain, TBodyMethod::ZLib, TBodyMethod::BZip2)),
                         [](const testing::TestParamInfo<TFormat>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, hence the underscore as the joint.
                             return std::string(TagText(std::get<0>(info.param))) + "_" +
                                    MethodText(std::get<1>(info.param));
                         });

TEST(Builder, HeaderCarriesTagMethodAndDate) {
    TTempFolder folder;
    const std::string input = folder.Write("delegated", DelegationFixture);
    // Each expected text is seven characters of tag, version and method followed by the eight
    // digits of the date. The seventh character tells the method: 0 for plain, 1 for zlib and 2
    // for bzip2.
    for (const auto& [tag, method, header] :
         {std::tuple{TDatabaseTag::Binary, TBodyMethod::BZip2, "IPBB10220140630"},
          std::tuple{TDatabaseTag::Text, TBodyMethod::ZLib, "IPDB10120140630"},
          std::tuple{TDatabaseTag::Text, TBodyMethod::Plain, "IPDB10020140630"}}) {
        const TBuilt built = Build(folder, {input}, {tag, false, 0}, method);
        std::ifstream file(built.Path, std::ios::binary);
        // Filled with zero bytes first, so a file shorter than 16 bytes fails the comparison
        // instead of leaving it undefined.
        std::string bytes(16, '\0');
        file.read(bytes.data(), 16);
        EXPECT_EQ(bytes.substr(0, 7), std::string(header).substr(0, 7));
        // The date starts at byte 8 of the file but at character 7 of the expected text. Byte 7 of
        // the file lies between the two parts and is not compared.
        EXPECT_EQ(bytes.substr(8), std::string(header).substr(7));
    }
}

// Later records win the addresses they share with earlier ones, across inputs and within one input.
TEST(Builder, LaterRecordWinsAnOverlap) {
    TTempFolder folder;
    // A whole /16 of 65536 addresses, into which the second input then cuts three holes of 256.
    const std::string first = folder.Write("first", "arin|US|ipv4|10.0.0.0|65536|20000101|allocated\n");
    const std::string second = folder.Write("second",
                                            "arin|CA|ipv4|10.0.128.0|256|20010101|assigned\n"
                                            "arin|US|ipv4|10.0.4.0|256|20020101|assigned\n"
                                            "ripencc|DE|ipv4|10.0.200.0|256|20030101|assigned\n"
                                            "ripencc|FR|ipv4|10.0.200.0|256|20040101|assigned\n");
    // The same inputs are built both ways, because the overlap figures must not depend on merging;
    // only the segment counts may.
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "not merged");
        const TBuilt built = Build(folder, {first, second}, {TDatabaseTag::Binary, merge, 0});
        TIPv4Database database;
        database.LoadFromFile(built.Path);
        struct TSegment {
            const char* Start;
            uint32_t Count;
            const char* Code;
            uint32_t Date;
        };
        const std::vector<TSegment> separate = {
            {"10.0.0.0", 1024, "US", 20000101},   {"10.0.4.0", 256, "US", 20020101},
            {"10.0.5.0", 31488, "US", 20000101},  {"10.0.128.0", 256, "CA", 20010101},
            {"10.0.129.0", 18176, "US", 20000101}, {"10.0.200.0", 256, "FR", 20040101},
            {"10.0.201.0", 14080, "US", 20000101}};
        // The first three US pieces touch and become one: 1024 + 256 + 31488 = 32768, and the
        // newest of their dates, 20020101, is kept. The later US pieces stay apart because CA and
        // FR lie between them.
        const std::vector<TSegment> merged = {
            {"10.0.0.0", 32768, "US", 20020101},  {"10.0.128.0", 256, "CA", 20010101},
            {"10.0.129.0", 18176, "US", 20000101}, {"10.0.200.0", 256, "FR", 20040101},
            {"10.0.201.0", 14080, "US", 20000101}};
        const std::vector<TSegment>& want = merge ? merged : separate;
        // Asserted, not just expected, because the loop below indexes the database by the size of
        // the wanted list.
        ASSERT_EQ(database.BlockCount(), static_cast<int>(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            const TIPv4Block& block = database.GetBlock(static_cast<int>(i));
            EXPECT_EQ(IPv4ToStr(block.StartIP), want[i].Start);
            EXPECT_EQ(block.Count, want[i].Count) << want[i].Start;
            EXPECT_EQ(CodeText(block), want[i].Code) << want[i].Start;
            EXPECT_EQ(block.Date, want[i].Date) << want[i].Start;
        }
        EXPECT_EQ(database.GetBlock(database.FindBlock(StrToIPv4("10.0.200.9"))).NIC, NicRipe);
        const TBuildReport& report = built.Report;
        EXPECT_EQ(report.OverlapAddresses, 768u);
        EXPECT_EQ(report.ChangedAddresses, 512u); // the US record under US changes nothing
        // Trimmed and split both count the /16, the one record that loses part of its addresses;
        // it is left in four pieces. CA, the newer US record and FR stay whole, and DE is lost
        // entirely and counted as a drop.
        EXPECT_EQ(report.TrimmedRecords, 1u);
        EXPECT_EQ(report.SplitRecords, 1u);
        EXPECT_EQ(report.Dropped[static_cast<size_t>(TDropReason::Overlapped)], 1u); // DE, wholly under FR
        EXPECT_EQ(report.Segments, merge ? 5u : 7u);
        // Two joints vanish when three pieces become one, which is the difference between 7 and 5
        // segments.
        EXPECT_EQ(report.MergedSegments, merge ? 2u : 0u);
    }
}

// Touching segments of one country stay apart unless merging is asked for.
TEST(Builder, TouchingSegmentsStayApartWithoutMerge) {
    TTempFolder folder;
    const std::string input = folder.Write("in",
                                           "apnic|JP|ipv4|1.0.16.0|256|20110412|allocated\n"
                                           "apnic|JP|ipv4|1.0.17.0|256|20110413|allocated\n"
                                           "apnic|CN|ipv4|1.0.18.0|256|20110414|allocated\n"
                                           "ripencc|JP|ipv4|1.0.19.0|256|20110414|allocated\n");
    // Four touching records give four segments, even the two JP ones that differ only in start and
    // date.
    EXPECT_EQ(Build(folder, {input}, {TDatabaseTag::Binary, false, 0}).Report.Segments, 4u);
    const TBuilt merged = Build(folder, {input}, {TDatabaseTag::Binary, true, 0});
    // Only the first two records join. The last JP record does not touch them, since the CN record
    // lies between.
    EXPECT_EQ(merged.Report.Segments, 3u);
    TIPv4Database database;
    database.LoadFromFile(merged.Path);
    const TIPv4Block& joined = database.GetBlock(database.FindBlock(StrToIPv4("1.0.16.0")));
    // The joined segment spans both records, 256 + 256 addresses, and carries the later of the two
    // dates.
    EXPECT_EQ(joined.Count, 512u);
    EXPECT_EQ(joined.Date, 20110413u);
}

// An independent decomposition: split the aligned block in halves until each half lies wholly inside
// or wholly outside the range. This gives the unique fewest exact CIDR cover.
void MinimalCover(uint64_t first, uint64_t last, uint64_t blockFirst, uint64_t size,
                  std::vector<std::pair<TIPv4, TIPv4>>& out) {
    // Positions and sizes are 64-bit because the first call passes a size of 2^32, which a 32-bit
    // value cannot hold.
    const uint64_t blockLast = blockFirst + size - 1;
    if (blockLast < first || blockFirst > last)
        return;
    // A block wholly inside is taken whole and not split further, which is what keeps the cover
    // minimal.
    if (blockFirst >= first && blockLast <= last) {
        out.emplace_back(static_cast<TIPv4>(blockFirst), static_cast<TIPv4>(blockLast));
        return;
    }
    MinimalCover(first, last, blockFirst, size / 2, out);
    MinimalCover(first, last, blockFirst + size / 2, size / 2, out);
}

TEST(Builder, TorRangeBecomesTheFewestCidrBlocks) {
    std::vector<std::pair<TIPv4, TIPv4>> ranges = {
        {0, 0}, {0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {StrToIPv4("1.0.0.1"), StrToIPv4("1.0.0.6")},
        {StrToIPv4("1.0.0.0"), StrToIPv4("1.0.0.255")}, {StrToIPv4("1.0.1.0"), StrToIPv4("1.0.3.255")},
        {StrToIPv4("9.255.255.255"), StrToIPv4("10.0.0.0")}, {1, 0xFFFFFFFEu}};
    // With a fixed seed mt19937 yields the same numbers on each run, so a failing range can be
    // reproduced.
    std::mt19937 random(42);
    for (int i = 0; i < 300; ++i) {
        // Odd turns make short ranges of at most 5000 addresses, even turns join two arbitrary
        // ones. A short range that runs past the last address wraps to a small number, and the
        // swap below turns it into a valid long range.
        TIPv4 a = random(), b = i % 2 ? a + (random() % 5000) : random();
        if (b < a)
            std::swap(a, b);
        ranges.emplace_back(a, b);
    }
    for (const auto& [first, last] : ranges) {
        std::vector<std::pair<TIPv4, TIPv4>> got, want;
        ForEachCidrBlock(first, last, [&](TIPv4 f, TIPv4 l) { got.emplace_back(f, l); });
        MinimalCover(first, last, 0, uint64_t{1} << 32, want);
        // Comparing the lists checks the order of the blocks as well as their bounds.
        EXPECT_EQ(got, want) << IPv4ToStr(first) << " - " << IPv4ToStr(last);
    }
    std::vector<std::pair<TIPv4, TIPv4>> six;
    ForEachCidrBlock(StrToIPv4("1.0.0.1"), StrToIPv4("1.0.0.6"), [&](TIPv4 f, TIPv4 l) { six.emplace_back(f, l); });
    EXPECT_EQ(six.size(), 4u); // /32, /31, /31, /32
}

// A recording sink, to see what the tor reader makes of one line.
class TRecorder : public TRecordSink {
public:
    // Records are copied into the list, so they can be examined after the line has been parsed.
    void AddRecord(const TBuildRecord& record) override { Records.push_back(record); }
    void DropRecord(TDropReason reason, const TBuildRecord&) override { Drops.push_back(reason); }
    void AddRecord6(const TBuildRecord6& record) override { Records6.push_back(record); }
    // Drops of IPv4 and IPv6 records go into one list with just their reason; the record itself is
    // not kept.
    void DropRecord6(TDropReason reason, const TBuildRecord6&) override { Drops.push_back(reason); }
    void StateDate(uint32_t date) override { Dates.push_back(date); }
    std::vector<TBuildRecord> Records;
    std::vector<TBuildRecord6> Records6;
    std::vector<TDropReason> Drops;
    std::vector<uint32_t> Dates;
};

TEST(Builder, TorRangeSplitsOnlyWhereTheRegistryChanges) {
    TRecorder sink;
    TTorGeoipReader reader(sink);
    // 4.0.0.0 - 9.255.255.255: ARIN 4, RIPE 5, ARIN 6..9: the CIDR blocks of 4.0.0.0/8, 5.0.0.0/8, 6.0.0.0/7
    // and 8.0.0.0/7.
    reader.ParseLine(std::to_string(StrToIPv4("4.0.0.0")) + "," + std::to_string(StrToIPv4("9.255.255.255")) + ",us");
    ASSERT_EQ(sink.Records.size(), 4u);
    const std::pair<const char*, TNicCode> want[] = {
        {"4.0.0.0", NicArin}, {"5.0.0.0", NicRipe}, {"6.0.0.0", NicArin}, {"8.0.0.0", NicArin}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.Records[i].First, StrToIPv4(want[i].first));
        EXPECT_EQ(sink.Records[i].NIC, want[i].second);
        // The line gave the code as "us"; the reader turns it into capitals.
        EXPECT_EQ(CodeText(sink.Records[i].Code), "US");
        EXPECT_EQ(sink.Records[i].Date, 0u);
    }
    // A /7 is two /8s, 2 x 2^24 = 2^25 addresses, so the boundary between 6 and 7, where the
    // registry stays the same, caused no cut.
    EXPECT_EQ(sink.Records[2].Addresses(), uint64_t{1} << 25);
}

// A record may end on the last address, 255.255.255.255, and not one past it (that is a bad count, above).
TEST(Builder, ARecordMayEndOnTheLastAddress) {
    TRecorder sink;
    TDelegationStatsReader reader(sink);
    reader.ParseLine("arin|US|ipv4|255.255.255.0|256|19880223|assigned");
    ASSERT_EQ(sink.Records.size(), 1u);
    EXPECT_EQ(sink.Records[0].First, StrToIPv4("255.255.255.0"));
    EXPECT_EQ(sink.Records[0].Addresses(), 256u);
    EXPECT_THROW(reader.ParseLine("arin|US|ipv4|255.255.255.0|257|19880223|assigned"), EBuildInputError);
}

// An input that is neither format, or that breaks its format, is refused naming the file and line.
TEST(Builder, UnreadableInputNamesFileAndLine) {
    // Longer than the 65535 bytes a line may have.
    const std::string longLine(70000, 'x');
    const std::tuple<std::string, std::string> cases[] = {
        {"# comment\n\nhello world\n", ":3: neither delegation statistics"},
        {"1,2\n", ":1: neither delegation statistics (registry|cc|type|start|value|date|status) nor a tor geoip "
                  "range (first,last,CC)"},
        {"xnic|US|ipv4|3.0.0.0|256|19880223|assigned\n", ":1: neither"},
        {"# only comments\n#\n", ": holds no data lines"},
        {"2|apnic|20140630|1|0|20140630|+1000\napnic|JP|ipv4|1.0.16|256|20110412|allocated\n",
         ":2: bad start address \"1.0.16\""},
        {"arin|US|ipv4|3.0.0.0|256|19880223|assigned\nxnic|US|ipv4|3.0.0.0|256|19880223|assigned\n",
         ":2: unknown registry \"xnic\""},
        {"arin|US|ipv4|255.255.255.0|512|19880223|assigned\n", ":1: bad address count \"512\""},
        {"arin|US|ipv4|255.255.255.0|257|19880223|assigned\n", ":1: bad address count \"257\""},
        {"arin|US|ipv4|3.0.0.0|0|19880223|assigned\n", ":1: bad address count \"0\""},
        {"arin|US|ipv4|3.0.0.0|256|1988-02-23|assigned\n", ":1: bad date \"1988-02-23\""},
        {"arin|US|ipv4|3.0.0.0|256|20141399|assigned\n", ":1: bad date \"20141399\""},
        {"arin|US|ipv4|3.0.0.0|256|20130229|assigned\n", ":1: bad date \"20130229\""},
        {"2|arin|20140630|1|19830101|20140631|-0500\n", ":1: bad date \"20140631\""},
        {"1,2,US\nripencc|FR|ipv4|2.0.0.0|256|20100712|allocated\n", ":2: not a tor geoip range"},
        {"5,2,US\n", ":1: range ends before it starts"},
        {"1,2,U1\n", ":1: bad country code \"U1\""},
        {"1,2,US\n" + longLine + "\n", ":2: line longer than 65535 bytes"},
    };
    TTempFolder folder;
    for (const auto& [contents, message] : cases) {
        const std::string path = folder.Write("input", contents);
        // A new builder for each case, so that no records or settings from a refused input reach
        // the next one.
        TDatabaseBuilder builder({});
        try {
            builder.AddInput(path);
            // Reached only if the input was accepted. The text is cut to 60 characters because one
            // case holds a line of 70000.
            ADD_FAILURE() << "accepted: " << contents.substr(0, 60);
        } catch (const EBuildInputError& e) {
            // rfind with position 0 tests for a prefix: the message must begin with path and line,
            // while its tail is left open.
            EXPECT_EQ(e.Message().rfind(path + message, 0), 0u) << e.Message();
        }
    }
}

// An input that is a pipe (cat x | ornavo-cli build -o y /dev/stdin) has no size and cannot seek.
TEST(Builder, AnInputThatIsAPipeIsRead) {
    TTempFolder folder;
    const std::string fifo = folder.Path("pipe");
    // The mode lets only the owner read and write the pipe.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO never waits for the other side, so the test cannot hang.
    std::thread writer([&fifo] {
        const int handle = ::open(fifo.c_str(), O_RDWR);
        const std::string line = "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n";
        if (handle >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the reader has to wait for the data
            // The result is kept only to satisfy a compiler that warns when it is ignored; a write
            // that fails shows up in the line count checked below.
            [[maybe_unused]] const ssize_t written = ::write(handle, line.data(), line.size());
            ::close(handle);
        }
    });
    TDatabaseBuilder builder({});
    TInputSummary summary;
    // The exception is caught here so that join is still reached: destroying a thread that has not
    // been joined ends the whole program.
    try {
        summary = builder.AddInput(fifo);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
    }
    writer.join();
    EXPECT_EQ(summary.Lines, 1u);
    // The single record must also survive the build, not just be counted as a line.
    EXPECT_EQ(builder.Build().Image.Blocks.size(), 1u);
}

TEST(Builder, HeaderDateIsTheOptionOrTheNewestStatedDate) {
    TTempFolder folder;
    const std::string older = folder.Write("older", "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n");
    const std::string newer = folder.Write("newer", "arin|US|ipv4|4.0.0.0|256|20120229|assigned\n");
    const std::string undated = folder.Write("undated", "arin|US|ipv4|5.0.0.0|256||assigned\n");
    // The newer file is given first, so the result shows that dates are compared and that the last
    // input does not simply win.
    EXPECT_EQ(Build(folder, {newer, older}, {}).Report.Date, 20120229u);
    // A date in the options wins even over a newer one in the data: 20030301 is used although a
    // record states 20120229.
    const TBuilt option = Build(folder, {newer, older}, {TDatabaseTag::Binary, false, 20030301});
    EXPECT_EQ(option.Report.Date, 20030301u);
    TIPv4Database database;
    database.LoadFromFile(option.Path);
    EXPECT_EQ(database.Created(), std::chrono::year_month_day(std::chrono::year(2003), std::chrono::March, std::chrono::day(1)));
    // With an empty date field and no option nothing states a date, so the current day is used.
    // Its value changes from run to run, hence only its source and validity are checked.
    const TBuilt today = Build(folder, {undated}, {});
    EXPECT_EQ(today.Report.DateSource, TDateSource::Today);
    EXPECT_TRUE(IsValidDate(today.Report.Date));
}

TEST(Builder, UnknownCountryCodesAreDroppedAndNamed) {
    TTempFolder folder;
    const std::string input = folder.Write("in",
                                           "ripencc|QQ|ipv4|2.0.0.0|256|20100712|allocated\n"
                                           "ripencc|QQ|ipv4|2.0.1.0|256|20100712|allocated\n"
                                           "ripencc|FR|ipv4|2.0.2.0|256|20100712|allocated\n");
    const TBuilt built = Build(folder, {input}, {});
    EXPECT_EQ(built.Report.Segments, 1u);
    // Both QQ records count as drops, but the code is named once in UnknownCodes. The FR record
    // after them is still built, so an unknown code does not stop the input.
    EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::UnknownCountry)], 2u);
    EXPECT_EQ(built.Report.UnknownCodes, std::vector<TCountryCode>{Code("QQ")});
}

// A file the loader would refuse is never put in place, and an older file there stays as it was.
TEST(Builder, FailedWriteLeavesTheTargetAlone) {
    TTempFolder folder;
    const std::string target = folder.Write("country.ip4", "old contents");
    // The image is filled by hand because the builder would drop a record with the code QQ before
    // it reached the writer.
    TDatabaseImage image;
    image.Date = 20140630;
    image.Blocks.push_back({StrToIPv4("2.0.0.0"), 256, 0, Code("QQ"), NicRipe, false});
    try {
        WriteDatabase(target, image, TDatabaseTag::Binary, TBodyMethod::Plain);
        ADD_FAILURE() << "written";
    } catch (const Exception& e) {
        // The wording shows that the refusal came from the country code and not from some other
        // failure, such as a file that could not be opened.
        EXPECT_NE(std::string(e.what()).find("Unknown country code: QQ"), std::string::npos) << e.what();
    }
    std::ifstream file(target);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "old contents");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"country.ip4"}); // no temporary file left

    // The same image with a known code goes through, so the code alone was the obstacle. The
    // existing target is replaced, and again no second file stays in the folder.
    image.Blocks[0].Code = Code("FR");
    WriteDatabase(target, image, TDatabaseTag::Binary, TBodyMethod::ZLib);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"country.ip4"});
    // The writer does not create missing folders; it reports the failure by throwing.
    EXPECT_THROW(WriteDatabase(folder.Path("missing/country.ip4"), image, TDatabaseTag::Binary, TBodyMethod::Plain),
                 Exception);
}

// The four registries' files of June 2014 all together.
class RealFiles : public testsupport::TDelegationFiles2014<testing::Test> {
protected:
    // One record as read from the registry files without the builder, so that the built database
    // has something independent to be compared with.
    struct TLine {
        TIPv4 Start;
        uint32_t Count;
        std::string Code;
        std::string Registry;
    };
    // Every allocated or assigned IPv4 record.
    std::vector<TLine> Records() const {
        std::vector<TLine> lines;
        // The fields follow the order registry|cc|type|start|value|date|status, so 3 is the start,
        // 4 the count and 6 the status. UK is rewritten to GB because the database is expected to
        // hold such records under GB.
        for (const std::vector<std::string>& f : RecordFields("ipv4"))
            if (f[6] == "allocated" || f[6] == "assigned")
                lines.push_back({StrToIPv4(f[3]), static_cast<uint32_t>(std::stoul(f[4])), f[1] == "UK" ? "GB" : f[1], f[0]});
        return lines;
    }
};

TNicCode NicOfRegistryName(const std::string& name) {
    // Names other than the three tested fall through to NicRipe, and that includes "arin". The
    // function therefore fits only records of these three registries and of RIPE.
    return name == "afrinic" ? NicAfrinic : name == "apnic" ? NicApnic : name == "lacnic" ? NicLacnic : NicRipe;
}

TEST_F(RealFiles, EveryRecordIsFoundInTheBinaryFile) {
    TTempFolder folder;
    const TBuilt built = Build(folder, Inputs, {});
    TIPv4Database database;
    database.LoadFromFile(built.Path);
    const std::vector<TLine> records = Records();
    // Keeps the test from passing on an empty or cut-off set of files, where the loop would have
    // nothing to check.
    ASSERT_GT(records.size(), 80000u);
    // One block per record means that nothing was dropped, split or joined on the way.
    EXPECT_EQ(database.BlockCount(), static_cast<int>(records.size()));
    // A sample of one record in seven is looked up; the total above covers them all by number.
    for (size_t i = 0; i < records.size(); i += 7) {
        const TLine& r = records[i];
        const int index = database.FindBlock(r.Start + r.Count - 1);
        ASSERT_GE(index, 0) << IPv4ToStr(r.Start);
        const TIPv4Block& block = database.GetBlock(index);
        EXPECT_EQ(block.StartIP, r.Start);
        EXPECT_EQ(block.Count, r.Count);
        EXPECT_EQ(CodeText(block.Code), r.Code) << IPv4ToStr(r.Start);
        EXPECT_EQ(block.NIC, NicOfRegistryName(r.Registry));
    }
    EXPECT_EQ(built.Report.Date, 20140630u);
    const auto& added = built.Report.AddedCountries;
    // These codes must be among the countries added to the built-in table. Others may be there
    // too, since the list is searched and not compared as a whole.
    for (const char* code : {"RS", "ME", "SS", "CW", "SX", "BQ", "GG", "IM", "JE"})
        EXPECT_NE(std::find(added.begin(), added.end(), Code(code)), added.end()) << code;
}

TEST_F(RealFiles, TextFileCarriesAllButAfrinicAndNewCountries) {
    TTempFolder folder;
    const TBuilt built = Build(folder, Inputs, {TDatabaseTag::Text, false, 0}, TBodyMethod::ZLib);
    TIPv4Database database;
    database.LoadFromFile(built.Path);
    const std::vector<TLine> records = Records();
    // Each record falls into exactly one of the three counts, which are then held against the
    // report and the number of blocks.
    size_t afrinic = 0, found = 0, missing = 0;
    for (const TLine& r : records) {
        const int index = database.FindBlock(r.Start);
        if (r.Registry == "afrinic") {
            ++afrinic;
            EXPECT_EQ(index, -1);
        } else if (index >= 0) {
            ++found;
            EXPECT_EQ(CodeText(database.GetBlock(index).Code), r.Code);
        } else {
            // Not judged here: the total must equal the TextCountry drops below, so a record lost
            // for another reason makes the test fail.
            ++missing;
        }
    }
    EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::TextRegistry)], afrinic);
    EXPECT_EQ(built.Report.Dropped[static_cast<size_t>(TDropReason::TextCountry)], missing);
    // As many blocks as records found, so the file holds nothing that does not come from a record.
    EXPECT_EQ(static_cast<size_t>(database.BlockCount()), found);
    // Without a lower bound the comparisons above could also hold for a database that is almost
    // empty.
    EXPECT_GT(found, 80000u);
}

} // namespace
