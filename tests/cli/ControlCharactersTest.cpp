// Names from a database file that hold line ends and escape sequences (a window title, a cleared
// screen, a C1 CSI) reach no terminal as they are: text output shows them as '?', tsv, csv and json
// carry them as each format allows, and a loader message that quotes them is cleaned too.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "address/AddressText.h"

#include <gtest/gtest.h>

using namespace fixture;
using namespace clifixture;

namespace {

const std::string EvilName = "Evil\n\x1b]0;owned\x07\x1b[2J\x9b";

// Control characters but the line ends and tabs that the format itself writes, and C1 as UTF-8.
std::string Controls(const std::string& text) {
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F ||
            (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F))
            found += std::to_string(c) + ' ';
    }
    return found;
}

} // namespace

TEST(ControlCharacters, NamesFromTheFileAreCleanedForTheTerminalAndEscapedInEachFormat) {
    const std::string body = TBinaryBody()
                                 .Count(1)
                                 .Center(6, "R\x1bIR")
                                 .Count(2)
                                 .Country("XE", EvilName)
                                 .Country("\x1b[", "Code")
                                 .Count(2)
                                 .Block(StrToIPv4("10.0.0.0"), 256, 20010101, "XE", 6)
                                 .Block(StrToIPv4("11.0.0.0"), 256, 20010101, "\x1b[", 6)
                                 .Bytes();
    TTempFile database(File("IPBB", '0', body));
    const std::string& db = database.Path();
    const std::pair<TArguments, std::string> cases[] = {
        {{"locate", "10.0.0.1"}, "10.0.0.1: XE Evil??]0;owned??[2J?, R?IR, 10.0.0.0 - 10.0.0.255, 20010101\n"},
        {{"locate", "11.0.0.1"}, "11.0.0.1: ?[ Code, R?IR, 11.0.0.0 - 11.0.0.255, 20010101\n"},
        {{"locate", "--format", "tsv", "10.0.0.1"},
         "10.0.0.1\t10.0.0.1\tXE\tR?IR\t10.0.0.0\t10.0.0.255\t20010101\tEvil ?]0;owned??[2J?\n"},
        {{"locate", "--format", "csv", "10.0.0.1"},
         "10.0.0.1,10.0.0.1,XE,R?IR,10.0.0.0,10.0.0.255,20010101,\"Evil\n?]0;owned??[2J?\"\n"},
        {{"locate", "--format", "json", "11.0.0.1"},
         "{\"input\":\"11.0.0.1\",\"address\":\"11.0.0.1\",\"located\":true,\"code\":\"\\u001b[\",\"country\":"
         "\"Code\",\"registry\":\"R\\u001bIR\",\"first\":\"11.0.0.0\",\"last\":\"11.0.0.255\",\"date\":20010101}\n"},
        {{"locate", "--format", "json", "10.0.0.1"}, "\"country\":\"Evil\\n\\u001b]0;owned\\u0007\\u001b[2J\\u009b\""},
        {{"list", "--all"}, "10.0.0.0 - 10.0.0.255\tXE\tR?IR\n11.0.0.0 - 11.0.0.255\t?[\tR?IR\n"},
        {{"info"}, "Evil??]0;owned??[2J?\n"},
    };
    for (const auto& [args, expected] : cases) {
        TArguments withDb = {"--db", db};
        withDb.insert(withDb.end(), args.begin(), args.end());
        const TRun run = RunCommand(withDb);
        EXPECT_EQ(run.Status, 0) << Joined(args) << run.Err;
        if (args.size() > 2 && args[2] == "json" && expected.front() == '"')
            EXPECT_NE(run.Out.find(expected), std::string::npos) << run.Out;
        else if (args[0] == "info")
            EXPECT_NE(run.Out.find(expected), std::string::npos) << run.Out;
        else
            EXPECT_EQ(run.Out, expected);
        // csv keeps a line end inside its quotes, as the format has it
        EXPECT_EQ(Controls(run.Out), "") << Joined(args);
    }
}

TEST(ControlCharacters, ALoaderMessageQuotingTheFileIsCleaned) {
    const std::string body = TBinaryBody().Count(0).Count(0).Count(1).Block(StrToIPv4("10.0.0.0"), 256, 0, "\x1b]", 2).Bytes();
    TTempFile database(File("IPBB", '0', body));
    const TRun run = RunCommand({"--db", database.Path(), "locate", "10.0.0.1"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "ornavo-cli: " + database.Path() + ": cannot read the database: Unknown country code: ?]\n");
}

// The edges of the C1 range (U+0080, U+009F) are cleaned as the rest of it, and DEL too; '~' and U+00A0
// pass. A lone carriage return is '?' in text, a blank in tsv (as a line end is), and csv quotes the field
// that holds it.
TEST(ControlCharacters, EdgesOfTheC1RangeAndALoneCarriageReturn) {
    const std::string body = TBinaryBody()
                                 .Count(1)
                                 .Center(6, "RIR")
                                 .Count(1)
                                 .Country("XE", "a\x80" "b\x9f" "c\xa0" "d\x7e" "e\x7f" "f\rg")
                                 .Count(1)
                                 .Block(StrToIPv4("10.0.0.0"), 256, 20010101, "XE", 6)
                                 .Bytes();
    TTempFile database(File("IPBB", '0', body));
    const std::pair<TArguments, std::string> cases[] = {
        {{"locate", "10.0.0.1"}, "10.0.0.1: XE a?b?c\xc2\xa0" "d~e?f?g, RIR, 10.0.0.0 - 10.0.0.255, 20010101\n"},
        {{"locate", "--format", "tsv", "--fields", "country", "10.0.0.1"}, "a?b?c\xc2\xa0" "d~e?f g\n"},
        {{"locate", "--format", "csv", "--fields", "code,country", "10.0.0.1"}, "XE,\"a?b?c\xc2\xa0" "d~e?f\rg\"\n"},
    };
    for (const auto& [args, expected] : cases) {
        TArguments withDb = {"--db", database.Path()};
        withDb.insert(withDb.end(), args.begin(), args.end());
        const TRun run = RunCommand(withDb);
        EXPECT_EQ(run.Status, 0) << Joined(args) << run.Err;
        EXPECT_EQ(run.Out, expected) << Joined(args);
    }
}

// An input line's own C1 characters, written as UTF-8, are cleaned in every format that has no escape
// for them, as the database's names are.
TEST(ControlCharacters, AnInputsC1CharactersAreCleanedInEachFormat) {
    TTempFile database(File("IPBB", '0', TBinaryBody().Count(0).Count(0).Count(0).Bytes()));
    const std::pair<std::string, std::string> cases[] = {
        {"text", "a?b\xc2\xa0" "c: "},
        {"tsv", "a?b\xc2\xa0" "c\t\t\t\t\t\t\t\n"},
        {"csv", "a?b\xc2\xa0" "c,,,,,,,\n"},
        {"json", "{\"input\":\"a\\u0085b\xc2\xa0" "c\",\"address\":null,\"located\":false,\"error\":"},
    };
    for (const auto& [format, expected] : cases) {
        const TRun run = RunCommand({"--db", database.Path(), "locate", "--no-resolve", "--format", format,
                                     "a\xc2\x85" "b\xc2\xa0" "c"});
        EXPECT_EQ(run.Out.substr(0, expected.size()), expected) << format << ": " << run.Out;
        EXPECT_EQ(Controls(run.Out), "") << format;
    }
}

// Names that the user gives (a file name, a country asked for) are shown cleaned as well: build's
// Read and Wrote lines and list's message for an unknown country.
TEST(ControlCharacters, NamesGivenOnTheCommandLineAreCleanedInEveryLine) {
    testsupport::TTempFolder folder;
    const std::string input = folder.Write("in\x1b[2J", "2|apnic|20141215|1|19850701|20141215|+1000\n"
                                                        "apnic|AU|ipv4|1.0.0.0|256|20110811|assigned|a2\n");
    const std::string output = folder.Path("evil\x1b]0;X\x07.ip4");
    const TRun built = RunCommand({"build", "-o", output, input});
    ASSERT_EQ(built.Status, 0) << built.Err;
    EXPECT_EQ(Controls(built.Out), "") << built.Out;
    EXPECT_NE(built.Out.find("Read " + folder.Path("in?[2J") + ": "), std::string::npos) << built.Out;
    EXPECT_NE(built.Out.find("Wrote " + folder.Path("evil?]0;X?.ip4") + ": "), std::string::npos) << built.Out;

    const TRun listed = RunCommand({"--db", output, "list", "\x1b[2Jxx"});
    EXPECT_EQ(listed.Status, 1);
    EXPECT_EQ(listed.Err, "ornavo-cli: unknown country: ?[2Jxx\n");

    const TRun usage = RunCommand({"build", "--date", "2014\x1b[2J", "-o", output, input});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(Controls(usage.Err), "") << usage.Err;
    EXPECT_NE(usage.Err.find("not 2014?[2J"), std::string::npos) << usage.Err;
}
