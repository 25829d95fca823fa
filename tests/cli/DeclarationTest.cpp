// The program declares only the command that its arguments name when that answers alike: every command
// line of the table gets the same status, output and errors as with every command declared.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "Commands.h"
#include "address/AddressText.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace fixture;
using namespace clifixture;

namespace {

// Each row of arguments is run through RunCli under both TDeclaration values, and the two results
// are compared as exact text. RunDeclaring builds the lookup and the streams anew on each call, so
// the runs share nothing but the database file. The other two tests call RunPlainLocate and
// CommandDeclaredAlone directly, with tables that say which argument forms each accepts. Those two
// need no database: their rows carry only file names.
TRun RunDeclaring(const TArguments& args, TDeclaration declaration) {
    const THostLookup lookup = [](const std::string& name, TAddressFamily) -> TIPAddress {
        if (name == "host.test")
            return TIPAddress::FromIPv4(StrToIPv4("8.8.8.8"));
        throw Exception("Name or service not known");
    };
    // Read by rows that name no address or give "-". The lines cover an address in the first
    // block, one in the second and a text that is no address. The stream is local, so the second
    // run of a row reads from the start again.
    std::istringstream in("8.8.8.8\n62.0.0.1\nnot an address\n");
    std::ostringstream out, err;
    const int status = RunCli(args, in, out, err, lookup, declaration);
    return {status, out.str(), err.str()};
}

} // namespace

TEST(Declaration, OnlyTheNamedCommandAnswersAsEveryCommandDoes) {
    const TTempFile database(File("IPBB", '0',
                                  TBinaryBody()
                                      .Count(0)
                                      .Count(0)
                                      .Count(2)
                                      .Block(StrToIPv4("8.0.0.0"), 1 << 24, 19921201, "US", 2)
                                      .Block(StrToIPv4("62.0.0.0"), 4096, 19970401, "GB", 3)
                                      .Bytes()));
    const std::string db = database.Path();
    // Rows carry no expected result, as each is measured only against its own second run. A new
    // row must therefore behave the same twice: its first run may not leave behind a file that
    // changes what the second one finds.
    const std::vector<TArguments> cases = {
        // Help, version and nothing at all.
        {},
        {"--help"},
        {"-h"},
        {"--version"},
        {"--db", db, "--version"},
        {"locate", "--version"},
        {"--help", "locate"},
        {"info", "--help"},
        {"locate", "--help"},
        {"locate", "-h", "8.8.8.8"},
        {"list", "--help"},
        {"build", "--help"},
        {"update", "--help"},
        {"export", "--help"},
        {"diff", "--help"},
        {"--db", db, "locate", "--help"},
        // Answers.
        {"--db", db, "locate", "--no-resolve", "8.8.8.8"},
        {"--db=" + db, "locate", "--no-resolve", "8.8.8.8", "62.0.0.1", "9.9.9.9"},
        {"locate", "--db", db, "--format", "json", "8.8.8.8"},
        {"--db", db, "locate", "--format", "tsv", "--fields", "input,code"},
        {"--db", db, "locate", "host.test", "nowhere.test"},
        {"--db", db, "locate", "--no-resolve", "--", "-1"},
        {"--db", db, "info"},
        {"--db", db, "list", "GB"},
        {"--db", db, "list", "--all"},
        // The plainest locate, and forms close to it that the parser reads.
        {"--db", db, "locate", "8.8.8.8", "--no-resolve", "2001:4860::1"},
        {"--db", db, "locate", "--no-resolve", "--no-resolve", "8.8.8.8"},
        {"--db", db, "--db", db, "locate", "8.8.8.8"},
        {"--db", db, "locate", "--no-resolve"},
        {"--db", db, "locate", ""},
        {"--db", db, "locate", "-", "9.9.9.9"},
        {"--db", db, "locate", "-4", "host.test"},
        {"--db", db, "locate", "--no-resolve", "10.1", "::ffff:8.8.8.8", "not an address"},
        {"--db", db, "locate", "host.test", "--no-resolve"},
        {"--db=", "locate", "8.8.8.8"},
        {"--db", "locate", "locate", "8.8.8.8"},
        {"locate", "--no-resolve", "8.8.8.8"},
        // Wrong usage: the command's synopsis or the program's.
        {"frobnicate"},
        {"frobnicate", "locate"},
        {"--bogus", "locate", "8.8.8.8"},
        {"--db"},
        {"--db", db},
        {"--db", "locate", "8.8.8.8"},
        {"--db", "", "locate", "8.8.8.8"},
        {"--db=", "locate", "8.8.8.8"},
        {"locate", "--db="},
        {"--", "locate", "8.8.8.8"},
        {"--db", db, "locate", "--bogus", "8.8.8.8"},
        {"--db", db, "locate", "--format", "xml", "8.8.8.8"},
        {"--db", db, "locate", "--format"},
        {"--db", db, "locate", "--no-resolve=yes", "8.8.8.8"},
        {"--db", db, "locate", "info"},
        {"--db", db, "info", "locate"},
        {"--db", db, "info", "extra"},
        {"--db", db, "info", "--top", "ten"},
        {"--db", db, "list"},
        {"--db", db, "list", "--all", "GB"},
        {"--db", db, "list", "GB", "US"},
        {"--db", db, "list", "--cidrs", "GB"},
        {"--db", db, "locate", "list", "GB"},
        {"build"},
        {"build", "--method", "7", "-o", "out.ip4", "in.txt"},
        {"update", "--bogus"},
        {"export", "--format", "nothing"},
        {"diff", "one.ip4"},
        {"--db", "missing.ip4", "locate", "8.8.8.8"},
        {"--db", "missing.ip4", "info"},
    };
    for (const TArguments& args : cases) {
        const TRun named = RunDeclaring(args, TDeclaration::Named);
        const TRun every = RunDeclaring(args, TDeclaration::Every);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run of the test
        // reports every row that differs, each named by its arguments.
        EXPECT_EQ(named.Status, every.Status) << Joined(args);
        EXPECT_EQ(named.Out, every.Out) << Joined(args);
        EXPECT_EQ(named.Err, every.Err) << Joined(args);
    }
    // The table reaches both kinds of answer: the command's own and the program's.
    EXPECT_EQ(RunDeclaring({"--db", db, "locate", "--no-resolve", "8.8.8.8"}, TDeclaration::Named).Status, 0);
    // Equality alone would also hold if both modes failed alike, so these two results are fixed
    // outright. Program help has to list diff although the arguments name no command.
    EXPECT_NE(RunDeclaring({"--help"}, TDeclaration::Named).Out.find("diff"), std::string::npos);
}

// The plainest locate runs without any option declared; every other form goes to the parser.
TEST(Declaration, OnlyThePlainestLocateRunsWithoutTheParser) {
    // The flag tells whether RunPlainLocate takes the arguments on, not whether the lookup
    // succeeds: rows with missing.ip4 are true as well. One --no-resolve is accepted before or
    // after the address, while a second one makes the row false.
    const std::vector<std::pair<TArguments, bool>> cases = {
        {{"locate", "--no-resolve", "8.8.8.8"}, true},
        {{"--db", "missing.ip4", "locate", "8.8.8.8"}, true},
        {{"--db=missing.ip4", "locate", "--no-resolve", "8.8.8.8", "2001:db8::1"}, true},
        {{"--db", "missing.ip4", "locate", "8.8.8.8", "--no-resolve"}, true},
        {{"--db", "missing.ip4", "locate"}, true},
        {{"--db", "missing.ip4", "locate", "--format", "tsv", "8.8.8.8"}, false},
        {{"--db", "missing.ip4", "locate", "--no-resolve", "--no-resolve", "8.8.8.8"}, false},
        {{"--db", "missing.ip4", "locate", "-"}, false},
        {{"--db", "missing.ip4", "locate", "--", "8.8.8.8"}, false},
        {{"--db", "missing.ip4", "locate", ""}, false},
        {{"--db", "missing.ip4", "locate", "info"}, false},
        {{"--db", "-x", "locate", "8.8.8.8"}, false},
        {{"--db", "", "locate", "8.8.8.8"}, false},
        {{"--db", "locate", "locate", "8.8.8.8"}, false},
        {{"--db=", "locate", "8.8.8.8"}, false},
        {{"--db", "missing.ip4", "--db", "missing.ip4", "locate", "8.8.8.8"}, false},
        {{"locate", "--db", "missing.ip4", "8.8.8.8"}, false},
        {{"info"}, false},
        {{}, false},
    };
    for (const auto& [args, plain] : cases) {
        // Empty input lets the accepted row without addresses reach its end at once.
        std::istringstream in;
        std::ostringstream out, err;
        const THostLookup lookup = [](const std::string&, TAddressFamily) -> TIPAddress { throw Exception("no"); };
        const std::optional<int> status = RunPlainLocate(args, {in, out, err, lookup});
        // Only the presence of a status is checked, so a row marked true may still end in an error
        // status.
        EXPECT_EQ(status.has_value(), plain) << Joined(args);
        if (!plain) {
            // Arguments that are turned down go on to the parser, so text written before that
            // would appear ahead of the real answer.
            EXPECT_EQ(out.str() + err.str(), "") << Joined(args);
        }
    }
}

// Which command is declared alone: the one named after nothing but --db, unless another argument is the
// name of a command too.
TEST(Declaration, ACommandIsDeclaredAloneOnlyWhenNothingElseCouldBeParsed) {
    const std::vector<std::pair<TArguments, std::string>> cases = {
        {{"locate", "8.8.8.8"}, "locate"},
        {{"--db", "x.ip4", "locate", "--no-resolve", "8.8.8.8"}, "locate"},
        {{"--db=x.ip4", "info"}, "info"},
        {{"--db", "x.ip4", "--db", "y.ip4", "list", "GB"}, "list"},
        {{"diff", "a.ip4", "b.ip4"}, "diff"},
        {{"locate", "--help"}, "locate"},
        {{}, ""},
        {{"--help"}, ""},
        {{"--version", "locate"}, ""},
        {{"--db", "locate", "8.8.8.8"}, ""},
        {{"--db=", "locate"}, ""},
        {{"--db"}, ""},
        {{"--", "locate"}, ""},
        {{"frobnicate", "locate"}, ""},
        {{"locate", "info"}, ""},
        {{"--db", "list", "locate"}, ""},
    };
    for (const auto& [args, command] : cases)
        EXPECT_EQ(CommandDeclaredAlone(args), command) << Joined(args);
}
