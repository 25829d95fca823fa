/*
 * Runs the fetcher against a small HTTP server on this machine and against files in a temporary
 * folder, and checks what reaches the sink, which outcome and validators come back, and how a
 * failure reads. Validators are what links one fetch to the next: those of an earlier answer go in
 * as the condition of a later call, which then ends as NotModified with nothing written, or as
 * Fetched with the whole file. The tests share only the limits and the helpers at the top, so they
 * can run in any order.
 */
#include "LocalHttpServer.h"
#include "update/SourceFetch.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using testserver::TFault;
using testserver::TLocalHttpServer;
using testserver::Faulty;
using testserver::File;
using testserver::Redirect;
using testserver::Status;

namespace {

// The second value is the Stall limit. It is short so that the stalled cases end quickly, and it
// shows up as "0.3 s" in the messages the stall test expects, so both change together.
constexpr TFetchLimits TestLimits{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};

// Collects the pieces of a fetch in the order they come; the text stays empty if nothing was ever
// written, which is how the tests see that an unchanged file was not sent.
class TStringSink : public TByteSink {
public:
    void Write(const char* data, size_t count) override { Text.append(data, count); }
    std::string Text;
};

// Gives exactly the number of bytes asked for: whole lines are added until there are enough, then
// the surplus is cut off, so the text may end in the middle of a line.
std::string Body(size_t size) {
    std::string body;
    for (size_t i = 0; body.size() < size; ++i)
        body += "apnic|JP|ipv4|1.0." + std::to_string(i % 256) + ".0|256|20110412|allocated\n";
    body.resize(size);
    return body;
}

// The message of the fetch's error; empty when it did not fail.
std::string FetchError(TSourceFetcher& fetcher, const std::string& address, const TValidators& condition = {}) {
    TStringSink sink;
    // Only a fetch error is turned into a text. Any other exception leaves the helper and fails
    // the calling test.
    try {
        fetcher.Fetch(address, condition, sink);
    } catch (const EFetchError& e) {
        // Each failure fetched through this helper also has to carry the address that was asked
        // for; the check is not fatal, so the message is still returned.
        EXPECT_EQ(e.Address(), address);
        return e.Message();
    }
    // No test expects an empty message, so a fetch that wrongly succeeds fails the caller's
    // comparison.
    return {};
}

TEST(SourceFetch, FetchesAFileWithItsValidatorsAndReportsProgress) {
    TLocalHttpServer server;
    // Far more than the 16 KB that libcurl by default hands over at once, so the sink has to join
    // many pieces in order.
    const std::string body = Body(300'000);
    server.Serve("/f", File(body, "\"v1\"", "Tue, 15 Dec 2026 00:12:01 GMT"));
    TSourceFetcher fetcher(TestLimits);
    TStringSink sink;
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    int done = 0;
    const TFetchResult result = fetcher.Fetch(server.Url("/f"), {}, sink, [&](const TFetchProgress& p) {
        EXPECT_EQ(p.Address, server.Url("/f"));
        reports.emplace_back(p.Bytes, p.Total);
        // Counts the final reports instead of setting a flag, so a second one would be noticed
        // too.
        done += p.Done ? 1 : 0;
    });
    EXPECT_EQ(result.Outcome, TFetchOutcome::Fetched);
    EXPECT_EQ(result.Bytes, body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 300,000 bytes.
    EXPECT_TRUE(sink.Text == body);
    EXPECT_EQ(result.Validators, (TValidators{"\"v1\"", "Tue, 15 Dec 2026 00:12:01 GMT"}));
    // Fatal, because back() of an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t{body.size()}, uint64_t{body.size()}));
    EXPECT_EQ(done, 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The condition was empty, so neither conditional header may be sent: a first fetch has to
    // bring the file itself.
    EXPECT_FALSE(requests[0].Headers.contains("if-none-match"));
    EXPECT_FALSE(requests[0].Headers.contains("if-modified-since"));
}

// Covers a source with both validators and one with a date alone, then a tag that no longer
// matches.
TEST(SourceFetch, AnUnchangedFileIsNotSentAgain) {
    TLocalHttpServer server;
    server.Serve("/tagged", File("data\n", "\"v1\"", "Tue, 15 Dec 2026 00:12:01 GMT"));
    server.Serve("/dated", File("data\n", "", "Tue, 15 Dec 2026 00:12:01 GMT"));
    TSourceFetcher fetcher(TestLimits);
    const std::pair<std::string, TValidators> cases[] = {
        {"/tagged", {"\"v1\"", "Tue, 15 Dec 2026 00:12:01 GMT"}},
        {"/dated", {"", "Tue, 15 Dec 2026 00:12:01 GMT"}},
    };
    for (const auto& [path, condition] : cases) {
        // Forgets the request of the round before, so that requests[0] is the one made in this
        // round.
        server.ClearRequests();
        TStringSink sink;
        const TFetchResult result = fetcher.Fetch(server.Url(path), condition, sink);
        EXPECT_EQ(result.Outcome, TFetchOutcome::NotModified) << path;
        EXPECT_EQ(sink.Text, "") << path;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Status, 304);
        // The /dated case has no tag to send; its date alone has to bring the 304.
        if (!condition.ETag.empty()) {
            EXPECT_EQ(requests[0].Headers.at("if-none-match"), condition.ETag);
        }
        EXPECT_EQ(requests[0].Headers.at("if-modified-since"), condition.LastModified);
    }
    // a changed file comes whole, with its new validators
    TStringSink sink;
    // The server holds "v1", so the tag "v0" does not match and the file is sent in full.
    const TFetchResult changed = fetcher.Fetch(server.Url("/tagged"), {"\"v0\"", ""}, sink);
    EXPECT_EQ(changed.Outcome, TFetchOutcome::Fetched);
    EXPECT_EQ(sink.Text, "data\n");
    EXPECT_EQ(changed.Validators.ETag, "\"v1\"");
}

TEST(SourceFetch, FollowsRedirects) {
    TLocalHttpServer server;
    // The first hop is given as a path and the second as a full address, so both forms of target
    // are followed.
    server.Serve("/moved", Redirect(301, "/hop"));
    server.Serve("/hop", Redirect(302, server.Url("/f")));
    server.Serve("/f", File("data\n", "\"v2\""));
    TSourceFetcher fetcher(TestLimits);
    TStringSink sink;
    const TFetchResult result = fetcher.Fetch(server.Url("/moved"), {}, sink);
    EXPECT_EQ(sink.Text, "data\n");
    EXPECT_EQ(result.Validators.ETag, "\"v2\""); // the validators of the file, not of the redirects
}

TEST(SourceFetch, FailuresNameTheAddressAndWhatWentWrong) {
    TLocalHttpServer server;
    server.Serve("/gone", Status(404, "no such file\n"));
    server.Serve("/broken", Status(500, "oops\n"));
    // The server drops the connection halfway: 5000 of the 10,000 bytes arrive, and the message
    // has to give that number.
    server.Serve("/cut", Faulty(Body(10'000), TFault::CloseMidBody));
    // Leads back to itself, so only a limit on the number of redirects ends the fetch.
    server.Serve("/loop", Redirect(302, "/loop"));
    TSourceFetcher fetcher(TestLimits);
    const std::pair<std::string, std::string> cases[] = {
        {"/gone", ": HTTP status 404"},
        {"/broken", ": HTTP status 500"},
        {"/cut", ": connection closed before the end of the file, after 5000 bytes"},
        {"/loop", ": too many redirects"},
    };
    for (const auto& [path, reason] : cases) {
        const std::string message = FetchError(fetcher, server.Url(path));
        // Only the beginning is fixed: the message may go on with more detail after the reason.
        EXPECT_TRUE(message.starts_with(server.Url(path) + reason)) << message;
    }

    // a port nobody listens on
    std::string refused;
    {
        // This server exists just to get a port that was free; it is gone at the closing brace,
        // before the fetch below.
        TLocalHttpServer closed;
        refused = closed.Url("/f");
    }
    const std::string message = FetchError(fetcher, refused);
    EXPECT_TRUE(message.starts_with(refused + ": ")) << message;
    // The 2 stands for the ": " after the address, so at least one character of a reason has to
    // follow. The reason's wording is left open.
    EXPECT_GT(message.size(), refused.size() + 2);
}

// libcurl checks on the transfer about once a second while no byte arrives, so the stall timeout
// fires at most about a second late.
TEST(SourceFetch, StallTimeoutEndsATransferThatStopsOrNeverStarts) {
    TLocalHttpServer server;
    // One server stops after half of the body and the other sends nothing at all, hence 5000 and 0
    // bytes in the messages.
    server.Serve("/stall", Faulty(Body(10'000), TFault::Stall));
    server.Serve("/silent", Faulty("data\n", TFault::Silent));
    TSourceFetcher fetcher(TestLimits);
    const std::pair<std::string, std::string> cases[] = {
        {"/stall", ": stall timeout: no data for 0.3 s after 5000 bytes"},
        {"/silent", ": stall timeout: no data for 0.3 s after 0 bytes"},
    };
    for (const auto& [path, reason] : cases) {
        // A steady clock, since a change of the system time during the wait would spoil the
        // measured span.
        const auto start = std::chrono::steady_clock::now();
        const std::string message = FetchError(fetcher, server.Url(path));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(message, server.Url(path) + reason);
        EXPECT_GE(elapsed, TestLimits.Stall);
        // At most 2.8 s in all: the 0.3 s limit, the second that libcurl may be late, and 1.5 s to
        // spare for a busy machine.
        EXPECT_LT(elapsed, TestLimits.Stall + std::chrono::milliseconds(2500));
    }
}

// An exception thrown by Write has to come out of Fetch with its own type and message, so that a
// full disk is not reported as trouble with the source.
TEST(SourceFetch, AnErrorOfTheSinkEndsTheFetchUnchanged) {
    TLocalHttpServer server;
    server.Serve("/f", File(Body(100'000)));
    class TFullDisk : public TByteSink {
    public:
        void Write(const char*, size_t) override { throw Exception("Cannot write file \"x\". No space left on device"); }
    } sink;
    TSourceFetcher fetcher(TestLimits);
    try {
        fetcher.Fetch(server.Url("/f"), {}, sink);
        FAIL() << "the sink's error was lost";
    } catch (const EFetchError&) {
        // Handlers are tried in order, so this one has to stand before the one for Exception,
        // which would also take a fetch error derived from it.
        FAIL() << "the sink's error became a fetch error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot write file \"x\". No space left on device");
    }
}

TEST(SourceFetch, ReadsLocalFilesByPathOrFileAddress) {
    testsupport::TTempFolder folder;
    const std::string path = folder.Write("delegated file", "data\n");
    TSourceFetcher fetcher(TestLimits);
    for (const std::string& address : {path, "file://" + path, "file://localhost" + path}) {
        // A file address needs its space written as %20, while a plain path is taken as it stands.
        // Only the first space is replaced, so the folder's own path must not hold one.
        std::string escaped = address;
        if (address.starts_with("file://"))
            escaped.replace(escaped.find(' '), 1, "%20");
        TStringSink sink;
        const TFetchResult result = fetcher.Fetch(escaped, {}, sink);
        EXPECT_EQ(sink.Text, "data\n") << escaped;
        // A local file has validators as well, and giving them back has to yield NotModified, just
        // as with a server.
        EXPECT_FALSE(result.Validators.Empty());
        TStringSink again;
        EXPECT_EQ(fetcher.Fetch(escaped, result.Validators, again).Outcome, TFetchOutcome::NotModified);
        EXPECT_EQ(again.Text, "");
    }
    EXPECT_EQ(fetcher.FetchText(path), "data\n");

    // A missing file, a file address that names another host, and a scheme that is not supported:
    // each has its own reason after the address.
    const std::pair<std::string, std::string> failures[] = {
        {folder.Path("absent"), "Cannot open file \"" + folder.Path("absent") + "\". No such file or directory"},
        {"file://example.org/f", "not a file:// address of a local file (file:///path)"},
        {"ftp://127.0.0.1/f", "not an http://, https:// or file:// address, nor a local path"},
    };
    for (const auto& [address, reason] : failures)
        EXPECT_EQ(FetchError(fetcher, address), address + ": " + reason);
}

TEST(SourceFetch, ChangedLocalFileIsReadAgain) {
    testsupport::TTempFolder folder;
    const std::string path = folder.Write("f", "data\n");
    TSourceFetcher fetcher(TestLimits);
    TStringSink sink;
    const TValidators first = fetcher.Fetch(path, {}, sink).Validators;
    // The new text also differs in length, 11 bytes against 5, so the change does not rest on the
    // modification time alone, which could be the same for two quick writes.
    folder.Write("f", "other data\n");
    TStringSink again;
    const TFetchResult result = fetcher.Fetch(path, first, again);
    EXPECT_EQ(result.Outcome, TFetchOutcome::Fetched);
    EXPECT_EQ(again.Text, "other data\n");
}

TEST(SourceFetch, TextIsLimitedInSize) {
    TLocalHttpServer server;
    // 70,000 bytes are over the 65,536 that FetchText takes, so it has to fail rather than return
    // a shortened text.
    server.Serve("/big.md5", File(std::string(70'000, '0')));
    TSourceFetcher fetcher(TestLimits);
    try {
        fetcher.FetchText(server.Url("/big.md5"));
        FAIL() << "took 70,000 bytes for a digest";
    } catch (const EFetchError& e) {
        EXPECT_EQ(e.Message(), server.Url("/big.md5") + ": larger than 65536 bytes");
    }
}

TEST(SourceFetch, AddressFileNameIsTheLastPart) {
    EXPECT_EQ(AddressFileName("https://ftp.apnic.net/stats/apnic/delegated-apnic-extended-latest"),
              "delegated-apnic-extended-latest");
    // The query and the fragment are not part of the name: "f?x=1#y" gives "f".
    EXPECT_EQ(AddressFileName("http://127.0.0.1:80/a/f?x=1#y"), "f");
    EXPECT_EQ(AddressFileName("/srv/mirror/f"), "f");
    EXPECT_EQ(AddressFileName("f"), "f");
}

} // namespace
