// ornavo-cli update: fetches the registries' files, checks their digests and replaces the database
// when one of them changed. The hidden options --connect-timeout and --stall-timeout take
// milliseconds (defaults 30 s and 60 s).

#include "BuildRun.h"
#include "CliOptions.h"
#include "Commands.h"
#include "FetchProgressLine.h"
#include "builder/DatabaseUpdate.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <unistd.h>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli update [-o FILE] [--source URL]... [--tag IPDB|IPBB] [--method 0|1|2] [--force] [--quiet] "
    "[--allow-partial]\n"
    "Fetches the registries' delegation statistics, checks each file against the MD5 digest published\n"
    "beside it (URL.md5) and, when a file changed, builds the database from them as build does and\n"
    "replaces it. Made to run daily from cron or a systemd timer.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  the database to keep current (default: country.ip4 beside ornavo-cli);\n"
    "                     replaced only once the new file reads back whole\n"
    "  --source URL       a file to fetch instead of the registries' five; repeat for each, in build\n"
    "                     order. An http://, https:// or file:// address or a local path; its digest\n"
    "                     is read from URL.md5\n"
    "  --tag IPBB|IPDB    as for build (default IPBB)\n"
    "  --method 0|1|2     as for build (default 0: a plain body, the fastest to load)\n"
    "  --force            fetch every file in full and build, even when none changed\n"
    "  --quiet            no progress lines on a terminal, only the summary\n"
    "  --allow-partial    when some sources fail, build from the others; the summary names the\n"
    "                     registries missing\n"
    "\n"
    "The sources, by default, in build order (where records overlap the later source wins):\n"
    "  https://ftp.afrinic.net/pub/stats/afrinic/delegated-afrinic-extended-latest\n"
    "  https://ftp.apnic.net/stats/apnic/delegated-apnic-extended-latest\n"
    "  https://ftp.arin.net/pub/stats/arin/delegated-arin-extended-latest\n"
    "  https://ftp.lacnic.net/pub/stats/lacnic/delegated-lacnic-extended-latest\n"
    "  https://ftp.ripe.net/pub/stats/ripencc/delegated-ripencc-extended-latest\n"
    "FILE.update-state remembers each source's ETag and Last-Modified and the digest of the database\n"
    "written; the next run asks each server whether its file changed and writes nothing when none did.\n"
    "Exit status: 0 the database was updated or is already current, 2 wrong usage or a failure: one\n"
    "line per failed source on stderr, and the database is left as it was.\n";

struct TUpdateArguments {
    TUpdateRequest Request;
    TBodyMethod Method = TBodyMethod::Plain;
    TDatabaseTag Tag = TDatabaseTag::Binary;
    bool Quiet = false;
    bool Help = false;
};

TUpdateArguments ParseUpdateArguments(const TArguments& args) {
    TUpdateArguments parsed;
    std::string database, tag = "IPBB", method = "0";
    int connectMs = 30'000, stallMs = 60'000;
    CLI::App app("update");
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.add_flag("-h,--help", parsed.Help);
    app.add_option("-o,--output", parsed.Request.Database);
    app.add_option("--source", parsed.Request.Sources)->take_all()->allow_extra_args(false);
    app.add_option("--tag", tag);
    app.add_option("--method", method);
    app.add_flag("--force", parsed.Request.Force);
    app.add_flag("--quiet", parsed.Quiet);
    app.add_flag("--allow-partial", parsed.Request.AllowPartial);
    app.add_option("--db", database);
    // Not shown in the usage: the tests set short limits.
    app.add_option("--connect-timeout", connectMs)->group("");
    app.add_option("--stall-timeout", stallMs)->group("");
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        throw EUsage(e.what());
    }
    for (const auto& [name, value] : {std::pair{"--connect-timeout", connectMs}, std::pair{"--stall-timeout", stallMs}})
        if (value <= 0)
            throw EUsage(Format("%s takes milliseconds, more than 0, not %d", name, value));
    if (!database.empty())
        throw EUsage("--db does not apply to update: name the file to keep current with -o FILE");
    if (tag == "IPDB")
        parsed.Tag = TDatabaseTag::Text;
    else if (tag != "IPBB")
        throw EUsage("--tag is IPDB or IPBB, not " + tag);
    if (method.size() != 1 || method[0] < '0' || method[0] > '2')
        throw EUsage("--method is 0, 1 or 2, not " + method);
    parsed.Method = static_cast<TBodyMethod>(method[0] - '0');
    if (parsed.Request.Database.empty())
        parsed.Request.Database = DefaultDatabasePath();
    if (parsed.Request.Sources.empty())
        parsed.Request.Sources = DefaultUpdateSources();
    parsed.Request.Settings = std::string(TagText(parsed.Tag)) + " " + method;
    parsed.Request.Limits = {std::chrono::milliseconds(connectMs), std::chrono::milliseconds(stallMs)};
    return parsed;
}

// "ARIN (https://...)", or the address alone when its name tells no registry.
std::string MissingText(const TFailedSource& failed) {
    const std::string registry = SourceRegistry(failed.Address);
    return registry.empty() ? failed.Address : registry + " (" + failed.Address + ")";
}

void PrintFailures(std::ostream& err, const TDatabaseUpdate& update) {
    for (const TFailedSource& failed : update.Failed())
        err << "ornavo-cli: " << failed.Message << '\n';
}

} // namespace

int RunUpdate(const TArguments& args, std::istream&, std::ostream& out, std::ostream& err) {
    TUpdateArguments parsed;
    try {
        parsed = ParseUpdateArguments(args);
    } catch (const EUsage& e) {
        return UsageError(err, e.Message(), Usage);
    }
    if (parsed.Help) {
        out << Usage;
        return 0;
    }
    const std::string& database = parsed.Request.Database;
    const bool showProgress = !parsed.Quiet && &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    TFetchProgressLine progressLine(err);
    TFetchProgressCallback progress;
    if (showProgress)
        progress = [&progressLine](const TFetchProgress& p) { progressLine.Report(p); };

    try {
        TDatabaseUpdate update(parsed.Request, progress);
        const TUpdateStatus status = update.Fetch();
        progressLine.Finish();
        PrintFailures(err, update);
        if (status == TUpdateStatus::Failed) {
            err << "ornavo-cli: " << database << " left as it was: " << update.Failed().size() << " of "
                << parsed.Request.Sources.size() << " sources failed\n";
            return 2;
        }
        if (status == TUpdateStatus::Current) {
            out << "Checked " << parsed.Request.Sources.size() - update.Failed().size()
                << " sources: none changed since the last update\n";
            out << database << " is current; nothing written\n";
            return 0;
        }
        size_t changed = 0;
        TBuildJob job{{}, parsed.Method, database, {}};
        job.Options.Tag = parsed.Tag;
        job.Progress = showProgress;
        for (const TFetchedSource& source : update.Fetched()) {
            out << "Fetched " << source.Address << ": " << source.Bytes << " bytes, MD5 " << source.Md5 << " checked"
                << (source.Changed ? "" : ", unchanged") << '\n';
            changed += source.Changed ? 1 : 0;
            job.Inputs.push_back({source.Path, source.Address});
        }
        RunBuildJob(job, out, err);
        if (!update.Failed().empty()) {
            out << "Missing:";
            for (const TFailedSource& failed : update.Failed())
                out << ' ' << MissingText(failed) << (&failed == &update.Failed().back() ? "" : ",");
            out << " (--allow-partial)\n";
        }
        try {
            update.Commit();
        } catch (const std::exception& e) {
            // The old state no longer describes the database, so the next run fetches everything.
            err << "ornavo-cli: " << e.what() << '\n';
            err << "ornavo-cli: " << database << " was updated, but what its sources sent was not recorded\n";
            return 2;
        }
        out << "Updated " << database << " from " << update.Fetched().size() << " sources, " << changed
            << " of them changed\n";
    } catch (const std::exception& e) {
        progressLine.Finish();
        err << "ornavo-cli: " << e.what() << '\n';
        err << "ornavo-cli: " << database << " left as it was\n";
        return 2;
    }
    return 0;
}
