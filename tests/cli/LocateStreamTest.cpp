// ornavo-cli locate over standard input and in every output format.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "Commands.h"
#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "base/Latin1.h"

#include <gtest/gtest.h>

#include <streambuf>
#include <vector>

using namespace fixture;
using namespace clifixture;

namespace {

// US, GB, RE (a Latin-1 name, IANA) and XQ, a country the file adds whose name needs CSV quoting.
std::string StreamBody() {
    return TBinaryBody()
        .Count(0)
        .Count(1)
        .Country("XQ", "Foo, \"Bar\"")
        .Count(4)
        .Block(StrToIPv4("8.0.0.0"), 1 << 24, 19921201, "US", 2)
        .Block(StrToIPv4("62.0.0.0"), 4096, 19970401, "GB", 3)
        .Block(StrToIPv4("196.192.0.0"), 256, 20050505, "RE", 1)
        .Block(StrToIPv4("100.64.0.0"), 256, 0, "XQ", 3)
        .Bytes();
}

// Takes the name from the countries a database has without a file and converts it to UTF-8, so the
// expected rows follow that table instead of repeating its text.
std::string Reunion() {
    TIPv4Database database;
    return Latin1ToUtf8(database.GetCountry(database.FindCountry(PackCode('R', 'E'))).Name);
}

// Googletest makes a new fixture object for each test, so every test has its own database file,
// which must live until its runs are over.
class LocateStream : public ::testing::Test {
protected:
    TTempFile FDatabase{File("IPBB", '0', StreamBody(), "20140501")};
    // Only builds the arguments; options and addresses go after the command name, and the caller
    // passes the result to RunCommand.
    TArguments Locate(std::initializer_list<std::string> rest) const {
        TArguments args{"--db", FDatabase.Path(), "locate"};
        args.insert(args.end(), rest);
        return args;
    }
};

} // namespace

TEST_F(LocateStream, MixedLinesGiveOneRowEachInOrderAndMessagesForTheBadOnes) {
    const std::string input = "8.8.8.8\n"
                              "  62.0.0.1 \t\r\n"
                              "\n"
                              "   \n"
                              "10.1.2.3\n"
                              "foo..bar\n"
                              "1.2.3.4 junk\n"
                              "host.example\n"
                              "1.2.3.400\n"
                              "196.192.0.9"; // no line end on the last line
    const TRun run = RunCommand(Locate({"--format", "tsv", "--no-resolve"}), input);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n"
                       "62.0.0.1\t62.0.0.1\tGB\tRIPE\t62.0.0.0\t62.0.15.255\t19970401\tUnited Kingdom\n"
                       "10.1.2.3\t10.1.2.3\t\t\t\t\t\t\n"
                       "foo..bar\t\t\t\t\t\t\t\n"
                       "1.2.3.4 junk\t\t\t\t\t\t\t\n"
                       "host.example\t\t\t\t\t\t\t\n"
                       "1.2.3.400\t\t\t\t\t\t\t\n"
                       "196.192.0.9\t196.192.0.9\tRE\tIANA\t196.192.0.0\t196.192.0.255\t20050505\t" +
                           Reunion() + "\n");
    EXPECT_EQ(run.Err, "ornavo-cli: line 6: foo..bar: not an IPv4 address or host name\n"
                       "ornavo-cli: line 7: 1.2.3.4 junk: not an IPv4 address or host name\n"
                       "ornavo-cli: line 8: host.example: not an IPv4 address (host names are not resolved "
                       "with --no-resolve)\n"
                       "ornavo-cli: line 9: 1.2.3.400: not an IPv4 address or host name\n");
}

TEST_F(LocateStream, ExitStatusTellsWhetherEveryInputWasLocated) {
    struct TCase {
        TArguments Args;
        std::string Input;
        int Status;
    };
    // 0 means that no input was left without a segment, 1 that at least one was, and 2 that the
    // command could not run. The text "never read" is itself malformed, so reading standard input
    // without a dash among the arguments would turn that 0 into 1.
    const std::vector<TCase> cases = {
        {Locate({}), "8.8.8.8\n62.0.0.1\n", 0},
        {Locate({"-"}), "\n\n  \n", 0}, // blank lines are no inputs
        {Locate({}), "", 0},
        {Locate({}), "8.8.8.8\n9.9.9.9\n", 1},      // in no segment
        {Locate({"--no-resolve"}), "8.8.8.8\nbad line\n", 1}, // malformed
        {Locate({"8.8.8.8", "62.0.0.1"}), "never read", 0},
        {Locate({"8.8.8.8", "-"}), "not-an-address!\n", 1},
        {Locate({"--format", "yaml"}), "8.8.8.8\n", 2},
        {{"--db", "/no-such-dir/ornavo.ip4", "locate"}, "8.8.8.8\n", 2},
    };
    for (const TCase& c : cases) {
        const TRun run = RunCommand(c.Args, c.Input);
        EXPECT_EQ(run.Status, c.Status) << Joined(c.Args) << "<< " << c.Input;
        // A wrong format or a database that cannot be opened must be noticed before the first row
        // is written.
        if (c.Status == 2) {
            EXPECT_EQ(run.Out, "") << Joined(c.Args);
        }
    }
}

TEST_F(LocateStream, DashReadsStandardInputWhereItStands) {
    const TRun run = RunCommand(Locate({"--format=tsv", "8.8.8.8", "-", "62.0.0.1"}), "196.192.0.1\n10.0.0.1\n");
    EXPECT_EQ(run.Status, 1);
    std::vector<std::string> firsts;
    std::istringstream rows(run.Out);
    // The first column of a tsv row is the input as given, so the text before the first tab is
    // enough to check the order.
    for (std::string row; std::getline(rows, row);)
        firsts.push_back(row.substr(0, row.find('\t')));
    EXPECT_EQ(firsts, (std::vector<std::string>{"8.8.8.8", "196.192.0.1", "10.0.0.1", "62.0.0.1"}));
}

TEST_F(LocateStream, EachFormatWritesLocatedUnknownAndMalformedRows) {
    // 10.1 is a short form in which the last number fills the remaining bytes, giving 10.0.0.1. It
    // shows how each format treats an address that differs from the text typed.
    const std::string us = "8.8.8.8", unknown = "10.1", xq = "100.64.0.1", bad = "foo..bar";
    struct TCase {
        std::string Format;
        std::string Expected;
    };
    // Text rows add the address in parentheses only where it differs from the input. CSV quotes
    // only the field that needs it and doubles the quotes inside, so Foo, "Bar" becomes "Foo,
    // ""Bar""". JSON leaves out the segment's members when nothing was located and adds an error
    // only for malformed input.
    const std::vector<TCase> cases = {
        {"text", "8.8.8.8: US United States, ARIN, 8.0.0.0 - 8.255.255.255, 19921201\n"
                 "10.1 (10.0.0.1): Unknown IP-segment\n"
                 "foo..bar: not an IPv4 address or host name\n"
                 "100.64.0.1: XQ Foo, \"Bar\", RIPE, 100.64.0.0 - 100.64.0.255, 0\n"},
        {"tsv", "8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n"
                "10.1\t10.0.0.1\t\t\t\t\t\t\n"
                "foo..bar\t\t\t\t\t\t\t\n"
                "100.64.0.1\t100.64.0.1\tXQ\tRIPE\t100.64.0.0\t100.64.0.255\t0\tFoo, \"Bar\"\n"},
        {"csv", "8.8.8.8,8.8.8.8,US,ARIN,8.0.0.0,8.255.255.255,19921201,United States\n"
                "10.1,10.0.0.1,,,,,,\n"
                "foo..bar,,,,,,,\n"
                "100.64.0.1,100.64.0.1,XQ,RIPE,100.64.0.0,100.64.0.255,0,\"Foo, \"\"Bar\"\"\"\n"},
        {"json", "{\"input\":\"8.8.8.8\",\"address\":\"8.8.8.8\",\"located\":true,\"code\":\"US\",\"country\":"
                 "\"United States\",\"registry\":\"ARIN\",\"first\":\"8.0.0.0\",\"last\":\"8.255.255.255\","
                 "\"date\":19921201}\n"
                 "{\"input\":\"10.1\",\"address\":\"10.0.0.1\",\"located\":false}\n"
                 "{\"input\":\"foo..bar\",\"address\":null,\"located\":false,\"error\":\"not an IPv4 address or "
                 "host name\"}\n"
                 "{\"input\":\"100.64.0.1\",\"address\":\"100.64.0.1\",\"located\":true,\"code\":\"XQ\",\"country\":"
                 "\"Foo, \\\"Bar\\\"\",\"registry\":\"RIPE\",\"first\":\"100.64.0.0\",\"last\":\"100.64.0.255\","
                 "\"date\":null}\n"},
    };
    for (const TCase& c : cases) {
        // The same rows from arguments and from standard input.
        const TRun fromArgs = RunCommand(Locate({"--format", c.Format, us, unknown, bad, xq}));
        EXPECT_EQ(fromArgs.Status, 1);
        EXPECT_EQ(fromArgs.Out, c.Expected) << c.Format;
        // The last address has no line end and must still give its row.
        const TRun fromStdin = RunCommand(Locate({"--format", c.Format}), us + "\n" + unknown + "\n" + bad + "\n" + xq);
        EXPECT_EQ(fromStdin.Out, c.Expected) << c.Format;
        // The message goes to the error stream in every format, even in text and JSON, whose rows
        // already carry it.
        EXPECT_EQ(fromStdin.Err, "ornavo-cli: line 3: foo..bar: not an IPv4 address or host name\n");
    }
}

TEST_F(LocateStream, NamesAreUtf8InEveryFormat) {
    const std::string name = Reunion();
    for (const char* format : {"text", "tsv", "csv", "json"}) {
        const TRun run = RunCommand(Locate({"--format", format, "196.192.0.1"}));
        EXPECT_EQ(run.Status, 0);
        // The search is for the UTF-8 bytes, so a name written in its stored Latin-1 form would
        // not be found.
        EXPECT_NE(run.Out.find(name), std::string::npos) << format << ": " << run.Out;
    }
}

TEST_F(LocateStream, JsonStaysValidForAnyBytesOfAnInputLine) {
    // The line holds a quote, a backslash, the control character 0x01, the byte 0xFF, which is
    // never valid in UTF-8, and a valid two-byte character.
    const TRun run = RunCommand(Locate({"--format", "json"}), std::string("a\"b\\c\x01\xff\xc3\xa9\n", 10));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "{\"input\":\"a\\\"b\\\\c\\u0001\\ufffd\xc3\xa9\",\"address\":null,\"located\":false,"
                       "\"error\":\"not an IPv4 address or host name\"}\n");
    // The message shows control characters as '?'.
    EXPECT_EQ(run.Err, "ornavo-cli: line 1: a\"b\\c?\xff\xc3\xa9: not an IPv4 address or host name\n");
}

TEST_F(LocateStream, AnOverlongLineIsCutReportedAndSkipped) {
    const std::string longLine(200000, '7');
    // The second long line ends with the input instead of a line end, so both ways of finishing an
    // overlong line are covered.
    const TRun run = RunCommand(Locate({"--format", "tsv"}), longLine + "\n8.8.8.8\n" + longLine);
    EXPECT_EQ(run.Status, 1);
    const std::string cut(1024, '7');
    EXPECT_EQ(run.Out, cut + "\t\t\t\t\t\t\t\n"
                             "8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n" +
                           cut + "\t\t\t\t\t\t\t\n");
    EXPECT_EQ(run.Err, "ornavo-cli: line 1: line longer than 1024 bytes\n"
                       "ornavo-cli: line 3: line longer than 1024 bytes\n");
}

TEST_F(LocateStream, ALongStreamKeepsItsOrder) {
    std::string input;
    std::string expected;
    for (uint32_t i = 0; i < 100000; ++i) {
        // The largest offset is 99999 * 151 = 15099849, below the 16777216 addresses of the
        // segment, so every address is located in it. The step makes all addresses differ, so two
        // swapped rows would show.
        const std::string address = IPv4ToStr(StrToIPv4("8.0.0.0") + i * 151);
        // Every third line ends in CR LF, which must leave no trace in the rows.
        input += address + (i % 3 == 0 ? "\r\n" : "\n");
        expected += address + '\t' + address + "\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n";
    }
    const TRun run = RunCommand(Locate({"--format", "tsv"}), input);
    EXPECT_EQ(run.Status, 0);
    // A plain comparison keeps a failure from printing two texts of several megabytes.
    EXPECT_TRUE(run.Out == expected) << "rows differ from the inputs";
    EXPECT_EQ(run.Err, "");
}

namespace {

// Hands out one line per read, as a pipe fed line by line does, and records what the output held
// each time the reader asked for more.
class TTrickle : public std::streambuf {
public:
    // The output is kept by reference, so the stream must outlive this object.
    TTrickle(std::vector<std::string> lines, const std::ostringstream& out) : FLines(std::move(lines)), FOut(out) {}
    // Entry i is the output at the moment line i, counted from 0, was asked for; the read that
    // finds the end adds one more entry.
    std::vector<std::string> SeenAtRead;

protected:
    // Serves block reads only. underflow is not overridden, so a reader that takes single
    // characters would see the end of the input at once.
    std::streamsize xsgetn(char* buffer, std::streamsize size) override {
        // Recorded before the check for the end, so that the answer to the last line is seen too.
        SeenAtRead.push_back(FOut.str());
        if (FNext == FLines.size())
            return 0;
        // FNext moves on whatever part of the line is copied, so each line must fit in the buffer
        // of one read.
        const std::string& line = FLines[FNext++];
        const auto n = std::min<std::streamsize>(size, static_cast<std::streamsize>(line.size()));
        line.copy(buffer, static_cast<size_t>(n));
        return n;
    }

private:
    std::vector<std::string> FLines;
    size_t FNext = 0;
    const std::ostringstream& FOut;
};

} // namespace

TEST_F(LocateStream, EachAnswerIsOutBeforeTheNextLineIsAwaited) {
    std::ostringstream out, err;
    // The reader watches the very stream that RunCli writes to, which is what makes its snapshots
    // show the rows already out.
    TTrickle trickle({"8.8.8.8\n", "62.0.0.1\n", "10.0.0.1\n"}, out);
    std::istream in(&trickle);
    const int status = RunCli({"--db", FDatabase.Path(), "locate", "--format", "tsv"}, in, out, err);
    EXPECT_EQ(status, 1);
    // Three reads deliver lines and the fourth returns 0 as the end of the input. The assertion
    // stops the test here because the checks below index the snapshots.
    ASSERT_EQ(trickle.SeenAtRead.size(), 4u);
    EXPECT_EQ(trickle.SeenAtRead[0], "");
    // rfind with position 0 matches only at the start of the text.
    EXPECT_EQ(trickle.SeenAtRead[1].rfind("8.8.8.8\t", 0), 0u) << "row 1 waited for line 2";
    // The leading line end ties the match to the start of a later row.
    EXPECT_NE(trickle.SeenAtRead[2].find("\n62.0.0.1\t"), std::string::npos) << "row 2 waited for line 3";
    EXPECT_NE(trickle.SeenAtRead[3].find("\n10.0.0.1\t"), std::string::npos);
}

TEST_F(LocateStream, AnOutputThatCannotBeWrittenExits2) {
    TFullDisk disk;
    std::ostream out(&disk);
    std::istringstream in("8.8.8.8\n");
    std::ostringstream err;
    // The address is located, so without the failed write the status would be 0.
    EXPECT_EQ(RunCli({"--db", FDatabase.Path(), "locate"}, in, out, err), 2);
    EXPECT_EQ(err.str(), "ornavo-cli: cannot write the output\n");
    // A new stream starts with clear error bits, so the failure reported for list comes from its
    // own writing.
    std::ostream listOut(&disk);
    std::ostringstream listErr;
    EXPECT_EQ(RunCli({"--db", FDatabase.Path(), "list", "GB"}, in, listOut, listErr), 2);
    EXPECT_EQ(listErr.str(), "ornavo-cli: cannot write the output\n");
}

// Columns follow the order of the list, and a field named twice, such as last, is written twice.
// Rows without a segment keep their separators, so the number of columns stays the same. Naming
// all fields in their usual order gives the rows written without the option.
TEST_F(LocateStream, FieldsChooseTheColumnsOfTsvAndCsvRows) {
    struct TCase {
        std::string Format;
        std::string Fields;
        std::string Expected;
    };
    // A located row, one in no segment, one that is no address, and a name that needs quoting.
    const std::vector<TCase> cases = {
        {"tsv", "address,code", "8.8.8.8\tUS\n10.0.0.1\t\n\t\n100.64.0.1\tXQ\n"},
        {"tsv", "country,first,input", "United States\t8.0.0.0\t8.8.8.8\n\t\t10.1\n\t\tfoo..bar\n"
                                       "Foo, \"Bar\"\t100.64.0.0\t100.64.0.1\n"},
        {"csv", "code,country,date", "US,United States,19921201\n,,\n,,\nXQ,\"Foo, \"\"Bar\"\"\",0\n"},
        {"csv", "last,registry,last", "8.255.255.255,ARIN,8.255.255.255\n,,\n,,\n100.64.0.255,RIPE,100.64.0.255\n"},
        {"tsv", "input,address,code,registry,first,last,date,country",
         "8.8.8.8\t8.8.8.8\tUS\tARIN\t8.0.0.0\t8.255.255.255\t19921201\tUnited States\n"
         "10.1\t10.0.0.1\t\t\t\t\t\t\n"
         "foo..bar\t\t\t\t\t\t\t\n"
         "100.64.0.1\t100.64.0.1\tXQ\tRIPE\t100.64.0.0\t100.64.0.255\t0\tFoo, \"Bar\"\n"},
    };
    for (const TCase& c : cases) {
        const TRun run =
            RunCommand(Locate({"--format", c.Format, "--fields", c.Fields}), "8.8.8.8\n10.1\nfoo..bar\n100.64.0.1\n");
        // Two of the four inputs are not located, whichever columns are chosen, so the status does
        // not depend on whether the address is shown.
        EXPECT_EQ(run.Status, 1) << c.Fields;
        EXPECT_EQ(run.Out, c.Expected) << c.Format << " " << c.Fields;
    }
}

TEST_F(LocateStream, WrongFieldListsAreUsageErrors) {
    struct TCase {
        std::vector<std::string> Options;
        std::string Message;
    };
    // The leading space belongs to the message, so an empty list leaves two spaces after the
    // colon.
    const std::string names = " (input, address, code, registry, first, last, date, country)";
    // One wrong or empty name rejects the whole list, and names are case-sensitive. An empty list
    // is an error, not a request for the default columns. The last two lists are valid in
    // themselves and fail only because of the format; leaving the format out does not choose a
    // separated one.
    const std::vector<TCase> cases = {
        {{"--format", "tsv", "--fields", "address,cc"}, "unknown field list: address,cc" + names},
        {{"--format", "csv", "--fields", "address,,code"}, "unknown field list: address,,code" + names},
        {{"--format", "tsv", "--fields", ""}, "unknown field list: " + names},
        {{"--format", "tsv", "--fields", "Code"}, "unknown field list: Code" + names},
        {{"--format", "json", "--fields", "code"}, "--fields needs --format tsv or csv"},
        {{"--fields", "code"}, "--fields needs --format tsv or csv"},
    };
    for (const TCase& c : cases) {
        TArguments args{"--db", FDatabase.Path(), "locate"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back("8.8.8.8");
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 2) << Joined(args);
        EXPECT_EQ(run.Out, "");
        // Only the first line is compared, so text after it does not matter here.
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "ornavo-cli: " + c.Message) << Joined(args);
    }
}

TEST_F(LocateStream, AnArgumentLongerThanTheOutputBufferIsWrittenWhole) {
    // Arguments are not cut like input lines: one may be longer than the output buffer.
    std::string name(150000, 'a');
    name[70000] = '\t'; // cleaned in tsv, quoted in csv
    name[140000] = ',';
    for (const char* format : {"tsv", "csv"}) {
        // Naming input twice puts the long text on both sides of an empty code column, so a piece
        // lost or written out of order around the short field would show.
        const TRun run = RunCommand(Locate({"--format", format, "--fields", "input,code,input", name}));
        EXPECT_EQ(run.Status, 1) << format;
        std::string tsvName = name;
        // A tab inside a field would read as another column, so tsv puts a space in its place and
        // the length stays the same.
        tsvName[70000] = ' ';
        // For tsv this makes 2 * 150000 + 3 = 300003 bytes; the csv row has four quotes more,
        // 300007.
        const std::string expected = std::string(format) == "tsv" ? tsvName + "\t\t" + tsvName + "\n"
                                                                  : "\"" + name + "\",,\"" + name + "\"\n";
        // On failure only the size is printed, which already tells a cut row from one with wrong
        // bytes.
        EXPECT_TRUE(run.Out == expected) << format << ": " << run.Out.size() << " bytes";
    }
}
