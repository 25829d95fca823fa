/*
 * Checks the info, locate and list commands, the handling of options, and the help and version
 * texts against a small database built in memory and written to a temporary file for each test
 * that uses the Cli fixture. Most runs go through RunCommand in-process, and stdout and stderr are
 * often compared whole, so a change of wording or spacing shows up here. The exit status follows
 * one scheme: 0 for success, 1 when an address, host or country is not found, and 2 for wrong
 * usage or a database that cannot be read. The last test starts the real executable through a
 * shell, because it is about where that file lies.
 */
#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "CliOptions.h"
#include "Commands.h"
#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "base/Latin1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <netdb.h>
#include <sys/stat.h>
#include <sstream>

using namespace fixture;
using namespace clifixture;

namespace {

// Segments of GB (two, written out of order), US, NL, RE (a Latin-1 name) and one that ends at the
// very top of the address space.
std::string FixtureBody() {
    return TBinaryBody()
        .Count(0)
        .Count(0)
        .Count(6)
        .Block(StrToIPv4("81.0.0.0"), 512, 20010101, "GB", 3)
        .Block(StrToIPv4("62.0.0.0"), 4096, 19970401, "GB", 3)
        .Block(StrToIPv4("8.0.0.0"), 1 << 24, 19921201, "US", 2)
        .Block(StrToIPv4("193.0.0.0"), 4096, 0, "NL", 3)
        .Block(StrToIPv4("196.192.0.0"), 256, 20050505, "RE", 1)
        .Block(StrToIPv4("255.255.255.0"), 256, 20030301, "US", 2)
        .Bytes();
}

// A database that has loaded no file already holds the built-in countries, so the name can be
// taken from there. It is kept as Latin-1, while the commands print UTF-8.
std::string ReunionUtf8() {
    TIPv4Database database;
    return Latin1ToUtf8(database.GetCountry(database.FindCountry(PackCode('R', 'E'))).Name);
}

// GoogleTest makes a new fixture object for each test, so each has a database file of its own.
class Cli : public ::testing::Test {
protected:
    // The body is compressed with method 2, so each test that loads this file also goes through
    // bzip2 decompression.
    TTempFile FDatabase{File("IPBB", '2', FixtureBody(), "20140501")};
    const std::string& Db() const { return FDatabase.Path(); }
};

} // namespace

TEST_F(Cli, InfoPrintsDateAndCounts) {
    const TRun run = RunCommand({"--db", Db(), "info"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    // The US has 2^24 + 256 = 16777472 addresses and GB 4096 + 512 = 4608; with 4096 for NL and
    // 256 for RE that makes 16786432. The share of RE is about 0.0015%, which is printed as 0.00%
    // and not left out. With no countries added in the file, the 245 are the built-in ones.
    EXPECT_EQ(run.Out, "Created: 2014-05-01\n"
                       "Segments: 6\n"
                       "Addresses: 16786432\n"
                       "Countries: 245\n"
                       "Registries: 5\n"
                       "Segments per registry:\n"
                       "  IANA     1\n"
                       "  ARIN     2\n"
                       "  RIPE     3\n"
                       "  APNIC    0\n"
                       "  LACNIC   0\n"
                       "Top countries by addresses:\n"
                       "  US   16777472  99.95%  United States\n"
                       "  GB       4608   0.03%  United Kingdom\n"
                       "  NL       4096   0.02%  Netherlands\n"
                       "  RE        256   0.00%  " + ReunionUtf8() + "\n");
    const TRun top = RunCommand({"--db", Db(), "info", "--top", "1"});
    // The comparison runs from the heading to the end of the output, so a second country after the
    // US would fail it.
    EXPECT_EQ(top.Out.substr(top.Out.find("Top")), "Top countries by addresses:\n"
                                                   "  US   16777472  99.95%  United States\n");
    // With a top of 0 the heading goes too, not just its rows.
    const TRun none = RunCommand({"--db", Db(), "info", "--top=0"});
    EXPECT_EQ(none.Out.find("Top"), std::string::npos);
}

TEST_F(Cli, LocateTsvGivesExactlyEightFields) {
    const TRun run = RunCommand({"--db", Db(), "locate", "--format", "tsv", "8.8.8.8", "62.0.15.255", "10.1", "0x51.1"});
    EXPECT_EQ(run.Status, 1); // 10.1 is in no segment
    EXPECT_EQ(run.Err, "");
    // The first field repeats the input as typed and the second gives the address it was read as.
    // A row for an address in no segment keeps all seven tabs, so a reader can split each row
    // alike.
    EXPECT_EQ(run.Out, "8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n"
                       "62.0.15.255\t62.0.15.255\tGB\tRIPE\t62.0.0.0\t62.0.15.255\t19970401\tUnited Kingdom\n"
                       "10.1\t10.0.0.1\t\t\t\t\t\t\n"
                       "0x51.1\t81.0.0.1\tGB\tRIPE\t81.0.0.0\t81.0.1.255\t20010101\tUnited Kingdom\n");
}

TEST_F(Cli, LocateWritesCountryNamesAsUtf8AndHandlesTheTopSegment) {
    TIPv4Database database;
    const std::string reunion = database.GetCountry(database.FindCountry(PackCode('R', 'E'))).Name;
    // If the name were plain ASCII, both encodings would be the same and the test would prove
    // nothing.
    ASSERT_NE(Latin1ToUtf8(reunion), reunion) << "the built-in name of RE has a character above 127";
    const TRun run = RunCommand({"locate", "--db=" + Db(), "--format=tsv", "196.192.0.7", "255.255.255.255"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "196.192.0.7\t196.192.0.7\tRE\tIANA\t196.192.0.0\t196.192.0.255\t20050505\t" +
                           Latin1ToUtf8(reunion) + "\n"
                           "255.255.255.255\t255.255.255.255\tUS\tARIN\t255.255.255.0\t255.255.255.255\t20030301\t"
                           "United States\n");
}

TEST_F(Cli, LocateTextNamesTheSegmentOrSaysItIsUnknown) {
    const TRun run = RunCommand({"--db", Db(), "locate", "193.0.6.139", "10.1"});
    EXPECT_EQ(run.Status, 1);
    // The address is added in brackets only where it differs from the text typed. A segment
    // without a date shows 0.
    EXPECT_EQ(run.Out, "193.0.6.139: NL Netherlands, RIPE, 193.0.0.0 - 193.0.15.255, 0\n"
                       "10.1 (10.0.0.1): Unknown IP-segment\n");
}

TEST_F(Cli, LocateResolvesHostNamesAndReportsTheResolversMessage) {
    // The system's resolver answers, but no query leaves the machine: the name that does not resolve is
    // asked as one with a label longer than DNS allows, which the resolver refuses without sending it.
    const std::string refused = std::string(64, 'a') + ".invalid";
    // Only the name that must fail is exchanged; other names go to the resolver as they are. The
    // command does not know of the exchange, so its message and its row still have to show the
    // name that was typed.
    const THostLookup lookup = [&](const std::string& name, TAddressFamily family) {
        return ResolveHost(name == "no-such-host.invalid" ? refused : name, family);
    };
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The error code for such a name can differ between systems, so the resolver is asked directly
    // and the text of its answer is what the command has to print.
    const int expected = getaddrinfo(refused.c_str(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    // Stands after freeaddrinfo because a failed ASSERT leaves the test at once and would leak the
    // result.
    ASSERT_NE(expected, 0) << "a label of 64 letters never resolves";

    std::istringstream none;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--db", Db(), "locate", "--format", "tsv", "no-such-host.invalid", "8.0.0.1"}, none, out, err,
                     lookup),
              1);
    EXPECT_EQ(err.str(), std::string("ornavo-cli: no-such-host.invalid: ") + gai_strerror(expected) + "\n");
    // The name that does not resolve still has its row, so that rows and inputs pair up.
    EXPECT_EQ(out.str(), "no-such-host.invalid\t\t\t\t\t\t\t\n"
                         "8.0.0.1\t8.0.0.1\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n");

    found = nullptr;
    // Whether localhost has an IPv4 address depends on the machine, so the test stops here as
    // skipped when it has none. getaddrinfo gives no list to free when it fails.
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "localhost does not resolve here";
    freeaddrinfo(found);
    const TRun local = RunCommand({"--db", Db(), "locate", "--format", "tsv", "localhost"});
    EXPECT_EQ(local.Out, "localhost\t127.0.0.1\t\t\t\t\t\t\n");
}

TEST_F(Cli, ListAcceptsDomainCodeOrNameInAnyCase) {
    const std::string expected = "62.0.0.0 - 62.0.15.255\n81.0.0.0 - 81.0.1.255\n";
    for (const char* country : {"UK", "uk", "GB", "gb", "United Kingdom", "UNITED KINGDOM", "united kingdom"}) {
        const TRun run = RunCommand({"--db", Db(), "list", country});
        EXPECT_EQ(run.Status, 0) << country << ": " << run.Err;
        EXPECT_EQ(run.Out, expected) << country;
    }
    const TRun us = RunCommand({"--db", Db(), "list", "us"});
    EXPECT_EQ(us.Out, "8.0.0.0 - 8.255.255.255\n255.255.255.0 - 255.255.255.255\n");
    // A country without segments lists nothing and is no error.
    const TRun fr = RunCommand({"--db", Db(), "list", "France"});
    EXPECT_EQ(fr.Status, 0);
    EXPECT_EQ(fr.Out, "");
}

TEST_F(Cli, ListOfAnUnknownCountryFails) {
    const TRun run = RunCommand({"--db", Db(), "list", "Atlantis"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    // No usage text follows, as the command line itself was right; that also goes with status 1
    // instead of 2.
    EXPECT_EQ(run.Err, "ornavo-cli: unknown country: Atlantis\n");
}

// A database that cannot be read is no "not found": it exits 2, like wrong usage, with one line that
// names the file and gives the loader's message as it raised it.
TEST_F(Cli, LoadFailureNamesTheFileAndGivesTheLoadersMessageAndExits2) {
    // The header alone is enough here: its date, 30 February, is what the loader complains about.
    TTempFile bad(Header("IPBB", '0', "20030230"));
    // The body promises three segments and ends right after the count.
    TTempFile cut(File("IPBB", '0', TBinaryBody().Count(0).Count(0).Count(3).Bytes()));
    // An empty binary body whose zlib checksum has one bit flipped: nothing in the body tells.
    std::string flippedPayload = Compress(TBinaryBody().Count(0).Count(0).Count(0).Bytes(), '1');
    // The checksum is the last thing in a zlib stream, so the last byte belongs to it and the data
    // before it still unpacks to a well-formed body.
    flippedPayload.back() ^= 0x01;
    TTempFile flipped(Header("IPBB", '1') + flippedPayload);
    // A bzip2 body whose data is damaged: the library says only "data error".
    std::string damagedPayload = Compress(TBinaryBody().Count(0).Count(0).Count(0).Bytes(), '2');
    // An XOR with a value other than zero changes the byte whatever it was, so the damage does not
    // depend on how the body was compressed.
    damagedPayload[damagedPayload.size() / 2] ^= 0x55;
    TTempFile damaged(Header("IPBB", '2') + damagedPayload);
    // The comment in the text body promises 2 records, but only one row follows.
    TTempFile miscounted(File("IPDB", '0', "# IPv4 delegations: 2 records\narin|US|ipv4|3.0.0.0|256||assigned\n"));
    // 65537 is one more than the limit in the message. The body has no third count after its
    // countries, so the limit has to be reported before that is found missing.
    std::string countries = TBinaryBody().Count(0).Count(65537).Bytes();
    for (int i = 0; i < 65537; ++i)
        countries += TBinaryBody().Country("XA", "").Bytes();
    TTempFile tooMany(File("IPBB", '0', countries));
    const std::string folder = std::filesystem::temp_directory_path();
    // Each path is tried with all three commands, so that info, locate and list fail in the same
    // way.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/no-such-ornavo-dir/db.ip4", "Cannot open file \"/no-such-ornavo-dir/db.ip4\". No such file or directory"},
        {folder, "Cannot open file \"" + folder + "\". Is a directory"},
        {bad.Path(), "Invalid argument to date encode"},
        {cut.Path(), "The file " + cut.Path() + " is not valid or unknown IPv4 database file"},
        {flipped.Path(), "The file " + flipped.Path() + " is not valid or unknown IPv4 database file"},
        {miscounted.Path(), "The file " + miscounted.Path() + " is not valid or unknown IPv4 database file"},
        {tooMany.Path(), "The file " + tooMany.Path() + " is too large: its body holds more than 65536 countries"},
    };
    for (const auto& [path, message] : cases) {
        for (const TArguments& args : {TArguments{"--db", path, "info"}, TArguments{"--db", path, "locate", "1.2.3.4"},
                                       TArguments{"--db", path, "list", "GB"}}) {
            const TRun run = RunCommand(args);
            EXPECT_EQ(run.Status, 2) << args[2];
            EXPECT_EQ(run.Out, "");
            // The comparison of the whole text also shows that no usage lines follow, unlike for
            // other errors with status 2.
            EXPECT_EQ(run.Err, "ornavo-cli: " + path + ": cannot read the database: " + message + "\n");
        }
    }
    // Whatever the library calls it, the line names the file.
    const TRun run = RunCommand({"--db", damaged.Path(), "info"});
    EXPECT_EQ(run.Status, 2);
    // rfind with position 0 can match only at the start of the text, so this checks the beginning
    // of the line and leaves the library's own words open.
    EXPECT_EQ(run.Err.rfind("ornavo-cli: " + damaged.Path() + ": cannot read the database: ", 0), 0u) << run.Err;
}

// A FIFO is refused at once: opening it does not wait for a writer, and it is no regular file.
TEST_F(Cli, ADatabaseThatIsAFifoIsRefusedWithoutWaiting) {
    // mkdtemp writes the real name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/ornavo-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/country.ip4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const TRun run = RunCommand({"--db", fifo, "info"});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "ornavo-cli: " + fifo + ": cannot read the database: Cannot open file \"" + fifo +
                           "\". Not a regular file\n");
}

TEST_F(Cli, WrongUsageExits2WithTheUsageText) {
    // These cases are checked for the form of the answer only: nothing on stdout, the program's
    // name first, and the usage in at most three lines. The exact reasons are compared in
    // DeclaredOptionsRefuseWrongValuesAsUsage.
    const std::vector<TArguments> cases = {
        {},
        {"frobnicate"},
        {"--bogus", "info"},
        {"--db"},
        {"--db", Db()},
        {"--db", Db(), "info", "extra"},
        {"--db", Db(), "locate", "--format", "xml", "1.2.3.4"},
        {"--db", Db(), "locate", "--no-resolve=yes", "1.2.3.4"},
        {"--db", Db(), "locate", "--cidr", "1.2.3.4"},
        {"--db", Db(), "info", "--top", "many"},
        {"--db", Db(), "list", "--all", "GB"},
        {"--db", Db(), "list", "--cidr"},
        {"--db", Db(), "locate", "--format"},
        {"--db", Db(), "list"},
        {"--db", Db(), "list", "GB", "US"},
        {"--db", Db(), "list", "--cidrs", "GB"},
    };
    for (const TArguments& args : cases) {
        const TRun run = RunCommand(args);
        std::string joined;
        for (const std::string& a : args)
            joined += a + ' ';
        EXPECT_EQ(run.Status, 2) << joined;
        EXPECT_EQ(run.Out, "") << joined;
        EXPECT_EQ(run.Err.rfind("ornavo-cli: ", 0), 0u) << joined;
        EXPECT_NE(run.Err.find("usage: ornavo-cli"), std::string::npos) << joined;
        EXPECT_LE(std::count(run.Err.begin(), run.Err.end(), '\n'), 3) << "a short error, not the whole help";
    }
}

// Each declared option refuses a wrong value as wrong usage: the reason on one line, then the synopsis of
// the command (or of the program when no command was read), and nothing on stdout.
TEST_F(Cli, DeclaredOptionsRefuseWrongValuesAsUsage) {
    // Message is compared with the whole first line after the program's name. Synopsis is only the
    // start of the second line, which may go on with the command's options.
    struct TCase {
        TArguments Args;
        std::string Message;
        std::string Synopsis;
    };
    const std::string info = "usage: ornavo-cli [--db FILE] info";
    const std::string locate = "usage: ornavo-cli [--db FILE] locate";
    const std::string list = "usage: ornavo-cli [--db FILE] list";
    const std::string program = "usage: ornavo-cli [--db FILE] COMMAND";
    // An option before the command still gets that command's synopsis, as --bogus info shows, so
    // the answer is not given before the command is known. A word like -1 after --top is taken as
    // its value and refused as a number, not as an unknown option. Format names are matched by
    // case, so TSV is refused.
    const std::vector<TCase> cases = {
        {{"--db", "", "info"}, "--db needs a file name", info},
        {{"--db=", "info"}, "--db needs a file name", info},
        {{"info", "--db="}, "--db needs a file name", info},
        {{"info", "--db", ""}, "--db needs a file name", info},
        {{"--db"}, "--db needs a value", program},
        {{"--db", Db(), "info", "--top="}, "--top needs a number", info},
        {{"--db", Db(), "info", "--top", "-1"}, "--top needs a number, not -1", info},
        {{"--db", Db(), "info", "--top=-5"}, "--top needs a number, not -5", info},
        {{"--db", Db(), "info", "--top", "ten"}, "--top needs a number, not ten", info},
        {{"--db", Db(), "info", "--top"}, "--top needs a value", info},
        {{"--db", Db(), "info", "extra"}, "info takes no arguments", info},
        {{"--db", Db(), "locate", "--format", "xml", "1.2.3.4"}, "unknown format: xml (text, tsv, csv or json)", locate},
        {{"--db", Db(), "locate", "--format=TSV", "1.2.3.4"}, "unknown format: TSV (text, tsv, csv or json)", locate},
        {{"--db", Db(), "locate", "--no-resolve=yes", "1.2.3.4"}, "--no-resolve takes no value", locate},
        {{"--db", Db(), "list", "--all", "GB"}, "list --all takes no country", list},
        {{"--db", Db(), "list", "GB", "--all"}, "list --all takes no country", list},
        {{"--db", Db(), "list", "GB", "US"}, "list needs exactly one country, or --all", list},
        {{"--db", Db(), "list"}, "list needs exactly one country, or --all", list},
        {{"--db", Db(), "list", "--cidrs", "GB"}, "unknown option: --cidrs", list},
        {{"--bogus", "info"}, "unknown option: --bogus", info},
        {{"frobnicate"}, "unknown command: frobnicate", program},
        {{}, "no command given", program},
    };
    for (const TCase& c : cases) {
        const TRun run = RunCommand(c.Args);
        EXPECT_EQ(run.Status, 2) << Joined(c.Args);
        EXPECT_EQ(run.Out, "") << Joined(c.Args);
        // The order of the two lines matters: the reason has to come first and the synopsis
        // second.
        std::istringstream lines(run.Err);
        std::string message, synopsis;
        std::getline(lines, message);
        std::getline(lines, synopsis);
        EXPECT_EQ(message, "ornavo-cli: " + c.Message) << Joined(c.Args);
        EXPECT_EQ(synopsis.substr(0, c.Synopsis.size()), c.Synopsis) << Joined(c.Args);
    }
}

TEST_F(Cli, DatabaseOptionStandsBeforeOrAfterTheCommand) {
    const TRun before = RunCommand({"--db", Db(), "info", "--top", "1"});
    // An ASSERT, because two runs that failed alike would both have an empty stdout and the
    // comparisons below would pass.
    ASSERT_EQ(before.Status, 0) << before.Err;
    for (const TArguments& args : {TArguments{"info", "--db", Db(), "--top", "1"}, TArguments{"info", "--top=1", "--db=" + Db()},
                                   TArguments{"--db=" + Db(), "info", "--top", "1"}}) {
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 0) << Joined(args) << run.Err;
        EXPECT_EQ(run.Out, before.Out) << Joined(args);
    }
}

TEST_F(Cli, HelpAndVersion) {
    // None of these names a database, so help has to be answered without loading one.
    for (const TArguments& args : {TArguments{"--help"}, TArguments{"-h"}, TArguments{"info", "--help"},
                                   TArguments{"locate", "--help"}, TArguments{"list", "-h"},
                                   TArguments{"build", "--help"}}) {
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 0) << args[0];
        EXPECT_EQ(run.Out.rfind("usage: ornavo-cli", 0), 0u) << args[0];
        EXPECT_EQ(run.Err, "");
    }
    const TRun version = RunCommand({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("ornavo-cli ", 0), 0u);
    // Asks only for some digit, so a new version number does not break the test.
    EXPECT_NE(version.Out.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(version.Err, "");
    // "--version" alone is answered before the options are parsed: the same text as the parser's.
    const TRun parsed = RunCommand({"--db", "none.ip4", "--version"});
    EXPECT_EQ(parsed.Status, 0);
    EXPECT_EQ(version.Out, parsed.Out);
    EXPECT_EQ(parsed.Err, "");
}

TEST_F(Cli, OperandsAfterDoubleDashAreNotOptions) {
    const TRun run = RunCommand({"--db", Db(), "locate", "--format", "tsv", "--", "-1"});
    // "-1" is taken as an address text (and fails to parse or resolve), not as an option.
    EXPECT_NE(run.Status, 2);
    // The message is that of a failed address, without the usage text, and the row is still
    // written with its seven tabs.
    EXPECT_EQ(run.Err, "ornavo-cli: -1: not an IPv4 address or host name\n");
    EXPECT_EQ(run.Out, "-1\t\t\t\t\t\t\t\n");
}

TEST(CliDefaults, ThroughASymbolicLinkTheDatabaseIsLookedForBesideTheRealExecutable) {
    // canonical follows any links, so the folder compared below is that of the file itself even if
    // the build's path goes through a link.
    const std::filesystem::path real = std::filesystem::canonical(ORNAVO_CLI_PATH);
    if (std::filesystem::exists(real.parent_path() / "country.ip4"))
        GTEST_SKIP() << "a country.ip4 beside " << real << " would be loaded, so no message names its path";
    char folder[] = "/tmp/ornavo-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path link = std::filesystem::path(folder) / "ornavo-cli";
    std::filesystem::create_symlink(real, link);
    // A decoy beside the link. If the program looked there, it would load this file, fail and name
    // its path, which the last check would find.
    std::ofstream(std::filesystem::path(folder) / "country.ip4") << "not a database";
    std::string output;
    // The failure message goes to stderr, while popen reads only stdout, so 2>&1 joins them. The
    // quotes keep the shell from splitting the path. If popen fails, output stays empty and the
    // first check below fails.
    if (FILE* pipe = popen(("'" + link.string() + "' info 2>&1").c_str(), "r")) {
        char buffer[512];
        // fread returns 0 at the end of the output, which ends the loop; only the bytes really
        // read are appended, as the buffer has no terminator.
        while (const size_t got = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    // No --db is given, so the path in the message is the default one. It has to lie in the folder
    // of the real file, and the link's folder must not appear at all.
    EXPECT_NE(output.find((real.parent_path() / "country.ip4").string()), std::string::npos) << output;
    EXPECT_EQ(output.find(folder), std::string::npos) << output;
}
