/*
 * Runs the update command against a local HTTP server that plays the registries, and compares the
 * database it writes, byte for byte, with what build makes of the same files. Most tests go
 * through RunCommand with arguments assembled from the fixture's current source URLs, so a test
 * changes the server or the URLs first and then runs. Successive runs in one test share the
 * database and the state file beside it, which is how unchanged sources, failures and forced
 * updates are told apart. The last two tests start the real program through a shell instead,
 * because they replace its shared libraries by way of the environment.
 */
#include "CliFixture.h"
#include "builder/UpdateFixture.h"
#include "support/TempFiles.h"
#include "support/SharedData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace updatefixture;
using testsupport::ReadFile;
using testsupport::TTempFolder;
using clifixture::Contains;
using clifixture::RunCommand;
using clifixture::TRun;
using testserver::Faulty;
using testserver::Redirect;
using testserver::Status;
using testserver::TFault;

namespace {

class UpdateCommand : public ::testing::Test {
protected:
    // The order of the URLs matters to the tests: index 0 is ARIN, 1 is APNIC and 2 is RIPE.
    void SetUp() override { Sources = PublishThreeRegistries(Registries); }

    // Sources is read at each call, so a test that edits it affects only the runs that follow. The
    // timeouts are in milliseconds: a stall limit of 300 is reported as "0.3 s". It is short so
    // that the stalled transfer fails quickly.
    TArguments UpdateArgs(const std::vector<std::string>& extra = {}) const {
        TArguments args = {"update", "-o", Database, "--connect-timeout", "2000", "--stall-timeout", "300"};
        for (const std::string& source : Sources)
            args.insert(args.end(), {"--source", source});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The database that build writes from the same files, with the settings update uses by default.
    std::string BuiltByBuild(const std::vector<std::string>& bodies) const {
        TArguments args = {"build", "--method", "0", "-o", Folder.Path("built.ip4")};
        // Inputs are handed over in the order of the bodies, which the callers keep equal to the
        // order of the sources.
        for (size_t i = 0; i < bodies.size(); ++i)
            args.push_back(Inputs.Write("input" + std::to_string(i), bodies[i]));
        const TRun run = RunCommand(args);
        // This has to be EXPECT, since the fatal ASSERT macros return without a value and cannot
        // stand in a function that returns a string.
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadFile(Folder.Path("built.ip4"));
    }

    // Build inputs have a folder of their own, so that the failure test can count the names in
    // Folder. Folder also has to be declared before Database, whose path is made from it.
    TTempFolder Folder, Inputs;
    const std::string Database = Folder.Path("country.ip4");
    TRegistryServer Registries;
    std::vector<std::string> Sources;
};

// Four runs build on each other: a first update, one with nothing new, one with a single changed
// file, and a forced one. Each depends on the database and state left by the run before.
TEST_F(UpdateCommand, UpdatesThenFindsNothingChangedThenTakesAChange) {
    const TRun first = RunCommand(UpdateArgs());
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(first.Err, "");
    EXPECT_TRUE(Contains(first.Out, "Fetched " + Sources[1] + ": " + std::to_string(ApnicFile.size()) + " bytes, MD5 " +
                                        Md5Hex(ApnicFile) + " checked\n"))
        << first.Out;
    EXPECT_TRUE(Contains(first.Out, "Read " + Sources[2] + ": delegation statistics, 3 lines\n")) << first.Out;
    EXPECT_TRUE(Contains(first.Out, "Wrote " + Database + ": IPBB, plain, ")) << first.Out;
    EXPECT_TRUE(Contains(first.Out, "Overlaps: none\n")) << first.Out;
    EXPECT_TRUE(first.Out.ends_with("Updated " + Database + " from 3 sources, 3 of them changed\n")) << first.Out;
    const std::string written = ReadFile(Database);
    EXPECT_EQ(written, BuiltByBuild({ArinFile, ApnicFile, RipeFile}));
    const std::string state = ReadFile(Database + ".update-state");
    // The state records the tag and method along with the MD5 of the database written, so a later
    // run can compare its settings with those of the last one.
    EXPECT_TRUE(Contains(state, "database\tIPBB 0\t" + Md5Hex(written) + "\n")) << state;

    // Drops the requests of the first run, so that the loop below sees only those of the second.
    // Each must have been answered with 304, meaning that no file was sent again.
    Registries.Server.ClearRequests();
    const TRun second = RunCommand(UpdateArgs());
    EXPECT_EQ(second.Status, 0) << second.Err;
    EXPECT_EQ(second.Out, "Checked 3 sources: none changed since the last update\n" + Database +
                              " is current; nothing written\n");
    EXPECT_EQ(ReadFile(Database), written);
    EXPECT_EQ(ReadFile(Database + ".update-state"), state);
    for (const auto& request : Registries.Server.Requests())
        EXPECT_EQ(request.Status, 304) << request.Path;

    const std::string changed = WithRecord(ApnicFile, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3");
    Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
    const TRun third = RunCommand(UpdateArgs());
    ASSERT_EQ(third.Status, 0) << third.Err;
    // One changed file is enough to rebuild, and the rebuild needs all the sources. ARIN's file is
    // therefore fetched in full again but marked unchanged, and the last line counts 1 of 3.
    EXPECT_TRUE(Contains(third.Out, "Fetched " + Sources[0] + ": " + std::to_string(ArinFile.size()) + " bytes, MD5 " +
                                        Md5Hex(ArinFile) + " checked, unchanged\n"))
        << third.Out;
    EXPECT_TRUE(third.Out.ends_with("from 3 sources, 1 of them changed\n")) << third.Out;
    EXPECT_EQ(ReadFile(Database), BuiltByBuild({ArinFile, changed, RipeFile}));

    // Nothing has changed since the third run, yet a forced update counts all three sources as
    // changed.
    const TRun forced = RunCommand(UpdateArgs({"--force"}));
    EXPECT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_TRUE(forced.Out.ends_with("from 3 sources, 3 of them changed\n")) << forced.Out;
}

TEST_F(UpdateCommand, TagAndMethodAreThoseOfBuild) {
    const TRun run = RunCommand(UpdateArgs({"--tag", "IPDB", "--method", "2"}));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Wrote " + Database + ": IPDB, bzip2, ")) << run.Out;
    EXPECT_EQ(ReadFile(Database).substr(0, 7), "IPDB102");
    // other settings are another database: built again though no file changed
    const TRun plain = RunCommand(UpdateArgs());
    EXPECT_TRUE(Contains(plain.Out, "Wrote " + Database + ": IPBB, plain, ")) << plain.Out;
}

// Whatever fails, the database and its state stay byte for byte as they were, and each failed
// source has its line on stderr.
TEST_F(UpdateCommand, AFailureLeavesTheDatabaseAsItWas) {
    // A successful update comes first, so that there is a database and a state for the failures to
    // leave alone.
    ASSERT_EQ(RunCommand(UpdateArgs()).Status, 0);
    const std::string database = ReadFile(Database);
    const std::string state = ReadFile(Database + ".update-state");
    const std::string apnic = "/delegated-apnic-extended-latest";
    // The new content differs from what the state recorded. Without that, the server could answer
    // 304 and the broken transfers would never begin.
    const std::string changed = WithRecord(ApnicFile, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3");
    const std::string url = Sources[1];
    // The faulty responses stop after half of the body, rounded down, and the messages must give
    // that number of bytes.
    const std::string half = std::to_string(changed.size() / 2);
    const struct {
        const char* Name;
        // Applied after the good file has been published again, so it breaks one thing only, such
        // as the digest while the file itself stays available.
        std::function<void()> Break;
        std::string Line;
    } cases[] = {
        {"wrong digest", [&] { Registries.Server.Serve(apnic + ".md5", testserver::File(Md5Hex("x") + "  f\n")); },
         url + ": MD5 checksum mismatch: the file fetched has " + Md5Hex(changed) + ", " + url + ".md5 publishes " +
             Md5Hex("x")},
        {"404", [&] { Registries.Server.Serve(apnic, Status(404)); }, url + ": HTTP status 404"},
        {"digest 404", [&] { Registries.Server.Serve(apnic + ".md5", Status(404)); }, url + ".md5: HTTP status 404"},
        {"closed mid-body", [&] { Registries.Server.Serve(apnic, Faulty(changed, TFault::CloseMidBody)); },
         url + ": connection closed before the end of the file, after " + half + " bytes ("},
        {"stall", [&] { Registries.Server.Serve(apnic, Faulty(changed, TFault::Stall)); },
         url + ": stall timeout: no data for 0.3 s after " + half + " bytes"},
        {"not delegation statistics",
         [&] { Registries.Publish("delegated-apnic-extended-latest", "<html>maintenance</html>\n"); },
         url + ":1: neither delegation statistics"},
    };
    for (const auto& failure : cases) {
        // Publishing first undoes the previous case's damage to the file or its digest; in the
        // opposite order it would repair the fault that this case is meant to show.
        Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
        failure.Break();
        const TRun run = RunCommand(UpdateArgs());
        EXPECT_EQ(run.Status, 2) << failure.Name;
        EXPECT_TRUE(Contains(run.Err, failure.Line)) << failure.Name << ": " << run.Err;
        // Both endings are accepted, with the count of failed sources and without it.
        EXPECT_TRUE(run.Err.ends_with("ornavo-cli: " + Database + " left as it was: 1 of 3 sources failed\n") ||
                    run.Err.ends_with("ornavo-cli: " + Database + " left as it was\n"))
            << failure.Name << ": " << run.Err;
        EXPECT_EQ(ReadFile(Database), database) << failure.Name;
        EXPECT_EQ(ReadFile(Database + ".update-state"), state) << failure.Name;
        // The three names are the database, its state and the lock.
        EXPECT_EQ(Folder.Names().size(), 3u) << failure.Name; // no download and no temporary file left beside the lock
    }
}

// A state that cannot be recorded is a failure, though the database itself was replaced.
TEST_F(UpdateCommand, StateThatCannotBeWrittenIsReported) {
    // A folder at the state's path cannot be replaced by a file, even by root, so this failure
    // does not depend on permissions. The database is written before the state and is therefore
    // complete, though the run exits with 2.
    std::filesystem::create_directory(Database + ".update-state");
    const TRun run = RunCommand(UpdateArgs());
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, "ornavo-cli: Cannot replace file \"" + Database + ".update-state\".")) << run.Err;
    EXPECT_TRUE(run.Err.ends_with(Database + " was updated, but what its sources sent was not recorded\n")) << run.Err;
    EXPECT_EQ(ReadFile(Database), BuiltByBuild({ArinFile, ApnicFile, RipeFile}));
}

// Two sources fail in different ways while APNIC's is served normally. The errors come in the
// order of the sources, followed by one line with the count, and the good source alone does not
// produce a database.
TEST_F(UpdateCommand, OneLinePerFailedSource) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    Registries.Server.Serve("/delegated-ripencc-extended-latest", Status(503));
    const TRun run = RunCommand(UpdateArgs());
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "ornavo-cli: " + Sources[0] + ": HTTP status 404\n" + "ornavo-cli: " + Sources[2] +
                           ": HTTP status 503\n" + "ornavo-cli: " + Database +
                           " left as it was: 2 of 3 sources failed\n");
    EXPECT_FALSE(std::filesystem::exists(Database));
}

// With --allow-partial the failed source still has its line on stderr, but the exit status is 0
// and the totals count only the two sources that arrived. The missing registry is named although
// nothing of its file was received.
TEST_F(UpdateCommand, AllowPartialBuildsAndNamesTheMissingRegistry) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    const TRun run = RunCommand(UpdateArgs({"--allow-partial"}));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "ornavo-cli: " + Sources[0] + ": HTTP status 404\n");
    EXPECT_TRUE(Contains(run.Out, "Missing: ARIN (" + Sources[0] + ") (--allow-partial)\n")) << run.Out;
    EXPECT_TRUE(run.Out.ends_with("Updated " + Database + " from 2 sources, 2 of them changed\n")) << run.Out;
    EXPECT_EQ(ReadFile(Database), BuiltByBuild({ApnicFile, RipeFile}));
}

TEST_F(UpdateCommand, SourceBehindARedirect) {
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest", Redirect(302, Sources[0]));
    // The digest is requested at the source's URL with ".md5" added, so the mirror has to redirect
    // that address as well as the file's.
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest.md5", Redirect(302, Sources[0] + ".md5"));
    // Must come before UpdateArgs, which copies the URLs when it is called.
    Sources[0] = Registries.Server.Url("/mirror/delegated-arin-extended-latest");
    const TRun run = RunCommand(UpdateArgs());
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(Database), BuiltByBuild({ArinFile, ApnicFile, RipeFile}));
}

// Each case must fail on its arguments, print the message with the usage on stderr and leave
// stdout empty. Asking for help is no error: it exits with 0.
TEST_F(UpdateCommand, WrongUsageExitsTwo) {
    const std::pair<TArguments, std::string> cases[] = {
        {{"update", "--tag", "ipbb"}, "--tag is IPDB or IPBB, not ipbb"},
        {{"update", "--method", "3"}, "--method is 0, 1 or 2, not 3"},
        {{"update", "--level", "9"}, "--level"},
        {{"update", "--source"}, "--source"},
        {{"update", "--stall-timeout", "0"}, "--stall-timeout"},
        {{"--db", Database, "update"}, "--db does not apply to update"},
    };
    for (const auto& [args, message] : cases) {
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 2) << message;
        EXPECT_TRUE(Contains(run.Err, message)) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "usage: ornavo-cli update")) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    const TRun help = RunCommand({"update", "--help"});
    EXPECT_EQ(help.Status, 0);
    for (const char* part : {"--source URL", "--force", "--quiet", "--allow-partial", ".update-state",
                             "https://ftp.ripe.net/pub/stats/ripencc/delegated-ripencc-extended-latest"})
        EXPECT_TRUE(Contains(help.Out, part)) << part;
    // The help leaves out the timeout options, though update accepts them and the fixture passes
    // both.
    EXPECT_FALSE(Contains(help.Out, "timeout"));
}

// Without -o the database beside the executable is the one kept current.
TEST_F(UpdateCommand, DefaultOutputIsTheDatabaseBesideTheExecutable) {
    // The server has nothing at this path, so the run fails before it could write to a folder the
    // test does not own. The path is read from the final message instead.
    const TRun run = RunCommand({"update", "--source", Registries.Server.Url("/absent")});
    EXPECT_EQ(run.Status, 2);
    // RunCommand works inside the test process, so the executable in question is the test's own.
    const std::string beside = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/country.ip4";
    EXPECT_TRUE(run.Err.ends_with("ornavo-cli: " + beside + " left as it was: 1 of 1 sources failed\n")) << run.Err;
}

// The 2014 files, served locally, update into the database that build makes of them.
TEST_F(UpdateCommand, RealFilesUpdateAsBuildBuildsThem) {
    const std::string folder = std::string(ORNAVO_SHARED_DATA) + "/rir-2014/";
    std::vector<std::string> bodies;
    // The fixture's three small files are replaced by four real ones. Bodies and URLs are appended
    // together, which keeps both in the same order for the comparison with build.
    Sources.clear();
    for (const char* registry : {"afrinic", "apnic", "lacnic", "ripencc"}) {
        const std::string name = std::string("delegated-") + registry + "-latest";
        if (!std::filesystem::exists(folder + name))
            ORNAVO_SKIP_WITHOUT_SHARED_DATA("the 2014 delegation files are absent: " << folder + name);
        bodies.push_back(ReadFile(folder + name));
        Sources.push_back(Registries.Publish(name, bodies.back(), TDigestLayout::Md5sum));
    }
    const TRun run = RunCommand(UpdateArgs());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string updated = ReadFile(Database);
    EXPECT_EQ(updated, BuiltByBuild(bodies));
    const TRun located = RunCommand({"--db", Database, "locate", "193.0.6.139", "41.0.0.1", "200.0.0.1", "1.0.16.1"});
    // Since locate exits with 1 when an address is in no segment, status 0 shows that all four
    // were found, including the two whose lines are not checked.
    EXPECT_EQ(located.Status, 0) << located.Err;
    EXPECT_TRUE(Contains(located.Out, "193.0.6.139: NL Netherlands, RIPE, ")) << located.Out;
    EXPECT_TRUE(Contains(located.Out, "41.0.0.1: ZA South Africa, AFRINIC, ")) << located.Out;
    const TRun again = RunCommand(UpdateArgs());
    EXPECT_EQ(again.Status, 0);
    EXPECT_TRUE(Contains(again.Out, "is current; nothing written")) << again.Out;
}

} // namespace

namespace {

// The program's own output and exit status, run by the shell with environment settings before it.
TRun RunProgram(const std::string& environment, const std::string& arguments) {
    TTempFolder folder;
    // The environment settings precede the command, so they apply to this program only. Paths are
    // put between single quotes and so must not contain one themselves. Output goes to files
    // because std::system returns nothing but a status.
    const std::string command = environment + " '" + ORNAVO_CLI_PATH + "' " + arguments + " >'" +
                                folder.Path("out") + "' 2>'" + folder.Path("err") + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status rather than the exit code: on Linux an exit with 2 arrives
    // as 512, from which WEXITSTATUS takes the 2. If the shell did not end normally, the result is
    // -1. Both files are read before the folder is removed at the end of the function.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder.Path("out")), ReadFile(folder.Path("err"))};
}

} // namespace

// libcurl is loaded when update first needs it: a library that cannot serve fails update with the
// loader's reason, and leaves every other command alone.
TEST_F(UpdateCommand, AnUnusableLibcurlFailsUpdateOnlyAndSaysWhy) {
    // The loader reads LD_LIBRARY_PATH when a program starts, so the stub can only take effect in
    // a new process, not through RunCommand.
    const std::string stub = std::string("LD_LIBRARY_PATH='") + ORNAVO_STUB_CURL_DIR + "'";
    const TRun update = RunProgram(stub, "update -o '" + Database + "' --source '" + Sources[0] + "'");
    EXPECT_EQ(update.Status, 2);
    EXPECT_EQ(update.Out, "");
    EXPECT_TRUE(Contains(update.Err, "ornavo-cli: Cannot load libcurl (libcurl.so.4): ")) << update.Err;
    // The stub is found under the right name and only lacks the functions, so the reason must be a
    // missing symbol and not a missing file.
    EXPECT_TRUE(Contains(update.Err, "undefined symbol: curl_")) << update.Err;
    EXPECT_FALSE(std::filesystem::exists(Database));

    const TRun built = RunProgram(stub, "build --method 0 -o '" + Database + "' '" +
                                            Inputs.Write("apnic", ApnicFile) + "'");
    ASSERT_EQ(built.Status, 0) << built.Err;
    const TRun located = RunProgram(stub, "--db '" + Database + "' locate --format tsv --fields code 1.0.16.1");
    EXPECT_EQ(located.Status, 0) << located.Err;
    EXPECT_EQ(located.Out, "JP\n");
}

// zlib, libbz2 and libmaxminddb are loaded as libcurl is, when a run first needs them: a library that
// cannot serve fails the run that needs it with the loader's reason, and leaves the others alone.
TEST_F(UpdateCommand, UnusableCompressionAndMaxMindLibrariesFailOnlyTheRunsThatNeedThem) {
    const std::string stub = std::string("LD_LIBRARY_PATH='") + ORNAVO_STUB_LIBRARIES_DIR + "'";
    const std::string input = Inputs.Write("apnic", ApnicFile);
    // The length is given explicitly: three bytes and the eleven letters of "MaxMind.com" make 14.
    // This marker alone is enough to make build turn to libmaxminddb.
    const std::string mmdb = Inputs.Write("foreign.mmdb", std::string("\xAB\xCD\xEFMaxMind.com", 14));
    const struct {
        std::string Arguments;
        std::string Message;
    } cases[] = {
        {"build --method 1 -o '" + Database + "' '" + input + "'", "Cannot load zlib (libz.so.1): "},
        {"build --method 2 -o '" + Database + "' '" + input + "'", "Cannot load libbz2 (libbz2.so.1.0): "},
        {"build --method 0 -o '" + Database + "' '" + mmdb + "'", "Cannot load libmaxminddb (libmaxminddb.so.0): "},
    };
    for (const auto& c : cases) {
        const TRun run = RunProgram(stub, c.Arguments);
        EXPECT_EQ(run.Status, 2) << c.Arguments;
        EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "undefined symbol: ")) << run.Err;
        // The library fails before any output exists, so no case leaves a database behind for the
        // next.
        EXPECT_FALSE(std::filesystem::exists(Database)) << c.Arguments;
    }

    // Method 0 on delegation statistics needs none of the three libraries, and neither does
    // reading the plain database it writes.
    const TRun built = RunProgram(stub, "build --method 0 -o '" + Database + "' '" + input + "'");
    ASSERT_EQ(built.Status, 0) << built.Err;
    const TRun located = RunProgram(stub, "--db '" + Database + "' locate --format tsv --fields code 1.0.16.1");
    EXPECT_EQ(located.Status, 0) << located.Err;
    EXPECT_EQ(located.Out, "JP\n");
    // Without the stubs the same runs succeed: the failures came from the libraries alone.
    for (const char method : {'1', '2'}) {
        const TRun compressed = RunProgram("", std::string("build --method ") + method + " -o '" + Database + "' '" + input + "'");
        EXPECT_EQ(compressed.Status, 0) << compressed.Err;
        // The database just written is compressed, so reading it needs the library too, and the
        // stub makes locate fail where it succeeded on the plain one.
        const TRun read = RunProgram(stub, "--db '" + Database + "' locate 1.0.16.1");
        EXPECT_EQ(read.Status, 2) << method;
        EXPECT_TRUE(Contains(read.Err, "undefined symbol: ")) << read.Err;
    }
}
