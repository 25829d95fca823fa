/*
 * Runs one build from start to end: the inputs go in order into a single TDatabaseBuilder, whose
 * finished image passes through the job's BeforeWrite hook to the writer. Input order is part of
 * the result, since a later record wins over an earlier one. The builder's report then feeds
 * PrintSummary, which prints the IPv4 figures and hands the same report on for the IPv6 ones.
 * Results go to out and progress to err, so the two can be redirected apart.
 */
#include "BuildRun.h"

#include "rows/TerminalText.h"
#include "builder/BuildIPv6.h"
#include "address/AddressText.h"

#include <chrono>
#include <ostream>

namespace {

std::string CodeList(const std::vector<TCountryCode>& codes) {
    std::string text;
    // The space goes before a code unless the text is still empty, so two codes read "DE FR" with
    // nothing at either end.
    for (const TCountryCode code : codes)
        text += (text.empty() ? "" : " ") + CodeText(code);
    return text;
}

const char* DateSourceText(TDateSource source) {
    // There is no default case, so a compiler can warn when a new source is added. Inputs leaves
    // the switch for the shared return below, which also gives any other value a text.
    switch (source) {
    case TDateSource::Option:
        return "from --date";
    case TDateSource::Today:
        return "today: no input states a date";
    case TDateSource::Inputs:
        break;
    }
    return "the newest date the inputs state";
}

// The IPv6 lines of the summary, only when the inputs held IPv6 records: a build of IPv4 alone reports
// as it always did.
void PrintIPv6Summary(std::ostream& out, const TBuildJob& job, const TBuildReport& whole) {
    // The whole report is passed in because the lists of country codes printed further down are
    // kept there, not in its IPv6 part.
    const TIPv6BuildReport& report = whole.IPv6;
    uint64_t dropped = 0;
    for (const uint64_t count : report.Dropped)
        dropped += count;
    // Both counts are tested, so IPv6 lines also appear when dropped records are all there is to
    // report.
    if (report.Records == 0 && dropped == 0)
        return;
    // IPv6 counts outgrow 64 bits quickly, as one /32 holds 2^96 addresses, so they are printed
    // through IPv6CountText.
    out << "IPv6 segments: " << report.Segments << " prefixes covering " << IPv6CountText(report.Addresses)
        << " addresses, from " << report.Records << " records; " << report.Countries << " countries, "
        << report.Registries << " registries\n";
    if (report.OverlapAddresses == 0) {
        out << "IPv6 overlaps: none\n";
    } else {
        out << "IPv6 overlaps: " << IPv6CountText(report.OverlapAddresses) << " addresses claimed by more than one "
            << "record, " << IPv6CountText(report.ChangedAddresses) << " of them by another country or registry; "
            << "the later record won: " << report.TrimmedRecords << " records trimmed (" << report.SplitRecords
            << " split in pieces), " << report.Dropped[static_cast<size_t>(TDropReason::Overlapped)] << " removed\n";
    }
    if (job.Options.Merge)
        out << "IPv6 merged: " << report.MergedSegments << " prefixes saved by joining touching segments\n";
    if (dropped == 0) {
        out << "IPv6 dropped: none\n";
        return;
    }
    out << "IPv6 dropped: " << dropped << " records\n";
    // The index is the numeric value of the reason, and Dropped and DroppedAddresses are read with
    // the same one. Overlapped records are part of this list and of the total too, besides their
    // mention in the overlap line.
    for (size_t i = 0; i < report.Dropped.size(); ++i) {
        if (report.Dropped[i] == 0)
            continue;
        const auto reason = static_cast<TDropReason>(i);
        out << "  " << report.Dropped[i] << " records (" << IPv6CountText(report.DroppedAddresses[i])
            << " addresses): " << DropReasonText(reason);
        if (reason == TDropReason::UnknownCountry)
            out << ": " << CodeList(whole.UnknownCodes);
        if (reason == TDropReason::TextCountry)
            out << ": " << CodeList(whole.TextCodes);
        // These two reasons depend on the chosen tag, so the line names the tag that would keep
        // the records.
        if (reason == TDropReason::TextCountry || reason == TDropReason::TextRegistry)
            out << " (--tag IPBB keeps them)";
        out << '\n';
    }
}

void PrintSummary(std::ostream& out, const TBuildJob& job, const TBuildReport& report, uint64_t bytes) {
    out << "Wrote " << TerminalSafe(job.Output) << ": " << TagText(job.Options.Tag) << ", " << MethodText(job.Method)
        << ", " << bytes << " bytes, dated " << report.Date << " (" << DateSourceText(report.DateSource) << ")\n";
    out << "Segments: " << report.Segments << " covering " << report.Addresses << " addresses, from "
        << report.Records << " records\n";
    out << "Countries: " << report.Countries;
    if (!report.AddedCountries.empty())
        out << " (" << report.AddedCountries.size() << " added to the file: " << CodeList(report.AddedCountries) << ')';
    out << "\nRegistries: " << report.Registries;
    if (!report.AddedRegistries.empty()) {
        out << " (added to the file:";
        for (const TNicCode code : report.AddedRegistries)
            out << ' ' << RegistryName(code) << " as " << code;
        out << ')';
    }
    out << '\n';
    if (report.OverlapAddresses == 0) {
        out << "Overlaps: none\n";
    } else {
        out << "Overlaps: " << report.OverlapAddresses << " addresses claimed by more than one record, "
            << report.ChangedAddresses << " of them by another country or registry; the later record won: "
            << report.TrimmedRecords << " records trimmed (" << report.SplitRecords << " split in pieces), "
            << report.Dropped[static_cast<size_t>(TDropReason::Overlapped)] << " removed\n";
    }
    if (job.Options.Merge)
        out << "Merged: " << report.MergedSegments << " touching segments joined to their neighbours\n";
    // This has to stand before the IPv4 drop count, which returns early when nothing was dropped
    // and would otherwise skip the IPv6 lines.
    PrintIPv6Summary(out, job, report);
    uint64_t dropped = 0;
    // Counts IPv4 drops alone; those of IPv6 have an array of their own and were reported just
    // above.
    for (const uint64_t count : report.Dropped)
        dropped += count;
    if (dropped == 0) {
        out << "Dropped: none\n";
        return;
    }
    out << "Dropped: " << dropped << " records\n";
    for (size_t i = 0; i < report.Dropped.size(); ++i) {
        if (report.Dropped[i] == 0)
            continue;
        const auto reason = static_cast<TDropReason>(i);
        out << "  " << report.Dropped[i] << " records (" << report.DroppedAddresses[i]
            << " addresses): " << DropReasonText(reason);
        if (reason == TDropReason::UnknownCountry)
            out << ": " << CodeList(report.UnknownCodes);
        if (reason == TDropReason::TextCountry)
            out << ": " << CodeList(report.TextCodes) << " (--tag IPBB keeps them)";
        if (reason == TDropReason::TextRegistry)
            out << " (--tag IPBB keeps them)";
        out << '\n';
    }
}

// Progress on stderr, at most once a second and only once a build has run for a second.
class TProgressPrinter {
public:
    // FLast is set from FStart, which works because members are initialised in the order of their
    // declaration: FStart must stay declared first.
    TProgressPrinter(std::ostream& err, bool enabled) : FErr(err), FEnabled(enabled), FStart(Clock::now()), FLast(FStart) {}

    void Reading(const std::string& name, const TInputProgress& progress) {
        const auto now = Clock::now();
        // Calls at 0.4, 1.2, 1.9 and 2.3 seconds print at 1.2 and 2.3: the first is too early, the
        // third too close to the second.
        if (!FEnabled || now - FStart < std::chrono::seconds(1) || now - FLast < std::chrono::seconds(1))
            return;
        FLast = now;
        FErr << "ornavo-cli: reading " << TerminalSafe(name) << ": ";
        if (progress.TotalBytes == 0) // a pipe: its size is unknown
            FErr << progress.BytesRead << " bytes\n" << std::flush;
        else
            FErr << progress.BytesRead * 100 / progress.TotalBytes << "%\n" << std::flush;
    }
    // Steps are not held to one a second and leave FLast alone. The flush shows the line before
    // the long work it announces begins.
    void Step(const char* what) {
        if (FEnabled && Clock::now() - FStart >= std::chrono::seconds(1))
            FErr << "ornavo-cli: " << what << '\n' << std::flush;
    }

private:
    using Clock = std::chrono::steady_clock;
    // The stream is borrowed and must outlive the printer.
    std::ostream& FErr;
    bool FEnabled;
    Clock::time_point FStart, FLast;
};

} // namespace

TBuildOutcome RunBuildJob(const TBuildJob& job, std::ostream& out, std::ostream& err) {
    TProgressPrinter progress(err, job.Progress);
    TDatabaseBuilder builder(job.Options);
    for (const TBuildInput& input : job.Inputs) {
        TInputSummary summary;
        try {
            // The callback refers to this turn's input and to the printer, so it is valid only
            // while they exist.
            summary = builder.AddInput(
                input.Path, [&progress, &input](const TInputProgress& p) { progress.Reading(input.Name, p); });
        } catch (const EBuildInputError& e) {
            // "PATH:LINE: ..." names the file read; the reader knows the input by its name
            if (input.Name == input.Path || !e.Message().starts_with(input.Path + ":"))
                throw;
            // The test above ensures that the message starts with the path, so cutting off that
            // many characters leaves the rest intact. With path /tmp/a and name tor, "/tmp/a:12:
            // bad" becomes "tor:12: bad".
            throw EBuildInputError(input.Name + e.Message().substr(input.Path.size()));
        }
        // For a MaxMind DB file the Lines field is reported as a number of networks.
        out << "Read " << TerminalSafe(input.Name) << ": " << InputFormatName(summary.Format) << ", " << summary.Lines
            << (summary.Format == TInputFormat::MaxMindDB ? " networks\n" : " lines\n");
    }
    progress.Step("resolving overlaps");
    const TBuildResult built = builder.Build();
    // An empty std::function throws when called, hence the test. If the hook raises, the exception
    // leaves before WriteDatabase is reached, so an existing output stays as it was.
    if (job.BeforeWrite)
        job.BeforeWrite(built.Image);
    progress.Step("writing and reading back");
    TBuildOutcome outcome;
    // Md5 stays empty unless the job asks for a digest, since the writer then gets a null pointer
    // in its place.
    outcome.Bytes = WriteDatabase(job.Output, built.Image, job.Options.Tag, job.Method, job.Digest ? &outcome.Md5 : nullptr,
                                  job.FollowLinks);
    // Printed after the write has returned, so "Wrote" never appears for a write that raised,
    // although the "Read" lines are already out by then.
    PrintSummary(out, job, built.Report, outcome.Bytes);
    return outcome;
}
