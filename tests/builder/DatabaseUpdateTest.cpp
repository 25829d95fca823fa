/*
 * Runs TDatabaseUpdate against a test server that publishes three registry files with MD5 digests,
 * then checks the status returned, the requests made and the files left on disk. Fetch() answers
 * Ready, Current or Failed; on Ready the caller builds from the Fetched() paths in order, writes
 * the database and hands the writer's MD5 to Commit(). Commit() records settings, sources, digests
 * and validators in a state file beside the database. A later Fetch() sends conditional requests
 * when that state still describes both the request and the database on disk, and otherwise fetches
 * everything in full.
 */
#include "UpdateFixture.h"
#include "update/DatabaseUpdate.h"
#include "support/TempFiles.h"
#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"
#include "model/IPv4Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <algorithm>

using namespace updatefixture;
using testsupport::ReadFile;
using testserver::Faulty;
using testserver::Redirect;
using testserver::Status;
using testserver::TFault;

namespace {

// Shared setup: a fresh temporary folder and server for each test, with no database at the start,
// so a test that needs an earlier update has to call Run() first.
class DatabaseUpdate : public ::testing::Test {
protected:
    // The order of the returned addresses matters throughout: Sources[0] is arin, Sources[1] is
    // apnic and Sources[2] is ripencc.
    void SetUp() override { Sources = PublishThreeRegistries(Registries); }

    TUpdateRequest Request() const {
        TUpdateRequest request;
        request.Database = Database;
        request.Sources = Sources;
        request.Settings = "IPBB 0";
        // The second value is the stall timeout, kept short so that the stall case below ends
        // after 0.3 s. The deadline and size limit are not set here; the test that needs them sets
        // all four values.
        request.Limits = {std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
        return request;
    }

    // What the command does with a ready update: builds the files in order, writes, commits.
    static void BuildAndCommit(TDatabaseUpdate& update, const std::string& database) {
        TDatabaseBuilder builder({});
        // The downloads have to be read before Commit(), which removes the folder that holds them.
        for (const TFetchedSource& source : update.Fetched())
            builder.AddInput(source.Path);
        std::string md5;
        WriteDatabase(database, builder.Build().Image, TDatabaseTag::Binary, TBodyMethod::Plain, &md5);
        // The digest comes from the writer, not from reading the file back, so it still describes
        // this run's output if another process replaces the file in between.
        update.Commit(md5);
    }

    // One whole run of the command. The update object dies on return, which releases its lock and
    // removes its downloads, so a test can call this repeatedly and inspect the folder afterwards.
    TUpdateStatus Run(const TUpdateRequest& request) {
        TDatabaseUpdate update(request);
        const TUpdateStatus status = update.Fetch();
        // Copied out because the update is gone once this returns. The assignment also replaces
        // the failures of an earlier run.
        Failures = update.Failed();
        if (status == TUpdateStatus::Ready)
            BuildAndCommit(update, request.Database);
        return status;
    }
    TUpdateStatus Run() { return Run(Request()); }

    // The requests for the files themselves, not for their digests.
    std::vector<testserver::TRequest> FileRequests() const {
        // Digest requests are left out because they depend on which files came whole, while the
        // tests using this count or order the file requests alone.
        std::vector<testserver::TRequest> requests;
        for (const auto& request : Registries.Server.Requests())
            if (!request.Path.ends_with(".md5"))
                requests.push_back(request);
        return requests;
    }

    testsupport::TTempFolder Folder;
    // Initialized from Folder, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string Database = Folder.Path("country.ip4");
    TRegistryServer Registries;
    std::vector<std::string> Sources;
    std::vector<TFailedSource> Failures;
};

TEST_F(DatabaseUpdate, FetchesChecksAndRemembersEverySource) {
    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    // There is no state file yet, so there is nothing to make a request conditional on.
    EXPECT_FALSE(update.Conditional());
    EXPECT_TRUE(update.Failed().empty());
    const std::string bodies[] = {ArinFile, ApnicFile, RipeFile};
    // ASSERT rather than EXPECT, because the loop indexes three entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(update.Fetched().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TFetchedSource& source = update.Fetched()[i];
        EXPECT_EQ(source.Address, Sources[i]);
        EXPECT_EQ(ReadFile(source.Path), bodies[i]);
        EXPECT_EQ(source.Md5, Md5Hex(bodies[i]));
        EXPECT_EQ(source.Bytes, bodies[i].size());
        EXPECT_TRUE(source.Changed);
    }
    BuildAndCommit(update, Database);

    TIPv4Database database;
    database.LoadFromFile(Database);
    EXPECT_EQ(database.Blocks().size(), 6u);
    const std::optional<TUpdateState> state = ReadUpdateState(UpdateStatePath(Database));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Settings, "IPBB 0");
    // The recorded digest covers the whole file on disk, which is how a later run can tell that
    // the database was replaced.
    EXPECT_EQ(state->DatabaseMd5, Md5HexOfFile(Database));
    ASSERT_EQ(state->Sources.size(), 3u);
    EXPECT_EQ(state->Sources[1].Address, Sources[1]);
    EXPECT_EQ(state->Sources[1].Md5, Md5Hex(ApnicFile));
    // The validators differ from source to source (arin's ETag ends in -1, this one in -2), so
    // storing them under the wrong source would show up here.
    EXPECT_EQ(state->Sources[1].Validators.ETag, "\"delegated-apnic-extended-latest-2\"");
    EXPECT_EQ(state->Sources[1].Validators.LastModified, "Tue, 15 Dec 2026 00:12:02 GMT");
}

TEST_F(DatabaseUpdate, NothingChangedMeansNothingToDo) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    const std::string before = ReadFile(Database);
    // Drops the requests of the first run, so the count below covers the second run alone.
    Registries.Server.ClearRequests();

    TDatabaseUpdate update(Request());
    EXPECT_EQ(update.Fetch(), TUpdateStatus::Current);
    EXPECT_TRUE(update.Conditional());
    // Current leaves nothing to build from, so a caller must not go on to build and commit.
    EXPECT_TRUE(update.Fetched().empty());
    const auto requests = Registries.Server.Requests();
    ASSERT_EQ(requests.size(), 3u); // no digest is fetched for an unchanged file
    for (const auto& request : requests) {
        EXPECT_EQ(request.Status, 304) << request.Path;
        EXPECT_TRUE(request.Headers.contains("if-none-match")) << request.Path;
        EXPECT_TRUE(request.Headers.contains("if-modified-since")) << request.Path;
    }
    EXPECT_EQ(ReadFile(Database), before);
}

TEST_F(DatabaseUpdate, AChangedSourceRebuildsWithTheOthersFetchedAgain) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    // One more record of 256 addresses, which raises the block count from 6 to 7 below. The record
    // count in the file's summary has to agree with it, since a mismatch fails the source.
    const std::string changed = WithRecord(ApnicFile, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3");
    Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
    Registries.Server.ClearRequests();

    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    ASSERT_EQ(update.Fetched().size(), 3u);
    // Changed compares content with the previous run; it does not say whether the file was
    // downloaded. Arin and ripencc are fetched whole here and still count as unchanged.
    EXPECT_FALSE(update.Fetched()[0].Changed);
    EXPECT_TRUE(update.Fetched()[1].Changed);
    EXPECT_FALSE(update.Fetched()[2].Changed);
    EXPECT_EQ(ReadFile(update.Fetched()[0].Path), ArinFile);
    EXPECT_EQ(ReadFile(update.Fetched()[1].Path), changed);
    BuildAndCommit(update, Database);

    // arin and ripencc: 304, then fetched whole for the build; apnic: fetched at once
    std::vector<std::pair<std::string, int>> answers;
    for (const auto& request : FileRequests())
        answers.emplace_back(request.Path, request.Status);
    // The order shows two passes: first each source is asked conditionally in request order, then,
    // as apnic turned out to be new, the two that answered 304 are fetched without conditions. A
    // build needs all the files, and those of the earlier run were not kept.
    const std::vector<std::pair<std::string, int>> expected = {
        {"/delegated-arin-extended-latest", 304},    {"/delegated-apnic-extended-latest", 200},
        {"/delegated-ripencc-extended-latest", 304}, {"/delegated-arin-extended-latest", 200},
        {"/delegated-ripencc-extended-latest", 200}};
    EXPECT_EQ(answers, expected);

    TIPv4Database database;
    database.LoadFromFile(Database);
    EXPECT_EQ(database.Blocks().size(), 7u);
    // Commit() has stored the new apnic digest along with those of the other two, so the next run
    // finds nothing to do.
    EXPECT_EQ(Run(), TUpdateStatus::Current);
}

// A server that sends no ETag or Last-Modified sends each file whole every time; the digests show that
// nothing changed.
TEST_F(DatabaseUpdate, TheSameFileAgainIsNoChange) {
    // Replaces only the responses for the two files. Their .md5 files from SetUp stay in place and
    // still match, and ripencc keeps its validators, so the run mixes both kinds of source.
    Registries.Server.Serve("/delegated-arin-extended-latest", testserver::File(ArinFile));
    Registries.Server.Serve("/delegated-apnic-extended-latest", testserver::File(ApnicFile));
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    const std::string before = ReadFile(Database);
    Registries.Server.ClearRequests();
    EXPECT_EQ(Run(), TUpdateStatus::Current);
    // Three requests mean one per source: files that came whole but proved unchanged are not
    // fetched a second time.
    EXPECT_EQ(FileRequests().size(), 3u);
    EXPECT_EQ(ReadFile(Database), before);

    const std::string changed = WithRecord(ArinFile, "arin|US|ipv4|4.0.0.0|256|19921201|allocated|e3");
    Registries.Server.Serve("/delegated-arin-extended-latest", testserver::File(changed));
    // The digest has to change together with the file, or the run would end in a checksum mismatch
    // instead of Ready.
    Registries.Server.Serve("/delegated-arin-extended-latest.md5", testserver::File(Md5Hex(changed)));
    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    ASSERT_EQ(update.Fetched().size(), 3u);
    EXPECT_TRUE(update.Fetched()[0].Changed);
    EXPECT_FALSE(update.Fetched()[1].Changed);
    EXPECT_FALSE(update.Fetched()[2].Changed);
}

// Each failure names its source and what went wrong, leaves no download behind and keeps the
// database and the state file as they were.
TEST_F(DatabaseUpdate, AFailedSourceFailsTheUpdate) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    const std::string database = ReadFile(Database);
    const std::string state = ReadFile(UpdateStatePath(Database));
    const std::string apnic = "/delegated-apnic-extended-latest";
    // The failing runs are given new content on purpose. With the old file the stored validators
    // would bring a 304, and neither the body nor the digest would be fetched, so the broken
    // responses might never be reached.
    const std::string changed = WithRecord(ApnicFile, "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3");
    const std::string url = Registries.Server.Url(apnic);
    // Break spoils one response after a good file is published, and Message is the start of the
    // expected error. The cut and stalled responses stop halfway through the body, hence
    // changed.size() / 2 in their messages.
    const struct {
        const char* Name;
        std::function<void()> Break;
        std::string Message;
    } cases[] = {
        {"wrong digest",
         [&] { Registries.Server.Serve(apnic + ".md5", testserver::File(Md5Hex("other") + "\n")); },
         url + ": MD5 checksum mismatch: the file fetched has " + Md5Hex(changed) + ", " + url +
             ".md5 publishes " + Md5Hex("other")},
        {"no file", [&] { Registries.Server.Serve(apnic, Status(404)); }, url + ": HTTP status 404"},
        {"no digest", [&] { Registries.Server.Serve(apnic + ".md5", Status(404)); }, url + ".md5: HTTP status 404"},
        {"not a digest",
         [&] { Registries.Server.Serve(apnic + ".md5", testserver::File("<html>moved</html>\n")); },
         url + ".md5: no MD5 digest in it"},
        {"cut", [&] { Registries.Server.Serve(apnic, Faulty(changed, TFault::CloseMidBody)); },
         url + ": connection closed before the end of the file, after " + std::to_string(changed.size() / 2) +
             " bytes"},
        {"stall", [&] { Registries.Server.Serve(apnic, Faulty(changed, TFault::Stall)); },
         url + ": stall timeout: no data for 0.3 s after " + std::to_string(changed.size() / 2) + " bytes"},
    };
    for (const auto& failure : cases) {
        // Publishing again restores both the file and its digest, undoing what the previous case
        // broke, so the cases stay independent of their order.
        Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
        failure.Break();
        EXPECT_EQ(Run(), TUpdateStatus::Failed) << failure.Name;
        // Must stop the test on a wrong count, since the next lines index the first entry.
        ASSERT_EQ(Failures.size(), 1u) << failure.Name;
        EXPECT_EQ(Failures[0].Address, Sources[1]) << failure.Name;
        EXPECT_TRUE(Failures[0].Message.starts_with(failure.Message)) << failure.Name << ": " << Failures[0].Message;
        EXPECT_EQ(ReadFile(Database), database) << failure.Name;
        EXPECT_EQ(ReadFile(UpdateStatePath(Database)), state) << failure.Name;
        EXPECT_EQ(Folder.Names().size(), 3u) << failure.Name; // the database, its state and lock, no download folder
    }
}

// Fetch() goes on after the first failure: arin lacks its file and ripencc its digest, and both
// are reported in one run.
TEST_F(DatabaseUpdate, EveryFailedSourceIsReported) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    Registries.Server.Remove("/delegated-ripencc-extended-latest.md5");
    EXPECT_EQ(Run(), TUpdateStatus::Failed);
    ASSERT_EQ(Failures.size(), 2u);
    EXPECT_EQ(Failures[0].Message, Sources[0] + ": HTTP status 404");
    // The message names the address that failed, here the digest's, not the source it belongs to.
    EXPECT_EQ(Failures[1].Message, Sources[2] + ".md5: HTTP status 404");
    EXPECT_FALSE(std::filesystem::exists(Database));
}

TEST_F(DatabaseUpdate, PartialUpdateBuildsFromTheSourcesThatCame) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    TUpdateRequest request = Request();
    request.AllowPartial = true;
    TDatabaseUpdate update(request);
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    // Failed sources leave no gap in Fetched(), so its indexes no longer line up with Sources:
    // entry 0 is now Sources[1].
    ASSERT_EQ(update.Fetched().size(), 2u);
    EXPECT_EQ(update.Fetched()[0].Address, Sources[1]);
    EXPECT_EQ(update.Fetched()[1].Address, Sources[2]);
    // Ready does not mean complete when partial updates are allowed; a caller has to look at
    // Failed() to know that sources are missing.
    ASSERT_EQ(update.Failed().size(), 1u);
    BuildAndCommit(update, Database);

    // a partial database is never current: the next run fetches everything
    Registries.Publish("delegated-arin-extended-latest", ArinFile);
    Registries.Server.ClearRequests();
    {
        // The earlier update object is still alive, but its Commit() has released the lock, so
        // this one can start. The inner block ends this update uncommitted, which frees the lock
        // for the last run of the test.
        TDatabaseUpdate next(Request());
        EXPECT_EQ(next.Fetch(), TUpdateStatus::Ready);
        EXPECT_FALSE(next.Conditional());
        EXPECT_EQ(next.Fetched().size(), 3u);
    }

    // nothing fetched at all is no partial update
    request.Sources = {Registries.Server.Url("/absent")};
    // AllowPartial is still set in this request; with its only source missing, the result is
    // nevertheless Failed.
    EXPECT_EQ(Run(request), TUpdateStatus::Failed);
}

TEST_F(DatabaseUpdate, FetchesEverythingWhenTheStateDoesNotDescribeTheDatabase) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    TUpdateRequest other = Request();
    // Each case departs from the committed run in one respect. Order counts as well: the same
    // three sources with the first and last swapped no longer match the state.
    const std::pair<const char*, std::function<void(TUpdateRequest&)>> cases[] = {
        {"--force", [](TUpdateRequest& r) { r.Force = true; }},
        {"other settings", [](TUpdateRequest& r) { r.Settings = "IPDB 2"; }},
        {"fewer sources", [](TUpdateRequest& r) { r.Sources.pop_back(); }},
        {"sources reordered", [](TUpdateRequest& r) { std::swap(r.Sources[0], r.Sources[2]); }},
    };
    for (const auto& [name, change] : cases) {
        TUpdateRequest request = Request();
        change(request);
        // These updates are never committed, so the state of the first run stays in place for
        // every case, and each object releases the lock at the end of its iteration.
        TDatabaseUpdate update(request);
        EXPECT_EQ(update.Fetch(), TUpdateStatus::Ready) << name;
        EXPECT_FALSE(update.Conditional()) << name;
    }

    // the database replaced by other means
    std::ofstream(Database, std::ios::app) << "x";
    {
        // One appended byte is enough: the file's MD5 no longer equals the one in the state. The
        // block ends this update, and with it the lock, before the next one starts.
        TDatabaseUpdate replaced(Request());
        EXPECT_EQ(replaced.Fetch(), TUpdateStatus::Ready);
        EXPECT_FALSE(replaced.Conditional());
    }
    // the database gone
    std::filesystem::remove(Database);
    // The state file is still there, but without a database a 304 would leave nothing to show for
    // the run, so the sources are fetched in full.
    TDatabaseUpdate gone(Request());
    EXPECT_EQ(gone.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(gone.Conditional());
}

TEST_F(DatabaseUpdate, SourceBehindARedirect) {
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest", Redirect(302, Sources[0]));
    // The digest is redirected too, with the other status code, so following both 301 and 302 is
    // covered.
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest.md5", Redirect(301, Sources[0] + ".md5"));
    TUpdateRequest request = Request();
    request.Sources[0] = Registries.Server.Url("/mirror/delegated-arin-extended-latest");
    TDatabaseUpdate update(request);
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    // The content comes from the redirect's target, since the mirror path has no file of its own.
    EXPECT_EQ(ReadFile(update.Fetched()[0].Path), ArinFile);
}

TEST_F(DatabaseUpdate, LocalFilesAreSourcesToo) {
    const std::string path = Folder.Write("delegated-arin-extended-latest", ArinFile);
    Folder.Write("delegated-arin-extended-latest.md5", DigestFileText("x", ArinFile, TDigestLayout::Md5sum));
    TUpdateRequest request = Request();
    request.Sources = {path, "file://" + path};
    EXPECT_EQ(Run(request), TUpdateStatus::Ready);
    EXPECT_EQ(Run(request), TUpdateStatus::Current);
    // Only the data file is rewritten, so the digest beside it still describes the old content.
    Folder.Write("delegated-arin-extended-latest", WithRecord(ArinFile, "arin|US|ipv4|4.0.0.0|256|19921201|allocated|e3"));
    EXPECT_EQ(Run(request), TUpdateStatus::Failed); // the digest beside it no longer matches
    EXPECT_TRUE(Failures[0].Message.starts_with(path + ": MD5 checksum mismatch")) << Failures[0].Message;
}

// A registry's file cut short, served with the digest of the cut file, fails as its source.
TEST_F(DatabaseUpdate, AFileThatDisagreesWithItsOwnCountsFails) {
    // Cuts from the last CA record to the end. The summary line near the top survives and still
    // announces 2 ipv4 records while 1 is left.
    const std::string cut = ArinFile.substr(0, ArinFile.rfind("arin|CA"));
    // Publishes a digest that matches the cut file, so the checksum passes and only the comparison
    // with the summary can reject it.
    Registries.Publish("delegated-arin-extended-latest", cut);
    EXPECT_EQ(Run(), TUpdateStatus::Failed);
    ASSERT_EQ(Failures.size(), 1u);
    EXPECT_EQ(Failures[0].Message, Sources[0] + ": holds 1 ipv4 records, its summary says 2");
    EXPECT_FALSE(std::filesystem::exists(Database));
}

// The state names the file this run renamed into place, whatever another writer did after.
TEST_F(DatabaseUpdate, TheStateRecordsTheDigestOfTheFileThisRunWrote) {
    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    // The steps of BuildAndCommit() are spelled out because the test has to act between writing
    // the database and committing.
    TDatabaseBuilder builder({});
    for (const TFetchedSource& source : update.Fetched())
        builder.AddInput(source.Path);
    std::string md5;
    WriteDatabase(Database, builder.Build().Image, TDatabaseTag::Binary, TBodyMethod::Plain, &md5);
    EXPECT_EQ(md5, Md5HexOfFile(Database));
    const std::string ours = ReadFile(Database);
    testsupport::TTempFolder other;
    // Stands in for another program that replaces the database by rename, between this run's write
    // and its commit.
    std::filesystem::rename(other.Write("other", ours + "another writer"), Database);
    update.Commit(md5);
    // Commit() records the digest it is given. Had it hashed the file on disk, the state would
    // vouch for the other writer's file and the next run could wrongly report Current.
    EXPECT_EQ(ReadUpdateState(UpdateStatePath(Database))->DatabaseMd5, Md5Hex(ours));
    // so the next run sees that the database is not the one it wrote, and fetches everything
    TDatabaseUpdate next(Request());
    EXPECT_EQ(next.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(next.Conditional());
}

TEST_F(DatabaseUpdate, OneUpdatePerDatabaseAtATime) {
    {
        // Holds the lock from Fetch() until the end of the block, as it is neither committed nor
        // destroyed before that.
        TDatabaseUpdate first(Request());
        ASSERT_EQ(first.Fetch(), TUpdateStatus::Ready);
        TDatabaseUpdate second(Request());
        try {
            // A busy lock is reported by an exception, not by the Failed status, and it comes from
            // Fetch(), not from the constructor.
            second.Fetch();
            ADD_FAILURE() << "a second update ran beside the first";
        } catch (const EUpdateRunning& e) {
            EXPECT_EQ(e.Message(), "another update of " + Database + " is running");
        }
    }
    // waiting: the second runs once the first is gone
    std::optional<TDatabaseUpdate> holder(std::in_place, Request());
    ASSERT_EQ(holder->Fetch(), TUpdateStatus::Ready);
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    TUpdateRequest waiting = Request();
    waiting.Wait = true;
    TDatabaseUpdate third(waiting);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(third.Fetch(), TUpdateStatus::Ready);
    // The bound is below the 300 ms sleep because the clock starts after the thread does, so part
    // of the sleep may already have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // The thread refers to the local holder and must have finished before that goes out of scope;
    // destroying a joinable std::thread would also end the program.
    release.join();
}

// With a link as its path, the state, lock and downloads go beside the file the link leads to.
TEST_F(DatabaseUpdate, TheFilesOfAnUpdateSitBesideTheRealFile) {
    testsupport::TTempFolder linkFolder;
    const std::string link = linkFolder.Path("country.ip4");
    // The link dangles at this point, as no database has been written yet, so its target has to be
    // resolved without the file existing.
    std::filesystem::create_symlink(Database, link);
    TUpdateRequest request = Request();
    request.Database = link;
    TDatabaseUpdate update(request);
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    EXPECT_EQ(update.Destination(), Database);
    // Downloads go into a dot-named folder next to the real file, not next to the link.
    EXPECT_TRUE(update.Fetched()[0].Path.starts_with(Folder.Path(".country.ip4.update-"))) << update.Fetched()[0].Path;
    TDatabaseBuilder builder({});
    for (const TFetchedSource& source : update.Fetched())
        builder.AddInput(source.Path);
    std::string md5;
    // Given the link, the writer must follow it: the checks below find country.ip4 in the real
    // folder.
    WriteDatabase(link, builder.Build().Image, TDatabaseTag::Binary, TBodyMethod::Plain, &md5);
    update.Commit(md5);
    EXPECT_EQ(linkFolder.Names(), std::vector<std::string>{"country.ip4"});
    std::vector<std::string> names = Folder.Names();
    // Sorted so that the comparison does not depend on the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    // The lock file stays after a commit, while the download folder is gone even though the update
    // object is still alive.
    EXPECT_EQ(names, (std::vector<std::string>{"country.ip4", "country.ip4.update-lock", "country.ip4.update-state"}));
}

// A state file that is not one is ignored with a warning, and the run goes on as with none.
TEST_F(DatabaseUpdate, AHostileStateFileIsIgnored) {
    const std::string state = UpdateStatePath(Database);
    ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
    EXPECT_EQ(Run(), TUpdateStatus::Ready); // would block for ever on opening the FIFO
    // Clears whatever is at the path after the committed run, because create_symlink fails if the
    // name exists.
    std::filesystem::remove(state);
    // A link to an endless device: reading it to the end would never finish, so the file type has
    // to be checked and not just the path.
    std::filesystem::create_symlink("/dev/zero", state);
    // The first run left a valid database, so the unusable state file alone is what makes this run
    // unconditional.
    TDatabaseUpdate update(Request());
    EXPECT_EQ(update.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(update.Conditional());
    EXPECT_EQ(update.Warnings(), std::vector<std::string>{state + ": ignored: a character device, not a regular file "
                                                                  "of at most 65536 bytes; every source is fetched in full"});
}

// A stored validator with a line break would add headers of its own to the request.
TEST_F(DatabaseUpdate, ValidatorsWithControlCharactersAreNeverSent) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    std::string text = ReadFile(UpdateStatePath(Database));
    const std::string etag = "\"delegated-arin-extended-latest-1\"";
    // If the ETag were not found, the position would be npos and replace would throw, so the test
    // cannot pass with the state file unaltered.
    text.replace(text.find(etag), etag.size(), "\"a\rX-Evil: 1\"");
    testsupport::TTempFolder scratch;
    std::filesystem::rename(scratch.Write("state", text), UpdateStatePath(Database));
    Registries.Server.ClearRequests();
    // An unusable ETag costs no rebuild: the run still recognizes the source as unchanged.
    EXPECT_EQ(Run(), TUpdateStatus::Current);
    for (const auto& request : FileRequests()) {
        EXPECT_FALSE(request.Headers.contains("x-evil")) << request.Path;
        if (request.Path == "/delegated-arin-extended-latest") {
            EXPECT_FALSE(request.Headers.contains("if-none-match"));
        }
    }
    // and through the fetcher itself, whatever a caller passes
    TSourceFetcher fetcher({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
    // Discards the body, since only the request headers matter here.
    struct : TByteSink {
        void Write(const char*, size_t) override {}
    } ignore;
    Registries.Server.ClearRequests();
    // Both validators contain line breaks, so both are dropped, and the request goes out as an
    // ordinary unconditional one.
    fetcher.Fetch(Sources[0], {"\"x\r\nX-Evil: 1\"", "Tue\n, 15"}, ignore);
    ASSERT_EQ(Registries.Server.Requests().size(), 1u);
    EXPECT_FALSE(Registries.Server.Requests()[0].Headers.contains("x-evil"));
    EXPECT_FALSE(Registries.Server.Requests()[0].Headers.contains("if-none-match"));
    EXPECT_FALSE(Registries.Server.Requests()[0].Headers.contains("if-modified-since"));
}

// Each download has a deadline and a size limit, whatever the server does to stay within the stall
// timeout; nothing of it is left behind.
TEST_F(DatabaseUpdate, ADownloadEndsAtItsDeadlineAndAtItsSizeLimit) {
    const std::string apnic = "/delegated-apnic-extended-latest";
    const std::string url = Sources[1];
    // Twice the size limit of 100000 set below, so it is sure to exceed it.
    const std::string large(200'000, 'x');
    // The first two responses keep sending something every 100 ms, so only the deadline can end
    // them. The other two exceed the size limit: one is refused from its announced length before
    // any body is taken, the other has no length and is stopped while bytes arrive.
    const struct {
        const char* Name;
        testserver::TResponse Response;
        std::string Message;
    } cases[] = {
        {"a byte every 100 ms", Faulty(ApnicFile, TFault::Trickle),
         url + ": took longer than --max-time 1 s; stopped after "},
        {"a header line every 100 ms", Faulty(ApnicFile, TFault::SlowHead),
         url + ": took longer than --max-time 1 s; stopped after 0 bytes"},
        {"announces 5 GB", [&] {
             testserver::TResponse response = Faulty(large, TFault::Flood);
             response.Length = "5368709120";
             return response;
         }(),
         url + ": announces 5368709120 bytes, more than --max-size 100000; nothing fetched"},
        {"no length, endless", [&] {
             testserver::TResponse response = Faulty(large, TFault::Flood);
             response.Length = "none";
             return response;
         }(),
         url + ": larger than --max-size 100000 bytes; stopped after "},
    };
    TUpdateRequest request = Request();
    // In order: a 2 s limit, the 2 s stall timeout, the 1 s deadline and the size limit in bytes.
    // The stall timeout is longer than the deadline, so it cannot be what ends the slow downloads.
    request.Limits = {std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), std::chrono::milliseconds(1000),
                      100'000};
    for (const auto& test : cases) {
        Registries.Server.Serve(apnic, test.Response);
        Failures.clear();
        const auto start = std::chrono::steady_clock::now();
        {
            // The block destroys the update before the folder is listed, so the check below sees
            // what remains after cleanup.
            TDatabaseUpdate update(request);
            EXPECT_EQ(update.Fetch(), TUpdateStatus::Failed) << test.Name;
            // A generous bound for slow machines; it is there to catch a download that runs on,
            // not to measure the 1 s deadline.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << test.Name;
            ASSERT_EQ(update.Failed().size(), 1u) << test.Name;
            EXPECT_TRUE(update.Failed()[0].Message.starts_with(test.Message))
                << test.Name << ": " << update.Failed()[0].Message;
        }
        // Only the lock file remains: no download folder, and no database or state, since no run
        // here was committed.
        EXPECT_EQ(Folder.Names(), std::vector<std::string>{"country.ip4.update-lock"}) << test.Name;
    }
    // a local file too
    const std::string local = Folder.Write("local", large);
    request.Sources = {local};
    TDatabaseUpdate update(request);
    EXPECT_EQ(update.Fetch(), TUpdateStatus::Failed);
    ASSERT_EQ(update.Failed().size(), 1u);
    // The count is what was taken before the limit would be passed: 65536 bytes fit within 100000,
    // while another 65536 would make 131072.
    EXPECT_EQ(update.Failed()[0].Message, local + ": larger than --max-size 100000 bytes; stopped after 65536 bytes");
}

TEST(UpdateSources, DefaultsAreTheFiveRegistriesExtendedFiles) {
    std::vector<std::string> registries;
    for (const std::string& source : DefaultUpdateSources()) {
        EXPECT_TRUE(source.starts_with("https://")) << source;
        EXPECT_TRUE(source.ends_with("-extended-latest")) << source;
        // Collecting the names in list order also pins the order of the defaults, which matters
        // because reordered sources invalidate a stored state.
        registries.push_back(SourceRegistry(source));
    }
    EXPECT_EQ(registries, (std::vector<std::string>{"AFRINIC", "APNIC", "ARIN", "LACNIC", "RIPE"}));
    // The registry is recognized from the file name, in a plain path as well as in an address and
    // without the extended part; ripencc maps to RIPE.
    EXPECT_EQ(SourceRegistry("/srv/delegated-ripencc-latest"), "RIPE");
    EXPECT_EQ(SourceRegistry("http://127.0.0.1/other-file"), "");
    // A name of the right shape with an unknown registry gives an empty string, just like a name
    // of another shape.
    EXPECT_EQ(SourceRegistry("http://127.0.0.1/delegated-nobody-latest"), "");
}

} // namespace
