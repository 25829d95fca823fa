// ornavo-cli build with IPv6 inputs: the summary's IPv6 lines, and a build of IPv4 alone reporting as it
// always did.

#include "CliFixture.h"
#include "builder/BuilderFixture.h"
#include "address/AddressText.h"
#include "model/IPv4Database.h"

#include <gtest/gtest.h>

using namespace builder_fixture;
using namespace clifixture;

namespace {

TEST(BuildIPv6Command, SummaryReportsTheIPv6Segments) {
    TTempFolder folder;
    // The order decides who wins. The CA row comes after the US row it lies in, and the delegated
    // file is read after geoip6, so FR wins over the US space.
    const std::string geoip6 = folder.Write("geoip6", "2001::,2001:0:ffff:ffff:ffff:ffff:ffff:ffff,??\n"
                                                      "2001:400::,2001:7ff:ffff:ffff:ffff:ffff:ffff:ffff,US\n"
                                                      "2001:400::,2001:4ff:ffff:ffff:ffff:ffff:ffff:ffff,CA\n"
                                                      "2a00::,2a00::ff,XX\n");
    const std::string delegated = folder.Write("delegated", "ripencc|FR|ipv6|2001:660::|32|19990826|allocated\n"
                                                            "ripencc|FR|ipv6|2001:661::|32|19990826|allocated\n");
    const std::string out = folder.Path("country.ip4");
    const TRun run = RunCommand({"build", "--merge", "-o", out, geoip6, delegated});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Read " + geoip6 + ": tor geoip6 table, 4 lines\n")) << run.Out;
    // US becomes ARIN 2001:400::/23 and RIPE 2001:600::/23. CA wins 2001:400::/24 of the first, which
    // keeps 2001:500::/24; FR's two /32s win 2001:660::/31 out of the middle of the second, whose rest
    // takes 2 + 6 prefixes; FR's two merge into one. 11 prefixes, 2^104 + 2^97 addresses overlapped.
    EXPECT_TRUE(Contains(run.Out, "IPv6 segments: 11 prefixes covering 81129638414606681695789005144064 addresses, "
                                  "from 5 records; 3 countries, 2 registries\n"))
        << run.Out;
    // The two trimmed records are the halves of US: the ARIN one loses its first /24, and the RIPE
    // one loses a part of its middle and so counts as split. All the overlapped addresses change
    // country, which makes the two figures equal.
    EXPECT_TRUE(Contains(run.Out, "IPv6 overlaps: 20440865928680199099134339186688 addresses claimed by more than "
                                  "one record, 20440865928680199099134339186688 of them by another country or "
                                  "registry; the later record won: 2 records trimmed (1 split in pieces), 0 removed\n"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "IPv6 merged: 1 prefixes saved by joining touching segments\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "IPv6 dropped: 2 records\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 records (79228162514264337593543950336 addresses): no country named\n"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 records (256 addresses): country code without reference data: XX\n"))
        << run.Out;

    TIPv4Database database;
    database.LoadFromFile(out);
    // One prefix of CA, one US /24, the /31 of FR and the eight left around it make 11. The
    // winners fill just the space they take, so the total in the summary is still the whole of
    // 2001:400::/22, 2^106 addresses.
    EXPECT_EQ(database.IPv6().SegmentCount(), 11);
    EXPECT_EQ(CodeText(database.IPv6().GetSegment(database.IPv6().FindSegment(*StrToIPv6("2001:660::1"))).Code), "FR");
    // Asked with an address of the second /32: the length 31 shows that the file holds the joined
    // segment, which starts at 2001:660::.
    EXPECT_EQ(database.IPv6().GetSegment(database.IPv6().FindSegment(*StrToIPv6("2001:661::1"))).PrefixLength, 31);
}

TEST(BuildIPv6Command, AnIPv4BuildHasNoIPv6Lines) {
    TTempFolder folder;
    const std::string delegated = folder.Write("delegated", "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n");
    const TRun run = RunCommand({"build", "-o", folder.Path("country.ip4"), delegated});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Sought in the whole summary, so even a line that reports zero IPv6 segments would fail.
    EXPECT_FALSE(Contains(run.Out, "IPv6")) << run.Out;
}

} // namespace
