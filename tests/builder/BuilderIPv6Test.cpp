// The builder's IPv6 half: delegation records and tor's geoip6 ranges in, prefixes out through every
// format, by the same overlap, merge and drop rules as IPv4.

#include "builder/BuilderFixture.h"
#include "support/DelegationFiles2014.h"
#include "support/LoadOutcome.h"

#include "address/AddressText.h"
#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "format/IntegritySection.h"
#include "builder/IanaIPv6RegistryTable.h"
#include "builder/TorGeoip6Reader.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

using namespace builder_fixture;
using testsupport::PrefixLines;

namespace {

// Throws on a misspelt address, so that a slip in the test data fails the test instead of
// comparing wrong values.
TIPv6 A(const std::string& text) {
    const auto address = StrToIPv6(text);
    if (!address)
        throw std::runtime_error("not an IPv6 address: " + text);
    return *address;
}
// The report keeps its drop counts in arrays indexed by reason.
size_t Reason(TDropReason reason) { return static_cast<size_t>(reason); }

// Seven ipv6 records and one ipv4 record, not in address order. The DE record is "available" and
// is dropped for its status, which leaves six for the binary tag. The text tag also loses RS,
// whose country it cannot name, and ZA, whose registry it cannot name, which leaves four.
const std::string DelegationFixture6 = "2|ripencc|1404165599|9|19830705|20140630|+0200\n"
                                       "ripencc|*|ipv6|*|3|summary\n"
                                       "ripencc|FR|ipv6|2001:660::|32|19990826|allocated\n"
                                       "ripencc|RS|ipv6|2a00:1000::|29|20070206|assigned|opaque\n"
                                       "ripencc|DE|ipv6|2a00:2000::|29||available\n"
                                       "afrinic|ZA|ipv6|2c0f:f000::|24|20050101|allocated\n"
                                       "apnic|JP|ipv6|2001:200::|35|19990813|allocated\n"
                                       "arin|US|ipv6|2001:db8::1|128|20140101|assigned\n"
                                       "ripencc|uk|ipv6|2a01:1000::|32|20100101|allocated\n"
                                       "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated\n";

using TFormat = std::tuple<TDatabaseTag, TBodyMethod>;
// Run for two tags and three body methods, so six times.
class BuilderIPv6RoundTrip : public testing::TestWithParam<TFormat> {};

// Builds a file from the fixture, loads it again and compares prefixes, lookups and report. What
// the two tags keep differs, and the expectations branch on that; the body method must make no
// difference.
TEST_P(BuilderIPv6RoundTrip, DelegationRecordsComeBackAsPrefixes) {
    const auto [tag, method] = GetParam();
    TTempFolder folder;
    const TBuilt built = Build(folder, {folder.Write("delegated", DelegationFixture6)}, {tag, false, 0}, method);
    TIPv4Database database;
    database.LoadFromFile(built.Path);
    const bool binary = tag == TDatabaseTag::Binary;
    // Each line holds prefix, country, registry number and date. The order is by address, not by
    // input, and "uk" comes back as GB.
    EXPECT_EQ(PrefixLines(database), std::string("2001:200::/35 JP 4 19990813\n"
                                                 "2001:660::/32 FR 3 19990826\n"
                                                 "2001:db8::1/128 US 2 20140101\n") +
                                         (binary ? "2a00:1000::/29 RS 3 20070206\n" : "") +
                                         "2a01:1000::/32 GB 3 20100101\n" +
                                         (binary ? "2c0f:f000::/24 ZA 6 20050101\n" : ""));
    // Each is found at its first and its last address.
    for (const TIPv6Segment& segment : database.IPv6().Segments()) {
        // Comparing pointers demands that the lookup lands on this very segment; an equal
        // neighbour would not do.
        EXPECT_EQ(&database.IPv6().GetSegment(database.IPv6().FindSegment(segment.First)), &segment);
        EXPECT_EQ(&database.IPv6().GetSegment(database.IPv6().FindSegment(segment.Last())), &segment);
    }
    EXPECT_EQ(database.BlockCount(), 1); // the IPv4 record beside them
    EXPECT_EQ(built.Report.Segments, 1u);
    const TIPv6BuildReport& report = built.Report.IPv6;
    EXPECT_EQ(report.Dropped[Reason(TDropReason::Status)], 1u);
    EXPECT_EQ(report.Records, binary ? 6u : 4u);
    EXPECT_EQ(report.Segments, binary ? 6u : 4u);
    if (binary) {
        EXPECT_EQ(database.CountryIPv6(Code("RS")).size(), 1u);
        EXPECT_EQ(database.CenterIPv6(6).size(), 1u);
    } else {
        // ZA counts under its registry and RS under its country, one reason each, and so only RS
        // appears among the codes that the text tag could not carry.
        EXPECT_EQ(report.Dropped[Reason(TDropReason::TextRegistry)], 1u);
        EXPECT_EQ(report.Dropped[Reason(TDropReason::TextCountry)], 1u);
        EXPECT_EQ(built.Report.TextCodes, std::vector<TCountryCode>{Code("RS")});
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BuilderIPv6RoundTrip,
                         testing::Combine(testing::Values(TDatabaseTag::Text, TDatabaseTag::Binary),
                                          testing::Values(TBodyMethod::Plain, TBodyMethod::ZLib, TBodyMethod::BZip2)),
                         [](const testing::TestParamInfo<TFormat>& info) {
                             // Google Test needs distinct names of letters, digits and
                             // underscores; tag and method joined this way give one for each
                             // combination.
                             return std::string(TagText(std::get<0>(info.param))) + "_" +
                                    MethodText(std::get<1>(info.param));
                         });

// Adds one IPv6 segment to an image with one IPv4 block and checks that the bytes before the
// integrity section do not move. A change to the IPv4 layout shows up here as a wrong size or a
// changed prefix of the body.
TEST(BuilderIPv6, IPv4SectionsAreWrittenExactlyAsBefore) {
    // Without IPv6 records there is no IPv6 section and no ipv6 line: the three sections of an IPv4
    // database, then the integrity section of two parts.
    TDatabaseImage image;
    image.Date = 20140630;
    image.Blocks.push_back({StrToIPv4("1.0.16.0"), 4096, 20110412, Code("JP"), NicApnic, false});
    const std::string binary = DatabaseBody(image, TDatabaseTag::Binary);
    // The integrity section stands at the end, so taking its size for two parts off the total
    // leaves the length of what precedes it.
    const size_t sections = binary.size() - static_cast<size_t>(IntegritySectionSize(2));
    EXPECT_EQ(sections, 12u + 16u);
    EXPECT_EQ(DatabaseBody(image, TDatabaseTag::Text),
              "# IPv4 delegations: 1 records\napnic|JP|ipv4|1.0.16.0|4096|20110412|allocated\n");
    // The last value is true here and false for the block above; in the text body it decides
    // between "assigned" and "allocated".
    image.IPv6.push_back({A("2001:200::"), 35, 19990813, Code("JP"), NicApnic, true});
    EXPECT_EQ(DatabaseBody(image, TDatabaseTag::Binary).substr(0, sections), binary.substr(0, sections));
    // One IPv6 segment adds 8 + 4 + 25 = 37 bytes, and the integrity section grows from two parts
    // to three.
    EXPECT_EQ(DatabaseBody(image, TDatabaseTag::Binary).size(),
              sections + 8 + 4 + 25 + static_cast<size_t>(IntegritySectionSize(3)));
    EXPECT_EQ(DatabaseBody(image, TDatabaseTag::Text),
              "# IPv4 delegations: 1 records\napnic|JP|ipv4|1.0.16.0|4096|20110412|allocated\n"
              "# IPv6 delegations: 1 records\napnic|JP|ipv6|2001:200::|35|19990813|assigned\n");
}

// A tor geoip6 table: each range becomes the fewest prefixes, cut where IANA's table changes registry.
const std::string TorFixture6 =
    "# Generated: Thu, 25 Jun 2026 04:33:59 GMT\n"
    "2001::,2001:0:ffff:ffff:ffff:ffff:ffff:ffff,??\n"                     // no country
    "2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff,2001:200::1,JP\n"              // IANA gap, then APNIC
    "2001:400::,2001:7ff:ffff:ffff:ffff:ffff:ffff:ffff,US\n"               // ARIN /23, RIPE /23: two
    "2a00::,2a1f:ffff:ffff:ffff:ffff:ffff:ffff:ffff,DE\n"                  // two RIPE /12s: one /11
    "3000::,3000::ff,uk\n"                                                 // unassigned: IANA
    "2c0f:fff0::,2c0f:fff0::1:ffff,RS\n";                                  // AFRINIC, a new country

// Checks how ranges that are no prefixes are cut. The first JP range holds three addresses across
// a registry border: one before it gives a /128, two after it give a /127. The RS range holds 2^17
// addresses and so becomes one /111, since 128 - 17 = 111; the 256 addresses from 3000:: become a
// /120. The date column is 0, as the lines of such a table carry none.
TEST(BuilderIPv6, TorRangesBecomeTheFewestPrefixesPerRegistry) {
    TTempFolder folder;
    const TBuilt built = Build(folder, {folder.Write("geoip6", TorFixture6)}, {}, TBodyMethod::Plain);
    TIPv4Database database;
    database.LoadFromFile(built.Path);
    EXPECT_EQ(PrefixLines(database), "2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff/128 JP 1 0\n"
                                     "2001:200::/127 JP 4 0\n"
                                     "2001:400::/23 US 2 0\n"
                                     "2001:600::/23 US 3 0\n"
                                     "2a00::/11 DE 3 0\n"
                                     "2c0f:fff0::/111 RS 6 0\n"
                                     "3000::/120 GB 1 0\n");
    // The date comes from the "Generated" comment: 25 Jun 2026 reads as 20260625.
    EXPECT_EQ(built.Report.Date, 20260625u);
    EXPECT_EQ(built.Report.IPv6.Dropped[Reason(TDropReason::NoCountry)], 1u);
    EXPECT_EQ(IPv6CountText(built.Report.IPv6.DroppedAddresses[Reason(TDropReason::NoCountry)]),
              "79228162514264337593543950336"); // 2^96, a /32
    EXPECT_EQ(database.BlockCount(), 0);
}

// Compares the compiled-in registry table with a copy of the published one, row by row, and then
// probes addresses between and beyond the rows. Without the shared data the test is skipped.
TEST(BuilderIPv6, TheIanaTableIsTheOneIanaPublishes) {
    const std::string path = std::string(ORNAVO_SHARED_DATA) + "/iana-ipv6-unicast.tsv";
    if (!std::filesystem::exists(path))
        ORNAVO_SKIP_WITHOUT_SHARED_DATA("IANA's IPv6 table is absent: " << path);
    std::ifstream file(path);
    std::string line;
    int blocks = 0;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t'), slash = line.find('/');
        // Passes over blank lines, comments and rows that are not of the form prefix/length, tab,
        // registry. A slash after the tab belongs to the registry column and does not count.
        if (line.empty() || line[0] == '#' || tab == std::string::npos || slash == std::string::npos || slash > tab)
            continue;
        const TIPv6 first = A(line.substr(0, slash));
        const int length = std::stoi(line.substr(slash + 1, tab - slash - 1));
        const std::string registry = line.substr(tab + 1);
        // The last branch takes any other text as AFRINIC, so a misspelt name in the file fails
        // the comparisons below unless the block is AFRINIC's.
        const TNicCode nic = registry == "IANA" ? NicIana : registry == "ARIN" ? NicArin : registry == "RIPE" ? NicRipe
                             : registry == "APNIC" ? NicApnic : registry == "LACNIC" ? NicLacnic : NicAfrinic;
        SCOPED_TRACE(line);
        // Both ends are checked, as a block cut short in the table would still give the right
        // answer at its start.
        EXPECT_EQ(IanaRegistryOfIPv6(first), nic);
        EXPECT_EQ(IanaRegistryOfIPv6(PrefixLast(first, length)), nic);
        // The run a block starts does not end inside it.
        EXPECT_FALSE(IanaIPv6RegistryRun(first).Last < PrefixLast(first, length));
        ++blocks;
    }
    // Guards against a file in which few or no rows were recognised: the loop alone would then
    // pass without checking anything.
    EXPECT_EQ(blocks, 32);
    EXPECT_EQ(IanaRegistryOfIPv6(A("::1")), NicIana);
    EXPECT_EQ(IanaRegistryOfIPv6(A("2001:200::") ), NicApnic);
    // 2001:1:: lies in a gap whose run must stop just before APNIC's 2001:200::. The run from
    // 2c10:: has nothing assigned after it and must reach the highest address.
    EXPECT_EQ(IanaIPv6RegistryRun(A("2001:1::")).Last, A("2001:1ff:ffff:ffff:ffff:ffff:ffff:ffff"));
    EXPECT_EQ(IanaIPv6RegistryRun(A("2c10::")).Last, IPv6Highest);
}

// Builds a record straight from a prefix, bypassing the file readers. The builder takes ranges, so
// the last address is derived: 2001:db8::/32 ends at 2001:db8:ffff:ffff:ffff:ffff:ffff:ffff.
TBuildRecord6 Record(const char* first, int length, const char* code, TNicCode nic, uint32_t date) {
    TBuildRecord6 record;
    record.First = A(first);
    record.Last = PrefixLast(record.First, length);
    record.Code = Code(code);
    record.NIC = nic;
    record.Date = date;
    return record;
}

// One line per segment with prefix, country and date. The registry is left out, so segments that
// differ only in it still show as separate lines.
std::string ImagePrefixes(const TDatabaseImage& image) {
    std::string text;
    for (const TImageIPv6Segment& segment : image.IPv6)
        text += IPv6PrefixText(segment.First, segment.PrefixLength) + " " + CodeText(segment.Code) + " " +
                std::to_string(segment.Date) + "\n";
    return text;
}

// A later /48 cuts a hole into an earlier /32. What is left of the /32 needs one prefix of each
// length from /48 to /33, which makes 16; with the DE /48 there are 17.
TEST(BuilderIPv6, LaterRecordWinsAnOverlap) {
    TDatabaseBuilder builder({});
    builder.AddRecord6(Record("2001:db8::", 32, "US", NicArin, 1));
    builder.AddRecord6(Record("2001:db8:1::", 48, "DE", NicRipe, 2));
    const TBuildResult built = builder.Build();
    const TDatabaseImage& image = built.Image;
    const TBuildReport& report = built.Report;
    const std::string text = ImagePrefixes(image);
    // Compares only the lines before 2001:db8:4::, the three around the hole; the count and the
    // last prefix below cover the rest.
    EXPECT_EQ(text.substr(0, text.find("2001:db8:4::")), "2001:db8::/48 US 1\n"
                                                         "2001:db8:1::/48 DE 2\n"
                                                         "2001:db8:2::/47 US 1\n");
    EXPECT_EQ(image.IPv6.size(), 17u); // the rest of the /32 after the /48s: /46 down to /33
    EXPECT_EQ(IPv6PrefixText(image.IPv6.back().First, image.IPv6.back().PrefixLength), "2001:db8:8000::/33");
    // A /48 holds 2^(128-48) = 2^80 addresses. The two records differ in country, so each address
    // of the overlap also counts as changed.
    EXPECT_EQ(IPv6CountText(report.IPv6.OverlapAddresses), "1208925819614629174706176"); // 2^80
    EXPECT_EQ(report.IPv6.ChangedAddresses, report.IPv6.OverlapAddresses);
    // The US record counts once as trimmed, for losing addresses, and once as split, for being
    // left in two pieces.
    EXPECT_EQ(report.IPv6.TrimmedRecords, 1u);
    EXPECT_EQ(report.IPv6.SplitRecords, 1u);
}

// Exercises the top of the address space, where the address after the last one would wrap round to
// ::. The EU record covers the earlier US one whole, and the JP record then takes only the very
// last address.
TEST(BuilderIPv6, TheWholeSpaceAndItsLastAddress) {
    TDatabaseBuilder builder({});
    builder.AddRecord6(Record("ffff::", 16, "US", NicArin, 1));
    builder.AddRecord6(Record("::", 0, "EU", NicRipe, 2));
    builder.AddRecord6(Record("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128, "JP", NicApnic, 3));
    const TBuildResult built = builder.Build();
    const TDatabaseImage& image = built.Image;
    const TBuildReport& report = built.Report;
    // Removing one address from the end of ::/0 leaves a prefix of each length from /1 to /128, so
    // 128 of them, plus the JP address.
    EXPECT_EQ(image.IPv6.size(), 129u); // ::/0 less its last address (::/1 .. /128), and that address
    EXPECT_EQ(IPv6PrefixText(image.IPv6.front().First, image.IPv6.front().PrefixLength), "::/1");
    EXPECT_EQ(CodeText(image.IPv6.back().Code), "JP");
    // Nothing of the US record survives, so it counts as dropped and not as trimmed.
    EXPECT_EQ(report.IPv6.Dropped[Reason(TDropReason::Overlapped)], 1u);
    EXPECT_EQ(report.IPv6.TrimmedRecords, 1u);
    // The piece taken lies at the end, so the EU record stays in one piece.
    EXPECT_EQ(report.IPv6.SplitRecords, 0u);
    // The count type cannot hold 2^128 and stops at its largest value instead of wrapping to 0.
    EXPECT_EQ(report.IPv6.Addresses, ~TIPv6Count{0}); // 2^128, saturated
}

// Runs the same six records with and without merging. The three FR records of RIPE fill a /32 as a
// /33 and two /34s; each of the others breaks one condition for a merge.
TEST(BuilderIPv6, MergeJoinsTouchingSegmentsOfOneCountryAndRegistry) {
    for (const bool merge : {false, true}) {
        TBuildOptions options;
        options.Merge = merge;
        TDatabaseBuilder builder(options);
        builder.AddRecord6(Record("2001:db8::", 33, "FR", NicRipe, 5));
        builder.AddRecord6(Record("2001:db8:8000::", 34, "FR", NicRipe, 7));
        builder.AddRecord6(Record("2001:db8:c000::", 34, "FR", NicRipe, 6));
        builder.AddRecord6(Record("2001:db9::", 32, "FR", NicArin, 1));  // another registry
        builder.AddRecord6(Record("2001:dba::", 32, "DE", NicArin, 1));  // another country
        builder.AddRecord6(Record("2001:dbb::1", 128, "DE", NicArin, 1)); // not touching
        const TBuildResult built = builder.Build();
        const TDatabaseImage& image = built.Image;
        const TBuildReport& report = built.Report;
        if (merge) {
            // Dates 5, 7 and 6 become 7, the latest. It belongs to the middle record, so taking
            // the first or the last date would fail here.
            EXPECT_EQ(ImagePrefixes(image), "2001:db8::/32 FR 7\n2001:db9::/32 FR 1\n2001:dba::/32 DE 1\n"
                                            "2001:dbb::1/128 DE 1\n");
            // Joining three segments into one counts as two merges.
            EXPECT_EQ(report.IPv6.MergedSegments, 2u);
        } else {
            // Without merging, the six records stay six segments, although several of them touch.
            EXPECT_EQ(image.IPv6.size(), 6u);
            EXPECT_EQ(report.IPv6.MergedSegments, 0u);
        }
    }
}

// Each case pairs an input with a part of the message it must cause. The faults include a start
// with bits set beyond its prefix length, a length above 128 or in hexadecimal, and a seven-digit
// date. Where ":2:" is expected, the first line is a good one, so a line number fixed at 1 would
// be caught.
TEST(BuilderIPv6, FaultyIPv6LinesNameFileAndLine) {
    const std::tuple<std::string, std::string> cases[] = {
        {"apnic|JP|ipv6|2001:200:::|35|19990813|allocated\n", ":1: bad IPv6 start address \"2001:200:::\""},
        {"apnic|JP|ipv6|2001:200::1|35|19990813|allocated\n", ":1: bad prefix length \"35\" for start 2001:200::1"},
        {"apnic|JP|ipv6|2001:200::|129|19990813|allocated\n", ":1: bad prefix length \"129\""},
        {"apnic|JP|ipv6|2001:200::|0x20|19990813|allocated\n", ":1: bad prefix length \"0x20\""},
        {"apnic|JP|ipv6|2001:200::|35|1999081|allocated\n", ":1: bad date \"1999081\""},
        {"2001::,2001::ff,US\n2001::ff,2001::,US\n", ":2: range ends before it starts"},
        {"2001::,2001::ff,US\n1,2,US\n", ":2: not a tor geoip6 range"},
        {"2001::,2001::ff,USA\n", ":1: neither"},
        {"2001::,2001::ff,U1\n", ":1: bad country code \"U1\""},
    };
    for (const auto& [contents, message] : cases) {
        TTempFolder folder;
        const std::string input = folder.Write("input", contents);
        // A new builder for each case, so that a failed input cannot affect the next.
        TDatabaseBuilder builder({});
        try {
            builder.AddInput(input);
            // Reached only when AddInput accepts the line; the error must come from reading, not
            // from Build later on.
            ADD_FAILURE() << "read: " << contents;
        } catch (const EBuildInputError& e) {
            // rfind from position 0 yields 0 only when the message begins with the path of the
            // input.
            EXPECT_EQ(e.Message().rfind(input, 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
        }
    }
}

// The four registries' files of June 2014: every ipv6 record comes back, located at its first and its
// last address, from a file of each of the six formats (an IPDB file: every record it can carry).
class RealFilesIPv6 : public testsupport::TDelegationFiles2014<testing::TestWithParam<TFormat>> {
protected:
    struct TLine {
        std::string Start;
        int Length;
        std::string Code;
        std::string Registry;
        uint32_t Date;
    };
    // Every ipv6 record line.
    std::vector<TLine> Records() const {
        std::vector<TLine> lines;
        // The field positions are registry 0, country 1, start 3, length 4 and date 5. UK is
        // turned into GB because the builder stores it so, and the test compares codes as they
        // come back.
        for (const std::vector<std::string>& f : RecordFields("ipv6"))
            lines.push_back({f[3], std::stoi(f[4]), f[1] == "UK" ? "GB" : f[1], f[0], static_cast<uint32_t>(std::stoul(f[5]))});
        return lines;
    }
};

// Builds one database from the real files, loads it and looks up each record by both ends. Records
// that are missing must be ones the text tag cannot carry, and the totals at the end tie the
// lookups to the segment count and to the report.
TEST_P(RealFilesIPv6, EveryRecordIsLocatedAtItsFirstAndLastAddress) {
    const auto [tag, method] = GetParam();
    TTempFolder folder;
    const TBuilt built = Build(folder, Inputs, {tag, false, 0}, method);
    TIPv4Database database;
    database.LoadFromFile(built.Path);
    const std::vector<TLine> records = Records();
    // An assertion that stops the test: with records lost on the way in, the checks below would
    // prove little.
    ASSERT_EQ(records.size(), 16042u); // 16,046 ipv6 lines less the four summaries
    const TIPv6Model& model = database.IPv6();
    size_t located = 0, absent = 0;
    for (const TLine& r : records) {
        SCOPED_TRACE(r.Start + "/" + std::to_string(r.Length));
        const TIPv6 first = A(r.Start), last = PrefixLast(first, r.Length);
        const int index = model.FindSegment(first);
        // The country test asks the loaded database itself, which finds a code only when it knows
        // it.
        if (index < 0) {
            // Only what an IPDB text body cannot name is missing.
            EXPECT_EQ(tag, TDatabaseTag::Text);
            EXPECT_TRUE(r.Registry == "afrinic" || database.FindCountry(Code(r.Code.c_str())) < 0);
            // A dropped record must be gone as a whole, so its last address may not be found
            // either.
            EXPECT_EQ(model.FindSegment(last), -1);
            ++absent;
            continue;
        }
        ++located;
        // Both ends in one segment show that the record was neither cut nor split.
        ASSERT_EQ(model.FindSegment(last), index);
        const TIPv6Segment& segment = model.GetSegment(index);
        EXPECT_EQ(segment.First, first);
        EXPECT_EQ(segment.PrefixLength, r.Length);
        EXPECT_EQ(CodeText(segment.Code), r.Code);
        EXPECT_EQ(segment.Date, r.Date);
        // The last branch stands for AFRINIC; an ARIN record would end up there too, but the four
        // registries of these files do not include it.
        EXPECT_EQ(segment.Center->Name, r.Registry == "ripencc" ? "RIPE" : r.Registry == "apnic" ? "APNIC"
                                        : r.Registry == "lacnic"  ? "LACNIC" : "AFRINIC");
    }
    // Equal totals mean that the database holds no segment beyond those the records account for.
    EXPECT_EQ(static_cast<int>(located), model.SegmentCount());
    EXPECT_EQ(built.Report.IPv6.Segments, located);
    if (tag == TDatabaseTag::Binary) {
        EXPECT_EQ(absent, 0u);
    } else {
        const auto& dropped = built.Report.IPv6.Dropped;
        // The report must explain each missing record by one of the two reasons peculiar to the
        // text tag.
        EXPECT_EQ(absent, dropped[Reason(TDropReason::TextRegistry)] + dropped[Reason(TDropReason::TextCountry)]);
        // A floor for the text tag, as a build that dropped nearly all records with a valid reason
        // would pass the checks above.
        EXPECT_GT(located, 15000u);
    }
}

// The same six combinations as for the small fixture, so that each body format carries the full
// set of records.
INSTANTIATE_TEST_SUITE_P(AllFormats, RealFilesIPv6,
                         testing::Combine(testing::Values(TDatabaseTag::Text, TDatabaseTag::Binary),
                                          testing::Values(TBodyMethod::Plain, TBodyMethod::ZLib, TBodyMethod::BZip2)),
                         [](const testing::TestParamInfo<TFormat>& info) {
                             return std::string(TagText(std::get<0>(info.param))) + "_" +
                                    MethodText(std::get<1>(info.param));
                         });

} // namespace
