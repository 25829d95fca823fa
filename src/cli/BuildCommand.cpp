// ornavo-cli build: writes a database file from the registries' delegation statistics and tor geoip tables.

#include "CliOptions.h"
#include "Commands.h"
#include "database/AddressText.h"
#include "builder/DatabaseBuilder.h"
#include "builder/DatabaseWriter.h"
#include "builder/TextFields.h"

#include <chrono>
#include <ostream>

namespace {

struct TBuildArguments {
    TBuildOptions Options;
    TBodyMethod Method = TBodyMethod::BZip2;
    std::string Output;
    TArguments Inputs;
};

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

int RunBuild(const TBuildArguments& parsed, const TGlobalOptions& global, const TStreams& io) {
    if (!global.Database.empty())
        throw EUsage("--db does not apply to build: name the file to write with -o FILE");
    try {
        TProgressPrinter progress(io.Err);
        TDatabaseBuilder builder(parsed.Options);
        for (const std::string& input : parsed.Inputs) {
            const TInputSummary summary =
                builder.AddInput(input, [&progress](const TInputProgress& p) { progress.Reading(p); });
            io.Out << "Read " << input << ": " << InputFormatName(summary.Format) << ", " << summary.Lines
                   << " lines\n";
        }
        progress.Step("resolving overlaps");
        const TBuildResult built = builder.Build();
        progress.Step("writing and reading back");
        const uint64_t bytes = WriteDatabase(parsed.Output, built.Image, parsed.Options.Tag, parsed.Method);
        PrintSummary(io.Out, parsed, built.Report, bytes);
    } catch (const std::exception& e) {
        io.Err << "ornavo-cli: " << e.what() << '\n';
        return 2;
    }
    return 0;
}

} // namespace

TCommand DeclareBuild(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(
        cli, "build",
        "Writes a database file from the inputs, each either the registries' delegation statistics\n"
        "(delegated-*-latest, standard or extended) or a tor geoip table (/usr/share/tor/geoip); the\n"
        "format of each input is told by its content.",
        "Only IPv4 records with the status allocated or assigned become segments. Where records overlap,\n"
        "the record read later wins: inputs in the order given, lines in file order.\n"
        "Exit status: 0 written, 2 wrong usage, an unreadable input or a file that could not be written.\n",
        false);
    auto parsed = std::make_shared<TBuildArguments>();
    // A value is checked and then stored by its transform, so the option's variable holds the typed value.
    command.add_option("--tag", "IPBB: binary body (default), carries AFRINIC and every country its segments\n"
                                "need; IPDB: delegation text body, only the registries IANA, ARIN, RIPE NCC,\n"
                                "APNIC and LACNIC and the built-in country codes; other records are left out\n"
                                "and counted")
        ->type_name("IPDB|IPBB")
        ->check(UsageCheck([parsed](const std::string& value) -> std::string {
            if (value == "IPDB")
                parsed->Options.Tag = TDatabaseTag::Text;
            else if (value == "IPBB")
                parsed->Options.Tag = TDatabaseTag::Binary;
            else
                return "--tag is IPDB or IPBB, not " + value;
            return "";
        }));
    command.add_option("--method", "body stored plain, zlib- or bzip2-compressed (default 2)")
        ->type_name("0|1|2")
        ->check(UsageCheck([parsed](const std::string& value) -> std::string {
            if (value.size() != 1 || value[0] < '0' || value[0] > '2')
                return "--method is 0, 1 or 2, not " + value;
            parsed->Method = static_cast<TBodyMethod>(value[0] - '0');
            return "";
        }));
    command.add_option("--date", "date of the database (default: the newest date that the inputs state)")
        ->type_name("YYYYMMDD")
        ->check(UsageCheck([parsed](const std::string& value) -> std::string {
            const auto date = value.size() == 8 ? ParseDecimal(value, 99999999) : std::nullopt;
            if (!date || !IsValidDate(static_cast<uint32_t>(*date)))
                return "--date needs a real date as YYYYMMDD, not " + value;
            parsed->Options.Date = static_cast<uint32_t>(*date);
            return "";
        }));
    command.add_flag("--merge", parsed->Options.Merge, "join segments that touch and share country and registry")
        ->disable_flag_override();
    CLI::Option* output = command.add_option("-o,--output", parsed->Output, "the database file to write; replaced only once the new file\n"
                                                      "reads back")
        ->type_name("FILE")
        ->required()
        ->check(UsageCheck([](const std::string& value) -> std::string {
            return value.empty() ? "-o needs a file name" : "";
        }));
    CLI::Option* inputs =
        command.add_option("INPUT", parsed->Inputs, "delegation statistics or tor geoip tables")->required()->type_name("");
    return {&command,
            [parsed, &global](const TStreams& io) { return RunBuild(*parsed, global, io); },
            {{output, "build needs the file to write: -o FILE"}, {inputs, "build needs at least one input file"}}};
}
