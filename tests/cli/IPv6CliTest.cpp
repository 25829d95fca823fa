// ornavo-cli with IPv6: locate in every format, mapped addresses, -4 and -6, list of either family with
// --cidr and --merge, and info's IPv6 figures; over a plain binary file built by ornavo-cli itself, so
// that locate reads its IPv6 section on demand.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "address/IPv6Address.h"
#include "support/SharedData.h"

#include "format/IntegritySection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netdb.h>
#include <sys/socket.h>

using namespace fixture;
using namespace clifixture;

namespace {

// JP: three prefixes that join into 2001:200::/33, and one apart; DE: two /29s that join, then a US /28
// that touches them; BR without a date.
const std::string Delegations = "2|test|20140101|12|19830101|20140101|+0000\n"
                                "apnic|JP|ipv6|2001:200::|35|19990813|allocated\n"
                                "apnic|JP|ipv6|2001:200:2000::|35|20030423|allocated\n"
                                "apnic|JP|ipv6|2001:200:4000::|34|20030423|allocated\n"
                                "apnic|JP|ipv6|2001:218::|32|20000828|allocated\n"
                                "apnic|JP|ipv4|210.128.0.0|65536|19970401|allocated\n"
                                "ripencc|DE|ipv6|2a00:1000::|29|20070206|allocated\n"
                                "ripencc|DE|ipv6|2a00:1008::|29|20070207|allocated\n"
                                "arin|US|ipv6|2a00:1010::|28|20080101|allocated\n"
                                "arin|US|ipv4|8.0.0.0|16777216|19921201|allocated\n"
                                "lacnic|BR|ipv6|2001:1280::|32||allocated\n";

class IPv6Cli : public ::testing::Test {
protected:
    void SetUp() override {
        const TRun build = RunCommand({"build", "--method", "0", "-o", FDatabase.Path(), FInput.Path()});
        ASSERT_EQ(build.Status, 0) << build.Err;
    }
    TRun Run(std::initializer_list<std::string> rest, const std::string& input = "") const {
        TArguments args{"--db", FDatabase.Path()};
        args.insert(args.end(), rest);
        return RunCommand(args, input);
    }

    // Makes the database a file as writers before the integrity section wrote it, so that damage is
    // found by what a load reads rather than by the section.
    void DropIntegritySection() const {
        std::ifstream in(FDatabase.Path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const auto section = TIntegritySection::Find(bytes, static_cast<int64_t>(bytes.size()));
        ASSERT_TRUE(section);
        std::filesystem::resize_file(FDatabase.Path(), static_cast<uintmax_t>(section->Start()));
    }

    TTempFile FInput{Delegations};
    TTempFile FDatabase{""};
};

// One input of each kind: an address written out long, a mapped IPv4 address, a segment without a
// date, an address in no segment, and a text that is no address.
const std::vector<std::string> Inputs = {"2001:0200:0000:0000::1", "::FFFF:8.8.8.8", "2001:1280::5", "2001:db8::1",
                                         "2001:db8:::1"};

} // namespace

TEST_F(IPv6Cli, LocateWritesIPv6RowsInEveryFormat) {
    struct TCase {
        std::vector<std::string> Options;
        std::string Out;
    };
    const TCase cases[] = {
        {{},
         "2001:0200:0000:0000::1 (2001:200::1): JP Japan, APNIC, 2001:200:: - 2001:200:1fff:ffff:ffff:ffff:ffff:ffff, 19990813\n"
         "::FFFF:8.8.8.8 (8.8.8.8): US United States, ARIN, 8.0.0.0 - 8.255.255.255, 19921201\n"
         "2001:1280::5: BR Brazil, LACNIC, 2001:1280:: - 2001:1280:ffff:ffff:ffff:ffff:ffff:ffff, 0\n"
         "2001:db8::1: Unknown IP-segment\n"
         "2001:db8:::1: not an IPv4 address or host name\n"},
        {{"--format", "tsv"},
         "2001:0200:0000:0000::1\t2001:200::1\tJP\tAPNIC\t2001:200::\t2001:200:1fff:ffff:ffff:ffff:ffff:ffff\t19990813\tJapan\n"
         "::FFFF:8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n"
         "2001:1280::5\t2001:1280::5\tBR\tLACNIC\t2001:1280::\t2001:1280:ffff:ffff:ffff:ffff:ffff:ffff\t0\tBrazil\n"
         "2001:db8::1\t2001:db8::1\t\t\t\t\t\t\n"
         "2001:db8:::1\t\t\t\t\t\t\t\n"},
        {{"--format", "csv"},
         "2001:0200:0000:0000::1,2001:200::1,JP,APNIC,2001:200::,2001:200:1fff:ffff:ffff:ffff:ffff:ffff,19990813,Japan\n"
         "::FFFF:8.8.8.8,8.8.8.8,US,ARIN,8.0.0.0,8.255.255.255,19921201,United States\n"
         "2001:1280::5,2001:1280::5,BR,LACNIC,2001:1280::,2001:1280:ffff:ffff:ffff:ffff:ffff:ffff,0,Brazil\n"
         "2001:db8::1,2001:db8::1,,,,,,\n"
         "2001:db8:::1,,,,,,,\n"},
        {{"--format", "tsv", "--fields", "last,address,code"},
         "2001:200:1fff:ffff:ffff:ffff:ffff:ffff\t2001:200::1\tJP\n"
         "8.255.255.255\t8.8.8.8\tUS\n"
         "2001:1280:ffff:ffff:ffff:ffff:ffff:ffff\t2001:1280::5\tBR\n"
         "\t2001:db8::1\t\n"
         "\t\t\n"},
        {{"--format", "json"},
         R"({"input":"2001:0200:0000:0000::1","address":"2001:200::1","located":true,"code":"JP","country":"Japan","registry":"APNIC","first":"2001:200::","last":"2001:200:1fff:ffff:ffff:ffff:ffff:ffff","date":19990813})"
         "\n"
         R"({"input":"::FFFF:8.8.8.8","address":"8.8.8.8","located":true,"code":"US","country":"United States","registry":"ARIN","first":"8.0.0.0","last":"8.255.255.255","date":19921201})"
         "\n"
         R"({"input":"2001:1280::5","address":"2001:1280::5","located":true,"code":"BR","country":"Brazil","registry":"LACNIC","first":"2001:1280::","last":"2001:1280:ffff:ffff:ffff:ffff:ffff:ffff","date":null})"
         "\n"
         R"({"input":"2001:db8::1","address":"2001:db8::1","located":false})"
         "\n"
         R"({"input":"2001:db8:::1","address":null,"located":false,"error":"not an IPv4 address or host name"})"
         "\n"},
    };
    for (const TCase& c : cases) {
        TArguments args{"--db", FDatabase.Path(), "locate"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // The same rows from arguments and, streaming, from the standard input.
        for (const bool streamed : {false, true}) {
            TArguments run = args;
            std::string input;
            for (const std::string& text : Inputs)
                streamed ? void(input += text + "\n") : run.push_back(text);
            const TRun result = RunCommand(run, input);
            SCOPED_TRACE(Joined(run));
            EXPECT_EQ(result.Status, 1);
            EXPECT_EQ(result.Out, c.Out);
            EXPECT_NE(result.Err.find("2001:db8:::1: not an IPv4 address or host name"), std::string::npos);
        }
    }
}

// A plain file without an integrity section whose IPv6 section is cut short. Commands that read the whole file refuse it; locate
// reads the section only when its first IPv6 address arrives, and refuses it then, with the same line;
// IPv4 addresses alone never read it and are answered from the three sections before it.
TEST_F(IPv6Cli, ACutIPv6SectionIsRefusedByEveryCommandThatReadsIt) {
    DropIntegritySection();
    std::filesystem::resize_file(FDatabase.Path(), std::filesystem::file_size(FDatabase.Path()) - 1);
    const std::string refused = "ornavo-cli: " + FDatabase.Path() + ": cannot read the database: The file " +
                                FDatabase.Path() + " is not valid or unknown IPv4 database file\n";
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"info"}, ""},
        {{"list", "-4", "JP"}, ""},
        {{"locate", "2001:200::1"}, ""},
        {{"locate", "--format", "tsv", "8.8.8.8", "2001:200::1"}, ""},
        {{"locate", "-"}, "8.8.8.8\n::ffff:8.8.4.4\n2001:218::1\n"},
    };
    for (const auto& [rest, input] : runs) {
        TArguments args{"--db", FDatabase.Path()};
        args.insert(args.end(), rest.begin(), rest.end());
        const TRun run = RunCommand(args, input);
        SCOPED_TRACE(Joined(args));
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, refused);
        EXPECT_EQ(run.Out.find("2001:"), std::string::npos) << "no IPv6 answer from a damaged section";
    }
    const TRun ipv4 = Run({"locate", "8.8.8.8", "::ffff:8.8.4.4"});
    EXPECT_EQ(ipv4.Status, 0) << ipv4.Err;
    EXPECT_EQ(ipv4.Out, "8.8.8.8: US United States, ARIN, 8.0.0.0 - 8.255.255.255, 19921201\n"
                        "::ffff:8.8.4.4 (8.8.4.4): US United States, ARIN, 8.0.0.0 - 8.255.255.255, 19921201\n");
}

// A file without an integrity section whose IPv4 segment names a country it does not hold. Commands that read the whole file refuse
// it, and so does locate as soon as an IPv4 address needs the IPv4 segments; IPv6 addresses alone are
// answered from the IPv6 section, which is whole.
TEST_F(IPv6Cli, AnUnknownCountryOfAnIPv4SegmentIsRefusedWhenTheSegmentsAreRead) {
    DropIntegritySection();
    std::string bytes;
    {
        std::ifstream in(FDatabase.Path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The record of 8.0.0.0, 16777216 addresses: its code, stored second letter first, becomes XQ.
    const size_t at = bytes.find(std::string("\0\0\0\x08\0\0\0\x01", 8));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12] = 'Q';
    bytes[at + 13] = 'X';
    std::ofstream(FDatabase.Path(), std::ios::binary | std::ios::trunc) << bytes;
    const std::string refused = "ornavo-cli: " + FDatabase.Path() + ": cannot read the database: Unknown country code: XQ\n";
    const std::vector<std::string> runs[] = {
        {"info"}, {"list", "-6", "JP"}, {"locate", "8.8.8.8"}, {"locate", "2001:200::1", "::ffff:8.8.8.8"}};
    for (const std::vector<std::string>& rest : runs) {
        TArguments args{"--db", FDatabase.Path()};
        args.insert(args.end(), rest.begin(), rest.end());
        const TRun run = RunCommand(args);
        SCOPED_TRACE(Joined(args));
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, refused);
    }
    const TRun ipv6 = Run({"locate", "2001:200::1"});
    EXPECT_EQ(ipv6.Status, 0) << ipv6.Err;
    EXPECT_EQ(ipv6.Out, "2001:200::1: JP Japan, APNIC, 2001:200:: - 2001:200:1fff:ffff:ffff:ffff:ffff:ffff, 19990813\n");
}

TEST_F(IPv6Cli, EveryIPv6AddressOfASegmentAndNoneBesideIt) {
    const TRun run = Run({"locate", "--format", "tsv", "--fields", "address,code"},
                         "2a00:1000::\n2a00:100f:ffff:ffff:ffff:ffff:ffff:ffff\n2a00:1010::\n"
                         "2a00:101f:ffff:ffff:ffff:ffff:ffff:ffff\n2a00:fff:ffff:ffff:ffff:ffff:ffff:ffff\n2a00:1020::\n"
                         "2001:200:7fff:ffff:ffff:ffff:ffff:ffff\n2001:200:8000::\n");
    EXPECT_EQ(run.Out, "2a00:1000::\tDE\n2a00:100f:ffff:ffff:ffff:ffff:ffff:ffff\tDE\n2a00:1010::\tUS\n"
                       "2a00:101f:ffff:ffff:ffff:ffff:ffff:ffff\tUS\n2a00:fff:ffff:ffff:ffff:ffff:ffff:ffff\t\n"
                       "2a00:1020::\t\n2001:200:7fff:ffff:ffff:ffff:ffff:ffff\tJP\n2001:200:8000::\t\n");
}

TEST_F(IPv6Cli, FamilyOptionsChooseWhatHostNamesResolveTo) {
    EXPECT_EQ(Run({"locate", "-4", "-6", "8.8.8.8"}).Status, 2);
    // Addresses are taken as written, whatever family names are held to.
    EXPECT_EQ(Run({"locate", "-4", "--format", "tsv", "--fields", "address,code", "2001:200::1"}).Out,
              "2001:200::1\tJP\n");
    EXPECT_EQ(Run({"locate", "-6", "--format", "tsv", "--fields", "address,code", "8.8.8.8"}).Out, "8.8.8.8\tUS\n");

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "localhost has no IPv4 address here";
    freeaddrinfo(found);
    // localhost always has its IPv4 address from the hosts file: it wins without -6.
    for (const char* option : {"-4", "--no-such"}) {
        TArguments args{"--db", FDatabase.Path(), "locate", "--format", "tsv", "--fields", "input,address"};
        if (std::string(option) == "-4")
            args.push_back(option);
        args.push_back("localhost");
        EXPECT_EQ(RunCommand(args).Out, "localhost\t127.0.0.1\n") << Joined(args);
    }
    // With -6 only an IPv6 address will do, with -4 only an IPv4 one; without either the first IPv4
    // address wins. A name's lookup is asked for the family the options name (a lookup of its own
    // here, so that no query leaves the machine).
    std::vector<TAddressFamily> asked;
    const THostLookup lookup = [&](const std::string&, TAddressFamily family) {
        asked.push_back(family);
        return family == TAddressFamily::IPv6 ? TIPAddress::FromIPv6(*StrToIPv6("2001:200::9"))
                                              : TIPAddress::FromIPv4(StrToIPv4("8.8.8.8"));
    };
    for (const auto& [option, answer] : std::vector<std::pair<std::string, std::string>>{
             {"-6", "dual.test\t2001:200::9\tJP\n"}, {"-4", "dual.test\t8.8.8.8\tUS\n"}, {"", "dual.test\t8.8.8.8\tUS\n"}}) {
        TArguments args{"--db", FDatabase.Path(), "locate", "--format", "tsv", "--fields", "input,address,code"};
        if (!option.empty())
            args.push_back(option);
        args.push_back("dual.test");
        std::istringstream none;
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(args, none, out, err, lookup), 0) << Joined(args) << err.str();
        EXPECT_EQ(out.str(), answer) << Joined(args);
    }
    EXPECT_EQ(asked, (std::vector<TAddressFamily>{TAddressFamily::IPv6, TAddressFamily::IPv4, TAddressFamily::Any}));
}

TEST_F(IPv6Cli, ListWritesIPv4ThenIPv6AndEachFamilyAlone) {
    struct TCase {
        std::vector<std::string> Options;
        std::string Out;
    };
    const std::string v4 = "210.128.0.0 - 210.128.255.255\n";
    const std::string v6 = "2001:200:: - 2001:200:1fff:ffff:ffff:ffff:ffff:ffff\n"
                           "2001:200:2000:: - 2001:200:3fff:ffff:ffff:ffff:ffff:ffff\n"
                           "2001:200:4000:: - 2001:200:7fff:ffff:ffff:ffff:ffff:ffff\n"
                           "2001:218:: - 2001:218:ffff:ffff:ffff:ffff:ffff:ffff\n";
    const TCase cases[] = {
        {{"JP"}, v4 + v6},
        {{"-4", "jp"}, v4},
        {{"Japan", "-6"}, v6},
        {{"-6", "--cidr", "JP"}, "2001:200::/35\n2001:200:2000::/35\n2001:200:4000::/34\n2001:218::/32\n"},
        {{"-6", "--merge", "JP"},
         "2001:200:: - 2001:200:7fff:ffff:ffff:ffff:ffff:ffff\n2001:218:: - 2001:218:ffff:ffff:ffff:ffff:ffff:ffff\n"},
        {{"JP", "-6", "--merge", "--cidr"}, "2001:200::/33\n2001:218::/32\n"},
        {{"--merge", "--cidr", "DE"}, "2a00:1000::/28\n"},
        {{"--merge", "--cidr", "US"}, "8.0.0.0/8\n2a00:1010::/28\n"},
        {{"-4", "BR"}, ""},
        {{"--all", "-6", "--merge"},
         "2001:200:: - 2001:200:7fff:ffff:ffff:ffff:ffff:ffff\tJP\tAPNIC\n"
         "2001:218:: - 2001:218:ffff:ffff:ffff:ffff:ffff:ffff\tJP\tAPNIC\n"
         "2001:1280:: - 2001:1280:ffff:ffff:ffff:ffff:ffff:ffff\tBR\tLACNIC\n"
         "2a00:1000:: - 2a00:100f:ffff:ffff:ffff:ffff:ffff:ffff\tDE\tRIPE\n"
         "2a00:1010:: - 2a00:101f:ffff:ffff:ffff:ffff:ffff:ffff\tUS\tARIN\n"},
        {{"--all", "--cidr"},
         "8.0.0.0/8\tUS\tARIN\n210.128.0.0/16\tJP\tAPNIC\n"
         "2001:200::/35\tJP\tAPNIC\n2001:200:2000::/35\tJP\tAPNIC\n2001:200:4000::/34\tJP\tAPNIC\n"
         "2001:218::/32\tJP\tAPNIC\n2001:1280::/32\tBR\tLACNIC\n2a00:1000::/29\tDE\tRIPE\n"
         "2a00:1008::/29\tDE\tRIPE\n2a00:1010::/28\tUS\tARIN\n"},
        {{"--all", "-4"}, "8.0.0.0 - 8.255.255.255\tUS\tARIN\n210.128.0.0 - 210.128.255.255\tJP\tAPNIC\n"},
    };
    for (const TCase& c : cases) {
        TArguments args{"--db", FDatabase.Path(), "list"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 0) << Joined(args) << run.Err;
        EXPECT_EQ(run.Out, c.Out) << Joined(args);
    }
    const TRun both = Run({"list", "-4", "-6", "JP"});
    EXPECT_EQ(both.Status, 2);
    EXPECT_EQ(both.Out, "");
}

TEST_F(IPv6Cli, InfoShowsTheIPv6FiguresAfterTheIPv4Ones) {
    const TRun run = Run({"info", "--top", "3"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const size_t at = run.Out.find("IPv6 segments:");
    ASSERT_NE(at, std::string::npos) << run.Out;
    // The IPv4 figures come first, as they always have.
    const std::string ipv4Top = "Top countries by addresses:\n"
                                "  US   16777216  99.61%  United States\n"
                                "  JP      65536   0.39%  Japan\n";
    ASSERT_GE(at, ipv4Top.size());
    EXPECT_EQ(run.Out.substr(at - ipv4Top.size(), ipv4Top.size()), ipv4Top) << run.Out;
    EXPECT_EQ(run.Out.substr(0, 20), "Created: 2014-01-01\n");
    // Two /29s and a /28 are 2^20 /48s each; JP holds two /35s, a /34 and a /32.
    EXPECT_EQ(run.Out.substr(at), "IPv6 segments: 8\n"
                                  "IPv6 space: 2260992 /48s\n"
                                  "IPv6 segments per registry:\n"
                                  "  IANA     0\n"
                                  "  ARIN     1\n"
                                  "  RIPE     2\n"
                                  "  APNIC    4\n"
                                  "  LACNIC   1\n"
                                  "Top countries by IPv6 space, in /48s:\n"
                                  "  DE        1048576  46.38%  Germany\n"
                                  "  US        1048576  46.38%  United States\n"
                                  "  JP          98304   4.35%  Japan\n");
}

// The merged prefixes of Japan over the four registry files of 2014, against a plain reference: the
// JP records of APNIC's file as 128-bit ranges, sorted, joined where they touch, and cut into the
// largest aligned prefixes.
TEST(IPv6CliRealData, JapanMergedPrefixesOf2014) {
    const std::string folder = std::string(ORNAVO_SHARED_DATA) + "/rir-2014/";
    const std::vector<std::string> names = {"delegated-afrinic-latest", "delegated-apnic-latest",
                                            "delegated-lacnic-latest", "delegated-ripencc-latest"};
    for (const std::string& name : names)
        if (!std::filesystem::exists(folder + name))
            ORNAVO_SKIP_WITHOUT_SHARED_DATA("the 2014 registry files are not in " << folder);

    using TValue = unsigned __int128;
    std::vector<std::pair<TValue, TValue>> ranges;
    std::ifstream apnic(folder + "delegated-apnic-latest");
    for (std::string line; std::getline(apnic, line);) {
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        if (fields.size() < 7 || fields[1] != "JP" || fields[2] != "ipv6")
            continue;
        const TIPv6 first = *StrToIPv6(fields[3]);
        const int length = std::stoi(fields[4]);
        const TValue value = (TValue{first.Hi} << 64) | first.Lo;
        const TValue hostBits = length == 0 ? ~TValue{0} : (TValue{1} << (128 - length)) - 1;
        ranges.emplace_back(value, value | hostBits);
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<TValue, TValue>> joined;
    for (const auto& range : ranges) {
        if (!joined.empty() && range.first <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, range.second);
        else
            joined.push_back(range);
    }
    std::string expected;
    for (auto [first, last] : joined) {
        while (true) {
            int length = 128;
            while (length > 0) {
                const TValue hostBits = (TValue{1} << (129 - length)) - 1;
                if ((first & hostBits) != 0 || (first | hostBits) > last)
                    break;
                --length;
            }
            const TValue end = first | (length == 128 ? 0 : (TValue{1} << (128 - length)) - 1);
            expected += IPv6ToStr({static_cast<uint64_t>(first >> 64), static_cast<uint64_t>(first)}) + "/" +
                        std::to_string(length) + "\n";
            if (end == last)
                break;
            first = end + 1;
        }
    }

    TTempFile database("");
    TArguments build = {"build", "--method", "0", "-o", database.Path()};
    for (const std::string& name : names)
        build.push_back(folder + name);
    const TRun built = RunCommand(build);
    ASSERT_EQ(built.Status, 0) << built.Err;
    const TRun run = RunCommand({"--db", database.Path(), "list", "JP", "-6", "--merge", "--cidr"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, expected);
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 354);
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "2001:200::/32");
}
