// ornavo-cli build: writes a database file from the registries' delegation statistics and tor geoip tables.

#include "CliOptions.h"
#include "Commands.h"
#include "database/AddressText.h"
#include "database/DatabaseBuilder.h"
#include "database/DatabaseWriter.h"
#include "database/TextFields.h"

#include <chrono>
#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli build [--tag IPDB|IPBB] [--method 0|1|2] [--date YYYYMMDD] [--merge] -o FILE INPUT...\n"
    "Writes a database file from the inputs, each either the registries' delegation statistics\n"
    "(delegated-*-latest, standard or extended) or a tor geoip table (/usr/share/tor/geoip or\n"
    "/usr/share/tor/geoip6); the format of each input is told by its content.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  the database file to write; replaced only once the new file reads back\n"
    "  --tag IPBB         binary body (default): carries AFRINIC and every country its segments need\n"
    "  --tag IPDB         delegation text body: only the registries IANA, ARIN, RIPE NCC, APNIC and\n"
    "                     LACNIC and the built-in country codes; other records are left out and counted\n"
    "  --method 0|1|2     body stored plain, zlib- or bzip2-compressed (default 2)\n"
    "  --date YYYYMMDD    date of the database (default: the newest date that the inputs state)\n"
    "  --merge            join segments that touch and share country and registry\n"
    "\n"
    "Only IPv4 and IPv6 records with the status allocated or assigned become segments; IPv6 segments\n"
    "are prefixes (a tor range becomes the fewest prefixes that cover it). Where records overlap,\n"
    "the record read later wins: inputs in the order given, lines in file order.\n"
    "Exit status: 0 written, 2 wrong usage, an unreadable input or a file that could not be written.\n";

struct TBuildArguments {
    TBuildOptions Options;
    TBodyMethod Method = TBodyMethod::BZip2;
    std::string Output;
    TArguments Inputs;
    bool Help = false;
};

TBuildArguments ParseBuildArguments(const TArguments& args) {
    const TCliOptions options =
        ParseOptions(args, {"-o=", "--output=", "--tag=", "--method=", "--date=", "--merge", "--help", "--db="});
    if (options.Values.contains("--db"))
        throw EUsage("--db does not apply to build: name the file to write with -o FILE");
    TBuildArguments parsed;
    parsed.Help = options.Help;
    parsed.Options.Merge = options.Has("--merge");
    parsed.Inputs = options.Operands;
    for (const auto& [name, value] : options.Values) {
        if (name == "-o" || name == "--output") {
            if (value.empty())
                throw EUsage(name + " needs a file name");
            parsed.Output = value;
        } else if (name == "--tag") {
            if (value == "IPDB")
                parsed.Options.Tag = TDatabaseTag::Text;
            else if (value == "IPBB")
                parsed.Options.Tag = TDatabaseTag::Binary;
            else
                throw EUsage("--tag is IPDB or IPBB, not " + value);
        } else if (name == "--method") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '2')
                throw EUsage("--method is 0, 1 or 2, not " + value);
            parsed.Method = static_cast<TBodyMethod>(value[0] - '0');
        } else if (name == "--date") {
            const auto date = value.size() == 8 ? ParseDecimal(value, 99999999) : std::nullopt;
            if (!date || !IsValidDate(static_cast<uint32_t>(*date)))
                throw EUsage("--date needs a real date as YYYYMMDD, not " + value);
            parsed.Options.Date = static_cast<uint32_t>(*date);
        }
    }
    return parsed;
}

std::string CodeList(const std::vector<TCountryCode>& codes) {
    std::string text;
    for (const TCountryCode code : codes)
        text += (text.empty() ? "" : " ") + CodeText(code);
    return text;
}

const char* DateSourceText(TDateSource source) {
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
void PrintIPv6Summary(std::ostream& out, const TBuildArguments& parsed, const TBuildReport& whole) {
    const TIPv6BuildReport& report = whole.IPv6;
    uint64_t dropped = 0;
    for (const uint64_t count : report.Dropped)
        dropped += count;
    if (report.Records == 0 && dropped == 0)
        return;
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
    if (parsed.Options.Merge)
        out << "IPv6 merged: " << report.MergedSegments << " prefixes saved by joining touching segments\n";
    if (dropped == 0) {
        out << "IPv6 dropped: none\n";
        return;
    }
    out << "IPv6 dropped: " << dropped << " records\n";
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
        if (reason == TDropReason::TextCountry || reason == TDropReason::TextRegistry)
            out << " (--tag IPBB keeps them)";
        out << '\n';
    }
}

void PrintSummary(std::ostream& out, const TBuildArguments& parsed, const TBuildReport& report, uint64_t bytes) {
    out << "Wrote " << parsed.Output << ": " << TagText(parsed.Options.Tag) << ", " << MethodText(parsed.Method)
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
    if (parsed.Options.Merge)
        out << "Merged: " << report.MergedSegments << " touching segments joined to their neighbours\n";
    PrintIPv6Summary(out, parsed, report);
    uint64_t dropped = 0;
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
    explicit TProgressPrinter(std::ostream& err) : FErr(err), FStart(Clock::now()), FLast(FStart) {}

    void Reading(const TInputProgress& progress) {
        const auto now = Clock::now();
        if (now - FStart < std::chrono::seconds(1) || now - FLast < std::chrono::seconds(1))
            return;
        FLast = now;
        const uint64_t percent = progress.TotalBytes == 0 ? 100 : progress.BytesRead * 100 / progress.TotalBytes;
        FErr << "ornavo-cli: reading " << progress.Path << ": " << percent << "%\n" << std::flush;
    }
    void Step(const char* what) {
        if (Clock::now() - FStart >= std::chrono::seconds(1))
            FErr << "ornavo-cli: " << what << '\n' << std::flush;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& FErr;
    Clock::time_point FStart, FLast;
};

} // namespace

int RunBuild(const TArguments& args, std::istream&, std::ostream& out, std::ostream& err) {
    TBuildArguments parsed;
    try {
        parsed = ParseBuildArguments(args);
    } catch (const EUsage& e) {
        return UsageError(err, e.Message(), Usage);
    }
    if (parsed.Help) {
        out << Usage;
        return 0;
    }
    if (parsed.Output.empty())
        return UsageError(err, "build needs the file to write: -o FILE", Usage);
    if (parsed.Inputs.empty())
        return UsageError(err, "build needs at least one input file", Usage);

    try {
        TProgressPrinter progress(err);
        TDatabaseBuilder builder(parsed.Options);
        for (const std::string& input : parsed.Inputs) {
            const TInputSummary summary =
                builder.AddInput(input, [&progress](const TInputProgress& p) { progress.Reading(p); });
            out << "Read " << input << ": " << InputFormatName(summary.Format) << ", " << summary.Lines << " lines\n";
        }
        progress.Step("resolving overlaps");
        TBuildReport report;
        const TDatabaseImage image = builder.Build(report);
        progress.Step("writing and reading back");
        const uint64_t bytes = WriteDatabase(parsed.Output, image, parsed.Options.Tag, parsed.Method);
        PrintSummary(out, parsed, report, bytes);
    } catch (const std::exception& e) {
        err << "ornavo-cli: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
