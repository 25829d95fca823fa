// ornavo-cli build: writes a database file from the registries' delegation statistics and tor geoip tables.

#include "BuildRun.h"
#include "CliOptions.h"
#include "Commands.h"
#include "database/TextFields.h"

#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli build [--tag IPDB|IPBB] [--method 0|1|2] [--date YYYYMMDD] [--merge] -o FILE INPUT...\n"
    "Writes a database file from the inputs, each either the registries' delegation statistics\n"
    "(delegated-*-latest, standard or extended) or a tor geoip table (/usr/share/tor/geoip); the\n"
    "format of each input is told by its content.\n"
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
    "Only IPv4 records with the status allocated or assigned become segments. Where records overlap,\n"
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

    TBuildJob job{parsed.Options, parsed.Method, parsed.Output, {}};
    for (const std::string& input : parsed.Inputs)
        job.Inputs.push_back({input, input});
    try {
        RunBuildJob(job, out, err);
    } catch (const std::exception& e) {
        err << "ornavo-cli: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
