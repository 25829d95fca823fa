// ornavo-cli update as a hostile server, a killed process and a careless administrator meet it: a
// file cut short, a sudden shrink, two runs at once, signals, a state file that is no file, and names
// with escape sequences.

#include "CliFixture.h"
#include "builder/UpdateFixture.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace updatefixture;
using clifixture::Contains;
using clifixture::RunCommand;
using clifixture::TRun;
using testsupport::ReadFile;
using testsupport::TTempFolder;

namespace {

// Control characters of any kind but the line end.
bool HasControls(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20;
        // taken as unsigned, the bytes of a UTF-8 path are no controls.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n') || u == 0x7F;
    });
}

// GoogleTest builds a new fixture for each test, so no database, state file or altered server
// answer passes from one test to the next. The tests run the update against the fixture's
// registries, then compare the status, the messages and the names left in the folder.
class UpdateSafety : public ::testing::Test {
protected:
    // The order of Sources counts: the tests take index 0 for ARIN's file and index 1 for APNIC's
    // when they expect a message.
    void SetUp() override { Sources = PublishThreeRegistries(Registries); }

    TArguments Args(const std::vector<std::string>& extra = {}, const std::string& database = "") const {
        TArguments args = {"update", "-o", database.empty() ? Database : database, "--connect-timeout", "2000",
                           "--stall-timeout", "2000"};
        for (const std::string& source : Sources)
            args.insert(args.end(), {"--source", source});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Sorted, because a folder lists its entries in no fixed order and the tests compare whole
    // lists. A stray temporary file fails them as surely as a missing one.
    std::vector<std::string> SortedNames() const {
        std::vector<std::string> names = Folder.Names();
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempFolder Folder;
    // Initialised from Folder, so Folder has to stay declared above it: members are built in the
    // order of their declaration.
    const std::string Database = Folder.Path("country.ip4");
    TRegistryServer Registries;
    std::vector<std::string> Sources;
};

TEST_F(UpdateSafety, AFileCutShortWithAMatchingDigestFailsItsSource) {
    ASSERT_EQ(RunCommand(Args()).Status, 0);
    const std::string before = ReadFile(Database);
    // Cutting from the last "arin|CA" on drops one record but leaves the summary line with its
    // count of 2, so the comparison of the two shows that something is missing.
    Registries.Publish("delegated-arin-extended-latest", ArinFile.substr(0, ArinFile.rfind("arin|CA")));
    const TRun run = RunCommand(Args({"--force"}));
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "ornavo-cli: " + Sources[0] + ": holds 1 ipv4 records, its summary says 2\n" + "ornavo-cli: " +
                           Database + " left as it was: 1 of 3 sources failed\n");
    EXPECT_EQ(ReadFile(Database), before);
}

TEST_F(UpdateSafety, ASuddenShrinkIsNotWrittenUnlessAllowed) {
    ASSERT_EQ(RunCommand(Args()).Status, 0);
    const std::string before = ReadFile(Database);
    const std::string state = ReadFile(Database + ".update-state");
    // ARIN's file without its /8, counts and digest consistent: 17.9M addresses become 1.2M
    Registries.Publish("delegated-arin-extended-latest", "2|arin|20141215|1|19700101|20141215|-0500\n"
                                                         "arin|*|ipv4|*|1|summary\n"
                                                         "arin|CA|ipv4|24.48.0.0|65536|19990101|allocated|e2\n");
    const TRun refused = RunCommand(Args());
    EXPECT_EQ(refused.Status, 2);
    // 1.2M of 17.9M lies between 6 and 7%, and the message gives 6.
    EXPECT_EQ(refused.Err, "ornavo-cli: " + Database +
                               ": the new database holds 6% of the IPv4 addresses of the current one; nothing written "
                               "(--allow-shrink to accept)\n");
    EXPECT_EQ(ReadFile(Database), before);
    // Had the refused run recorded ARIN's new file as seen, the run below could take it for
    // unchanged; its "1 of them changed" depends on the old state.
    EXPECT_EQ(ReadFile(Database + ".update-state"), state);
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"country.ip4", "country.ip4.update-lock", "country.ip4.update-state"}));

    const TRun allowed = RunCommand(Args({"--allow-shrink"}));
    EXPECT_EQ(allowed.Status, 0) << allowed.Err;
    EXPECT_TRUE(allowed.Out.ends_with("Updated " + Database + " from 3 sources, 1 of them changed\n")) << allowed.Out;
    EXPECT_NE(ReadFile(Database), before);
}

TEST_F(UpdateSafety, ASecondUpdateOfTheSameDatabaseFailsAtOnceOrWaits) {
    const std::string lockPath = Database + ".update-lock";
    // flock ties the lock to this one opening of the file, so another opening of the same path
    // finds it busy, even within one process. O_CLOEXEC keeps the descriptor out of programs
    // started from here, where a copy would hold the lock beyond the close below.
    const int lock = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const TRun busy = RunCommand(Args());
    EXPECT_EQ(busy.Status, 2);
    EXPECT_EQ(busy.Out, "");
    EXPECT_EQ(busy.Err, "ornavo-cli: another update of " + Database + " is running\n");
    EXPECT_FALSE(std::filesystem::exists(Database));

    // Closing the only descriptor drops the lock. The 300 ms give the waiting run time to start
    // and find the lock taken; were it slower, it would get the lock at once and still succeed.
    std::thread release([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(lock);
    });
    const TRun waited = RunCommand(Args({"--wait"}));
    release.join();
    EXPECT_EQ(waited.Status, 0) << waited.Err;
    EXPECT_TRUE(std::filesystem::exists(Database));
}

TEST_F(UpdateSafety, DeadlineAndSizeLimitAreOptions) {
    Registries.Server.Serve("/delegated-apnic-extended-latest", testserver::Faulty(ApnicFile, testserver::TFault::Trickle));
    const TRun late = RunCommand(Args({"--max-time", "1"}));
    EXPECT_EQ(late.Status, 2);
    EXPECT_TRUE(Contains(late.Err, "ornavo-cli: " + Sources[1] + ": took longer than --max-time 1 s; stopped after "))
        << late.Err;
    testserver::TResponse huge = testserver::Faulty(std::string(1 << 16, 'x'), testserver::TFault::Flood);
    // The announced length, 5 GiB, has nothing to do with the 65536 bytes of the body: the refusal
    // must come from the header alone. The run below sets no --max-size, so 536870912 bytes, 512
    // MiB, is the default limit.
    huge.Length = "5368709120";
    Registries.Server.Serve("/delegated-apnic-extended-latest", huge);
    const TRun large = RunCommand(Args());
    EXPECT_EQ(large.Status, 2);
    EXPECT_TRUE(Contains(large.Err, "ornavo-cli: " + Sources[1] +
                                        ": announces 5368709120 bytes, more than --max-size 536870912; nothing fetched\n"))
        << large.Err;
    Registries.Publish("delegated-apnic-extended-latest", ApnicFile);
    const TRun small = RunCommand(Args({"--max-size", "100"}));
    EXPECT_EQ(small.Status, 2);
    EXPECT_TRUE(Contains(small.Err, ": announces " + std::to_string(ApnicFile.size()) + " bytes, more than --max-size 100;"))
        << small.Err;
    // Three failed runs in a row leave neither database nor state nor downloads; the lock file
    // alone stays.
    EXPECT_EQ(SortedNames(), std::vector<std::string>{"country.ip4.update-lock"});

    for (const auto& [option, value] : {std::pair{"--max-time", "0"}, std::pair{"--max-time", "x"},
                                        std::pair{"--max-size", "0"}, std::pair{"--max-size", "-5"}}) {
        const TRun wrong = RunCommand({"update", option, value});
        EXPECT_EQ(wrong.Status, 2) << option << ' ' << value;
        EXPECT_TRUE(Contains(wrong.Err, std::string(option) + " takes")) << wrong.Err;
    }
    const TRun help = RunCommand({"update", "--help"});
    for (const char* part : {"--max-time SECONDS", "--max-size BYTES", "--wait", "--allow-shrink", ".update-lock"})
        EXPECT_TRUE(Contains(help.Out, part)) << part;
}

// A state file that is a FIFO or a link to a device: one warning, and the update goes on.
TEST_F(UpdateSafety, AStateFileThatIsNoFileIsIgnoredWithOneWarning) {
    const std::string state = Database + ".update-state";
    // Opening a FIFO to read normally waits for a writer, and here none ever comes: an update that
    // simply opened its state file would hang instead of going on.
    ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
    const TRun run = RunCommand(Args());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "ornavo-cli: " + state +
                           ": ignored: a FIFO, not a regular file of at most 65536 bytes; every source is fetched in full\n");
    // the state written replaces the FIFO
    EXPECT_TRUE(std::filesystem::is_regular_file(state));
}

// Names with escape sequences reach the terminal cleaned in every line of update.
TEST_F(UpdateSafety, EscapesInNamesNeverReachTheTerminal) {
    // ESC ]0;X BEL is the sequence that sets a terminal's title. Each of the two control
    // characters is expected back as one '?', the printable rest untouched, so "evil?]0;X?.ip4" is
    // the name shown.
    const std::string evil = Folder.Path("evil\x1b]0;X\x07.ip4");
    const TRun run = RunCommand(Args({}, evil));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_FALSE(HasControls(run.Out)) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Wrote " + Folder.Path("evil?]0;X?.ip4") + ": ")) << run.Out;
    EXPECT_TRUE(run.Out.ends_with("Updated " + Folder.Path("evil?]0;X?.ip4") + " from 3 sources, 3 of them changed\n"))
        << run.Out;
    Registries.Server.Serve("/delegated-apnic-extended-latest", testserver::Status(404));
    const TRun failed = RunCommand(Args({"--force"}, evil));
    EXPECT_EQ(failed.Status, 2);
    EXPECT_FALSE(HasControls(failed.Err)) << failed.Err;
    EXPECT_TRUE(failed.Err.ends_with(Folder.Path("evil?]0;X?.ip4") + " left as it was: 1 of 3 sources failed\n"))
        << failed.Err;

    // a local source: libcurl itself refuses an address with control characters
    TTempFolder inputs;
    const std::string source = inputs.Write("delegated-\x1b[2J-latest", ArinFile);
    inputs.Write("delegated-\x1b[2J-latest.md5", Md5Hex(ArinFile) + "\n");
    const TRun fetched = RunCommand({"update", "-o", Database, "--source", source});
    EXPECT_EQ(fetched.Status, 0) << fetched.Err;
    EXPECT_FALSE(HasControls(fetched.Out)) << fetched.Out;
    EXPECT_TRUE(Contains(fetched.Out, "Fetched " + inputs.Path("delegated-?[2J-latest") + ": ")) << fetched.Out;
    EXPECT_TRUE(Contains(fetched.Out, "Read " + inputs.Path("delegated-?[2J-latest") + ": ")) << fetched.Out;
    const TRun bad = RunCommand({"update", "-o", Database, "--source", "ftp://\x1b[2J/x"});
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Err, "ornavo-cli: ftp://?[2J/x: not an http://, https:// or file:// address, nor a local path\n"
                       "ornavo-cli: " + Database + " left as it was: 1 of 1 sources failed\n");
}

// With a link as -o, nothing but the link is beside the link: the state, the lock and the downloads
// are beside the file it leads to.
TEST_F(UpdateSafety, TheFilesOfAnUpdateGoBesideTheFileTheLinkLeadsTo) {
    TTempFolder linkFolder;
    // The link dangles at this point, as no database exists yet: the update has to follow it to
    // learn where the new file belongs.
    std::filesystem::create_symlink(Database, linkFolder.Path("country.ip4"));
    const TRun run = RunCommand(Args({}, linkFolder.Path("country.ip4")));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(linkFolder.Names(), std::vector<std::string>{"country.ip4"});
    // is_symlink looks at the link itself. Renaming a finished file onto the -o path would have
    // put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(linkFolder.Path("country.ip4")));
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"country.ip4", "country.ip4.update-lock", "country.ip4.update-state"}));
}

// The program itself, ended by a signal in the middle of a download, leaves nothing; killed, it
// leaves its download folder, which the next run removes.
TEST_F(UpdateSafety, SignalsCleanUpAndTheNextRunRemovesWhatAKillLeft) {
    Registries.Server.Serve("/delegated-apnic-extended-latest",
                            testserver::Faulty(std::string(100'000, 'x'), testserver::TFault::Trickle));
    // SIGKILL has to be last: the three before it expect a folder with nothing but the lock file,
    // and what the kill leaves is needed after the loop.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            // A signal ignored by the caller, as SIGHUP is under nohup, stays ignored across exec,
            // and the program could then outlive it.
            for (const int s : {SIGINT, SIGTERM, SIGHUP})
                ::signal(s, SIG_DFL);
            ::execl(ORNAVO_CLI_PATH, "ornavo-cli", "update", "-o", Database.c_str(), "--source", Sources[0].c_str(),
                    "--source", Sources[1].c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait for the download folder and its first file.
        std::string folder;
        // Polls for up to 500 x 10 ms, 5 seconds. The awaited file is that of the second source,
        // the trickling one, so the signal arrives while its download is under way.
        for (int i = 0; i < 500 && folder.empty(); ++i) {
            for (const std::string& name : Folder.Names())
                if (name.starts_with(".country.ip4.update-") &&
                    std::filesystem::exists(Folder.Path(name) + "/2-delegated-apnic-extended-latest"))
                    folder = name;
            if (folder.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // An EXPECT, not an ASSERT, for the child still has to be killed and reaped below.
        EXPECT_FALSE(folder.empty()) << "no download began";
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The program must die of the signal, not exit with a status of its own: if it catches the
        // signal to clean up, it still has to end by it, so that its caller can tell.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        if (signal != SIGKILL) {
            EXPECT_EQ(SortedNames(), std::vector<std::string>{"country.ip4.update-lock"}) << "signal " << signal;
            continue;
        }
        // '.' sorts before 'c', so the hidden download folder comes first in the list.
        EXPECT_EQ(SortedNames(), (std::vector<std::string>{folder, "country.ip4.update-lock"}));
    }
    // what the kill left, and a database file that a killed build was writing
    Folder.Write(".country.ip4.Ab12Cd", "IPBB1000");
    Registries.Publish("delegated-apnic-extended-latest", ApnicFile);
    // The lock file left by the kill does not block this run, as the kernel drops a flock with the
    // process that held it.
    const TRun run = RunCommand(Args());
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The two are the download folder of the killed run and the file written above.
    EXPECT_TRUE(Contains(run.Out, "Removed leftovers of earlier runs: 2 files and folders, ")) << run.Out;
    EXPECT_EQ(SortedNames(), (std::vector<std::string>{"country.ip4", "country.ip4.update-lock", "country.ip4.update-state"}));
}

} // namespace
