// ornavo-cli update: fetches the registries' files, checks their digests and replaces the database
// when one of them changed. The options --connect-timeout and --stall-timeout, not in the help, take
// milliseconds (defaults 30 s and 60 s).

#include "BuildRun.h"
#include "CliOptions.h"
#include "Commands.h"
#include "FetchProgressLine.h"
#include "RootTarget.h"
#include "rows/TerminalText.h"
#include "update/DatabaseUpdate.h"
#include "update/ShrinkGuard.h"
#include "builder/TextFields.h"
#include "export/DatabaseDiff.h"
#include "format/DatabasePath.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <unistd.h>

namespace {

// What the command line can set, with the values that hold when an option is absent. The two
// timeouts are in milliseconds but MaxSeconds is in seconds; RunUpdate converts it. The size limit
// comes to 536870912 bytes.
struct TUpdateArguments {
    TUpdateRequest Request;
    TBodyMethod Method = TBodyMethod::Plain; // a plain body, as ./run makes the default database
    TDatabaseTag Tag = TDatabaseTag::Binary;
    bool Quiet = false;
    size_t Top = 10; // countries in the summary of changes
    bool AllowShrink = false;
    int ConnectMs = 30'000;
    int StallMs = 60'000;
    uint64_t MaxSeconds = 900;
    uint64_t MaxBytes = uint64_t{512} << 20;
};

// "ARIN (https://...)", or the address alone when its name tells no registry.
std::string MissingText(const TFailedSource& failed) {
    const std::string registry = SourceRegistry(failed.Address);
    return TerminalSafe(registry.empty() ? failed.Address : registry + " (" + failed.Address + ")");
}

// Failed sources are listed whatever the outcome, since with --allow-partial an update can go on
// without them.
void PrintFailures(std::ostream& err, const TDatabaseUpdate& update) {
    for (const TFailedSource& failed : update.Failed())
        err << "ornavo-cli: " << TerminalSafe(failed.Message) << '\n';
}

// Refuses a build that would lose more than a tenth of either family's addresses against the database
// it replaces, unless that is allowed.
std::function<void(const TDatabaseImage&)> ShrinkCheck(const TDatabaseUpdate& update, const std::string& name) {
    // The returned function holds update by reference, so it may be called only while that object
    // lives; name is copied. The coverage of the current file is read when the check runs, not
    // when it is created.
    return [&update, name](const TDatabaseImage& image) {
        const std::optional<TCoverage> current = CoverageOfFile(update.Destination());
        // With no coverage to be had from a current file, there is nothing to compare and the
        // build goes ahead.
        if (!current)
            return;
        if (const auto text = ShrinkText(*current, CoverageOf(image)))
            throw EDatabaseShrinks(name + ": " + *text + "; nothing written (--allow-shrink to accept)");
    };
}

// Takes the arguments by value because it fills in defaults and may replace the path. It returns 0
// when the database was updated or already current and 2 for failures it has reported itself; the
// usage error below is thrown to the caller.
int RunUpdate(TUpdateArguments parsed, const TGlobalOptions& global, const TStreams& io) {
    if (!global.Database.empty())
        throw EUsage("--db does not apply to update: name the file to keep current with -o FILE");
    std::ostream& out = io.Out;
    std::ostream& err = io.Err;
    // The defaults are filled in here, after parsing, so an empty path or list means that the
    // option was not given.
    if (parsed.Request.Database.empty())
        parsed.Request.Database = DefaultDatabasePath();
    if (parsed.Request.Sources.empty())
        parsed.Request.Sources = DefaultUpdateSources();
    parsed.Request.Settings = Format("%s %d", TagText(parsed.Tag), static_cast<int>(parsed.Method));
    parsed.Request.Limits = {std::chrono::milliseconds(parsed.ConnectMs), std::chrono::milliseconds(parsed.StallMs),
                             std::chrono::milliseconds(parsed.MaxSeconds * 1000), parsed.MaxBytes};
    // Formed from the path as the user gave it, before the root check may replace that path with
    // the end of a chain of links. Messages therefore keep the familiar name.
    const std::string database = TerminalSafe(parsed.Request.Database); // how every line names it
    // isatty looks at descriptor 2, which says nothing about any other stream, so err must also be
    // std::cerr itself.
    const bool showProgress = !parsed.Quiet && &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    // Declared outside the try block, so that the handler for general errors can still finish the
    // line. The callback refers to it and stays empty when no progress is shown, though Finish is
    // called either way.
    TFetchProgressLine progressLine(err);
    TFetchProgressCallback progress;
    if (showProgress)
        progress = [&progressLine](const TFetchProgress& p) { progressLine.Report(p); };

    try {
        TBuildJob job;
        job.Method = parsed.Method;
        job.Output = parsed.Request.Database;
        // Judged before the update object exists, so a refused path ends the run before Fetch is
        // called.
        const TRootTarget target = CheckRootTarget(parsed.Request.Database);
        if (target.Guarded) {
            // Both the request and the job must get the resolved path and the ban on links. If
            // only one did, the update and the build could work on different files.
            parsed.Request.Database = job.Output = target.Path;
            parsed.Request.FollowLinks = job.FollowLinks = false;
        }
        TDatabaseUpdate update(parsed.Request, progress);
        // Three outcomes follow: Failed and Current return early, and anything else goes on to
        // build. The build options are filled in only after those two returns.
        const TUpdateStatus status = update.Fetch();
        progressLine.Finish();
        for (const std::string& warning : update.Warnings())
            err << "ornavo-cli: " << TerminalSafe(warning) << '\n';
        // Entries and bytes are reported only when something was removed, so an ordinary run stays
        // silent about it.
        if (update.Leftovers().Entries > 0)
            out << "Removed leftovers of earlier runs: " << update.Leftovers().Entries << " files and folders, "
                << update.Leftovers().Bytes << " bytes\n";
        PrintFailures(err, update);
        if (status == TUpdateStatus::Failed) {
            err << "ornavo-cli: " << database << " left as it was: " << update.Failed().size() << " of "
                << parsed.Request.Sources.size() << " sources failed\n";
            return 2;
        }
        if (status == TUpdateStatus::Current) {
            // Failed sources are taken off the count, as they were not checked: five sources with
            // one failure are reported as four.
            out << "Checked " << parsed.Request.Sources.size() - update.Failed().size()
                << " sources: none changed since the last update\n";
            out << database << " is current; nothing written\n";
            return 0;
        }
        size_t changed = 0;
        job.Options.Tag = parsed.Tag;
        job.Progress = showProgress;
        // The digest is needed at the end, where Commit records it as written.Md5.
        job.Digest = true;
        if (!parsed.AllowShrink)
            job.BeforeWrite = ShrinkCheck(update, database);
        // Unchanged sources are passed to the build too, since the database is made anew from all
        // of them. Inputs keep the order of Fetched, and order matters: where records overlap, the
        // later source wins.
        for (const TFetchedSource& source : update.Fetched()) {
            out << "Fetched " << TerminalSafe(source.Address) << ": " << source.Bytes << " bytes, MD5 " << source.Md5
                << " checked" << (source.Changed ? "" : ", unchanged") << '\n';
            changed += source.Changed ? 1 : 0;
            job.Inputs.push_back({source.Path, source.Address});
        }
        // Has to be loaded before the build replaces the file, or there would be nothing left to
        // compare with. With --quiet it stays null, and PrintUpdateChanges is handed that null
        // pointer.
        const std::unique_ptr<TIPv4Database> previous = parsed.Quiet ? nullptr : LoadPreviousDatabase(parsed.Request.Database);
        const TBuildOutcome written = RunBuildJob(job, out, err); // the database is replaced once this returns
        PrintUpdateChanges(out, previous.get(), parsed.Request.Database, parsed.Top);
        if (!update.Failed().empty()) {
            out << "Missing:";
            // The last element is recognised by its address, to leave out the comma after it. The
            // loop must therefore go by reference; a copy would not match.
            for (const TFailedSource& failed : update.Failed())
                out << ' ' << MissingText(failed) << (&failed == &update.Failed().back() ? "" : ",");
            out << " (--allow-partial)\n";
        }
        // Has its own handler because the database has already been replaced. Left to the outer
        // one, a failure here would be reported as a database left as it was.
        try {
            update.Commit(written.Md5);
        } catch (const std::exception& e) {
            // The old state no longer describes the database, so the next run fetches everything.
            err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
            err << "ornavo-cli: " << database << " was updated, but what its sources sent was not recorded\n";
            return 2;
        }
        out << "Updated " << database << " from " << update.Fetched().size() << " sources, " << changed
            << " of them changed\n";
    } catch (const EUpdateRunning& e) {
        err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        return 2;
    } catch (const EDatabaseShrinks& e) {
        // The message already says that nothing was written, so the general line about the
        // database is not added.
        err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        return 2;
    } catch (const ERootTarget& e) {
        err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        return 2;
    } catch (const std::exception& e) {
        // An exception out of Fetch skips the Finish after it, so the progress line is ended here
        // before the error is printed.
        progressLine.Finish();
        err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        err << "ornavo-cli: " << database << " left as it was\n";
        return 2;
    }
    return 0;
}

} // namespace

// Declares the subcommand and returns it with the function that runs it. Parsing only fills in the
// arguments; the work starts when that function is called.
TCommand DeclareUpdate(CLI::App& cli, const TGlobalOptions& global) {
    std::string sources;
    // The help text lists the sources from the same function that supplies the default, so the two
    // cannot drift apart.
    for (const std::string& source : DefaultUpdateSources())
        sources += "  " + source + "\n";
    CLI::App& command = AddCommand(
        cli, "update",
        "Fetches the registries' delegation statistics, checks each file against the MD5 digest published\n"
        "beside it (URL.md5) and, when a file changed, builds the database from them as build does and\n"
        "replaces it. Made to run daily from cron or a systemd timer.",
        "The sources, by default, in build order (where records overlap the later source wins):\n" + sources +
            "FILE.update-state remembers each source's ETag and Last-Modified and the digest of the database\n"
            "written; the next run asks each server whether its file changed and writes nothing when none did.\n"
            "One update per database runs at a time (FILE.update-lock); each removes what killed runs left.\n"
            "A registry's file must hold the records its version and summary lines count, and a database\n"
            "that would lose more than 10% of the IPv4 or IPv6 addresses of the current one is not written.\n"
            "Exit status: 0 the database was updated or is already current, 2 wrong usage or a failure: one\n"
            "line per failed source on stderr, and the database is left as it was.\n",
        false);
    // Shared because the options write into this object long after this function has returned. The
    // returned function holds a reference to it and so keeps it alive until the command has run.
    auto parsed = std::make_shared<TUpdateArguments>();
    command.add_option("-o,--output", parsed->Request.Database,
                       "the database to keep current (default: country.ip4 beside ornavo-cli);\n"
                       "replaced only once the new file reads back whole")
        ->type_name("FILE")
        ->check(UsageCheck([](const std::string& value) -> std::string {
            return value.empty() ? "-o needs a file name" : "";
        }));
    // Each use takes exactly one value, so a word after it is not swallowed as another source.
    // TakeAll gathers the repeated uses in the order given, which becomes the build order.
    command.add_option("--source", parsed->Request.Sources,
                       "a file to fetch instead of the registries' five; repeat for each, in build\n"
                       "order. An http://, https:// or file:// address or a local path; its digest\n"
                       "is read from URL.md5")
        ->type_name("URL")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(UsageCheck([](const std::string& value) -> std::string {
            return value.empty() ? "--source needs an address or a path" : "";
        }));
    AddTagOption(command, parsed->Tag, "as for build: IPBB (default) or IPDB");
    AddMethodOption(command, parsed->Method, "as for build (default 0: a plain body, the fastest to load)");
    // Disabling the override refuses a value attached to the flag, such as --force=false. The
    // other flags do the same.
    command.add_flag("--force", parsed->Request.Force, "fetch every file in full and build, even when none changed")
        ->disable_flag_override();
    command.add_flag("--quiet", parsed->Quiet, "no progress lines on a terminal and no summary of changes, only\n"
                                               "the summary of the build")
        ->disable_flag_override();
    // No variable is bound to this option: the check both validates the text and stores the
    // number. An empty answer accepts the value, any other text is the error shown.
    command.add_option("--top", "the countries whose addresses changed most that the summary of changes\n"
                                "names (default 10)")
        ->type_name("N")
        ->check(UsageCheck([parsed](const std::string& value) -> std::string {
            // The length is limited to the seven digits of 1000000, the largest value accepted.
            // Zero is allowed here, unlike for the time and size limits.
            const auto top = value.size() <= 7 ? ParseDecimal(value, 1000000) : std::nullopt;
            if (!top)
                return "--top needs a number, not " + value;
            parsed->Top = static_cast<size_t>(*top);
            return "";
        }));
    command.add_flag("--allow-partial", parsed->Request.AllowPartial,
                     "when some sources fail, build from the others; the summary names the\n"
                     "registries missing")
        ->disable_flag_override();
    command.add_flag("--allow-shrink", parsed->AllowShrink,
                     "write the new database even when it holds less than 90% of the IPv4 or\n"
                     "IPv6 addresses of the current one")
        ->disable_flag_override();
    command.add_flag("--wait", parsed->Request.Wait,
                     "when another update of the same database runs, wait for it instead of failing")
        ->disable_flag_override();
    command.add_option("--max-time", "the most one download may take (default 900)")
        ->type_name("SECONDS")
        ->check(UsageCheck([parsed](const std::string& text) -> std::string {
            // 604800 seconds are seven days. Zero is refused, so it cannot be used to mean no
            // limit.
            const auto seconds = text.size() <= 7 ? ParseDecimal(text, 604'800) : std::nullopt;
            if (!seconds || *seconds == 0)
                return "--max-time takes seconds, 1 to 604800, not " + text;
            parsed->MaxSeconds = *seconds;
            return "";
        }));
    command.add_option("--max-size", "the largest file a source may send (default 536870912: 512 MiB)")
        ->type_name("BYTES")
        ->check(UsageCheck([parsed](const std::string& text) -> std::string {
            // The upper bound is 2 to the power 50, or 1125899906842624, written with uint64_t
            // since the shift would overflow a 32-bit int.
            const auto bytes = text.size() <= 19 ? ParseDecimal(text, uint64_t{1} << 50) : std::nullopt;
            if (!bytes || *bytes == 0)
                return "--max-size takes bytes, more than 0, not " + text;
            parsed->MaxBytes = *bytes;
            return "";
        }));
    // Not in the help: milliseconds, so that the tests need not wait for the real limits.
    for (const auto& [name, value] : {std::pair{"--connect-timeout", &parsed->ConnectMs},
                                      std::pair{"--stall-timeout", &parsed->StallMs}}) {
        // The empty group is what hides an option from the help in CLI11. Both options share this
        // code, with value pointing at the field to set. That pointer does not keep the arguments
        // alive, but the function returned below does.
        command.add_option(name, "")->group("")->check(
            UsageCheck([name = std::string(name), value](const std::string& text) -> std::string {
                // The bound is one day in milliseconds, which fits an int, so the cast below
                // cannot overflow.
                const auto ms = text.size() <= 8 ? ParseDecimal(text, 86'400'000) : std::nullopt;
                if (!ms || *ms == 0)
                    return name + " takes milliseconds, more than 0, not " + text;
                *value = static_cast<int>(*ms);
                return "";
            }));
    }
    // RunUpdate gets a copy of the arguments, while global is held by reference and must outlive
    // the returned command.
    return {&command, [parsed, &global](const TStreams& io) { return RunUpdate(*parsed, global, io); }};
}
