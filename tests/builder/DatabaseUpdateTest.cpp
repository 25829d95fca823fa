#include "UpdateFixture.h"
#include "builder/DatabaseUpdate.h"
#include "support/TempFiles.h"
#include "builder/DatabaseBuilder.h"
#include "builder/DatabaseWriter.h"
#include "database/IPv4Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace updatefixture;
using testsupport::ReadFile;
using testserver::Faulty;
using testserver::Redirect;
using testserver::Status;
using testserver::TFault;

namespace {

class DatabaseUpdate : public ::testing::Test {
protected:
    void SetUp() override { Sources = PublishThreeRegistries(Registries); }

    TUpdateRequest Request() const {
        TUpdateRequest request;
        request.Database = Database;
        request.Sources = Sources;
        request.Settings = "IPBB 0";
        request.Limits = {std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
        return request;
    }

    // What the command does with a ready update: builds the files in order, writes, commits.
    static void BuildAndCommit(TDatabaseUpdate& update, const std::string& database) {
        TDatabaseBuilder builder({});
        for (const TFetchedSource& source : update.Fetched())
            builder.AddInput(source.Path);
        WriteDatabase(database, builder.Build().Image, TDatabaseTag::Binary, TBodyMethod::Plain);
        update.Commit();
    }

    TUpdateStatus Run(const TUpdateRequest& request) {
        TDatabaseUpdate update(request);
        const TUpdateStatus status = update.Fetch();
        Failures = update.Failed();
        if (status == TUpdateStatus::Ready)
            BuildAndCommit(update, request.Database);
        return status;
    }
    TUpdateStatus Run() { return Run(Request()); }

    // The requests for the files themselves, not for their digests.
    std::vector<testserver::TRequest> FileRequests() const {
        std::vector<testserver::TRequest> requests;
        for (const auto& request : Registries.Server.Requests())
            if (!request.Path.ends_with(".md5"))
                requests.push_back(request);
        return requests;
    }

    testsupport::TTempFolder Folder;
    const std::string Database = Folder.Path("country.ip4");
    TRegistryServer Registries;
    std::vector<std::string> Sources;
    std::vector<TFailedSource> Failures;
};

TEST_F(DatabaseUpdate, FetchesChecksAndRemembersEverySource) {
    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(update.Conditional());
    EXPECT_TRUE(update.Failed().empty());
    const std::string bodies[] = {ArinFile, ApnicFile, RipeFile};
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
    EXPECT_EQ(state->DatabaseMd5, Md5HexOfFile(Database));
    ASSERT_EQ(state->Sources.size(), 3u);
    EXPECT_EQ(state->Sources[1].Address, Sources[1]);
    EXPECT_EQ(state->Sources[1].Md5, Md5Hex(ApnicFile));
    EXPECT_EQ(state->Sources[1].Validators.ETag, "\"delegated-apnic-extended-latest-2\"");
    EXPECT_EQ(state->Sources[1].Validators.LastModified, "Tue, 15 Dec 2026 00:12:02 GMT");
}

TEST_F(DatabaseUpdate, NothingChangedMeansNothingToDo) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    const std::string before = ReadFile(Database);
    Registries.Server.ClearRequests();

    TDatabaseUpdate update(Request());
    EXPECT_EQ(update.Fetch(), TUpdateStatus::Current);
    EXPECT_TRUE(update.Conditional());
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
    const std::string changed = ApnicFile + "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3\n";
    Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
    Registries.Server.ClearRequests();

    TDatabaseUpdate update(Request());
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    ASSERT_EQ(update.Fetched().size(), 3u);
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
    const std::vector<std::pair<std::string, int>> expected = {
        {"/delegated-arin-extended-latest", 304},    {"/delegated-apnic-extended-latest", 200},
        {"/delegated-ripencc-extended-latest", 304}, {"/delegated-arin-extended-latest", 200},
        {"/delegated-ripencc-extended-latest", 200}};
    EXPECT_EQ(answers, expected);

    TIPv4Database database;
    database.LoadFromFile(Database);
    EXPECT_EQ(database.Blocks().size(), 7u);
    EXPECT_EQ(Run(), TUpdateStatus::Current);
}

// A server that sends no ETag or Last-Modified sends each file whole every time; the digests show that
// nothing changed.
TEST_F(DatabaseUpdate, TheSameFileAgainIsNoChange) {
    Registries.Server.Serve("/delegated-arin-extended-latest", testserver::File(ArinFile));
    Registries.Server.Serve("/delegated-apnic-extended-latest", testserver::File(ApnicFile));
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    const std::string before = ReadFile(Database);
    Registries.Server.ClearRequests();
    EXPECT_EQ(Run(), TUpdateStatus::Current);
    EXPECT_EQ(FileRequests().size(), 3u);
    EXPECT_EQ(ReadFile(Database), before);

    const std::string changed = ArinFile + "arin|US|ipv4|4.0.0.0|256|19921201|allocated|e3\n";
    Registries.Server.Serve("/delegated-arin-extended-latest", testserver::File(changed));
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
    const std::string changed = ApnicFile + "apnic|CN|ipv4|1.0.1.0|256|20110414|allocated|a3\n";
    const std::string url = Registries.Server.Url(apnic);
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
        Registries.Publish("delegated-apnic-extended-latest", changed, TDigestLayout::Md5sum);
        failure.Break();
        EXPECT_EQ(Run(), TUpdateStatus::Failed) << failure.Name;
        ASSERT_EQ(Failures.size(), 1u) << failure.Name;
        EXPECT_EQ(Failures[0].Address, Sources[1]) << failure.Name;
        EXPECT_TRUE(Failures[0].Message.starts_with(failure.Message)) << failure.Name << ": " << Failures[0].Message;
        EXPECT_EQ(ReadFile(Database), database) << failure.Name;
        EXPECT_EQ(ReadFile(UpdateStatePath(Database)), state) << failure.Name;
        EXPECT_EQ(Folder.Names().size(), 2u) << failure.Name; // the database and its state, no download folder
    }
}

TEST_F(DatabaseUpdate, EveryFailedSourceIsReported) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    Registries.Server.Remove("/delegated-ripencc-extended-latest.md5");
    EXPECT_EQ(Run(), TUpdateStatus::Failed);
    ASSERT_EQ(Failures.size(), 2u);
    EXPECT_EQ(Failures[0].Message, Sources[0] + ": HTTP status 404");
    EXPECT_EQ(Failures[1].Message, Sources[2] + ".md5: HTTP status 404");
    EXPECT_FALSE(std::filesystem::exists(Database));
}

TEST_F(DatabaseUpdate, PartialUpdateBuildsFromTheSourcesThatCame) {
    Registries.Server.Remove("/delegated-arin-extended-latest");
    TUpdateRequest request = Request();
    request.AllowPartial = true;
    TDatabaseUpdate update(request);
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    ASSERT_EQ(update.Fetched().size(), 2u);
    EXPECT_EQ(update.Fetched()[0].Address, Sources[1]);
    EXPECT_EQ(update.Fetched()[1].Address, Sources[2]);
    ASSERT_EQ(update.Failed().size(), 1u);
    BuildAndCommit(update, Database);

    // a partial database is never current: the next run fetches everything
    Registries.Publish("delegated-arin-extended-latest", ArinFile);
    Registries.Server.ClearRequests();
    TDatabaseUpdate next(Request());
    EXPECT_EQ(next.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(next.Conditional());
    EXPECT_EQ(next.Fetched().size(), 3u);

    // nothing fetched at all is no partial update
    request.Sources = {Registries.Server.Url("/absent")};
    EXPECT_EQ(Run(request), TUpdateStatus::Failed);
}

TEST_F(DatabaseUpdate, FetchesEverythingWhenTheStateDoesNotDescribeTheDatabase) {
    ASSERT_EQ(Run(), TUpdateStatus::Ready);
    TUpdateRequest other = Request();
    const std::pair<const char*, std::function<void(TUpdateRequest&)>> cases[] = {
        {"--force", [](TUpdateRequest& r) { r.Force = true; }},
        {"other settings", [](TUpdateRequest& r) { r.Settings = "IPDB 2"; }},
        {"fewer sources", [](TUpdateRequest& r) { r.Sources.pop_back(); }},
        {"sources reordered", [](TUpdateRequest& r) { std::swap(r.Sources[0], r.Sources[2]); }},
    };
    for (const auto& [name, change] : cases) {
        TUpdateRequest request = Request();
        change(request);
        TDatabaseUpdate update(request);
        EXPECT_EQ(update.Fetch(), TUpdateStatus::Ready) << name;
        EXPECT_FALSE(update.Conditional()) << name;
    }

    // the database replaced by other means
    std::ofstream(Database, std::ios::app) << "x";
    TDatabaseUpdate replaced(Request());
    EXPECT_EQ(replaced.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(replaced.Conditional());
    // the database gone
    std::filesystem::remove(Database);
    TDatabaseUpdate gone(Request());
    EXPECT_EQ(gone.Fetch(), TUpdateStatus::Ready);
    EXPECT_FALSE(gone.Conditional());
}

TEST_F(DatabaseUpdate, SourceBehindARedirect) {
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest", Redirect(302, Sources[0]));
    Registries.Server.Serve("/mirror/delegated-arin-extended-latest.md5", Redirect(301, Sources[0] + ".md5"));
    TUpdateRequest request = Request();
    request.Sources[0] = Registries.Server.Url("/mirror/delegated-arin-extended-latest");
    TDatabaseUpdate update(request);
    ASSERT_EQ(update.Fetch(), TUpdateStatus::Ready);
    EXPECT_EQ(ReadFile(update.Fetched()[0].Path), ArinFile);
}

TEST_F(DatabaseUpdate, LocalFilesAreSourcesToo) {
    const std::string path = Folder.Write("delegated-arin-extended-latest", ArinFile);
    Folder.Write("delegated-arin-extended-latest.md5", DigestFileText("x", ArinFile, TDigestLayout::Md5sum));
    TUpdateRequest request = Request();
    request.Sources = {path, "file://" + path};
    EXPECT_EQ(Run(request), TUpdateStatus::Ready);
    EXPECT_EQ(Run(request), TUpdateStatus::Current);
    Folder.Write("delegated-arin-extended-latest", ArinFile + "arin|US|ipv4|4.0.0.0|256|19921201|allocated|e3\n");
    EXPECT_EQ(Run(request), TUpdateStatus::Failed); // the digest beside it no longer matches
    EXPECT_TRUE(Failures[0].Message.starts_with(path + ": MD5 checksum mismatch")) << Failures[0].Message;
}

TEST(UpdateSources, DefaultsAreTheFiveRegistriesExtendedFiles) {
    std::vector<std::string> registries;
    for (const std::string& source : DefaultUpdateSources()) {
        EXPECT_TRUE(source.starts_with("https://")) << source;
        EXPECT_TRUE(source.ends_with("-extended-latest")) << source;
        registries.push_back(SourceRegistry(source));
    }
    EXPECT_EQ(registries, (std::vector<std::string>{"AFRINIC", "APNIC", "ARIN", "LACNIC", "RIPE"}));
    EXPECT_EQ(SourceRegistry("/srv/delegated-ripencc-latest"), "RIPE");
    EXPECT_EQ(SourceRegistry("http://127.0.0.1/other-file"), "");
    EXPECT_EQ(SourceRegistry("http://127.0.0.1/delegated-nobody-latest"), "");
}

} // namespace
