// ornavo-cli build: writes a database file from the registries' delegation statistics and tor geoip tables.

#include "BuildRun.h"
#include "CliOptions.h"
#include "Commands.h"
#include "RootTarget.h"
#include "rows/TerminalText.h"
#include "builder/TextFields.h"

#include <ostream>

namespace {

// What the command line fills in and RunBuild later reads.
struct TBuildArguments {
    TBuildOptions Options;
    TBodyMethod Method = TBodyMethod::BZip2;
    std::string Output;
    TArguments Inputs;
};

// Wrong usage is thrown outside the try, so it reaches Dispatch, which adds the command's
// synopsis. Failures of the build itself are caught here and reported as one line without it. Both
// end in status 2.
int RunBuild(const TBuildArguments& parsed, const TGlobalOptions& global, const TStreams& io) {
    // The parser accepts --db with any command, so build has to refuse it itself.
    if (!global.Database.empty())
        throw EUsage("--db does not apply to build: name the file to write with -o FILE");
    TBuildJob job;
    job.Options = parsed.Options;
    job.Method = parsed.Method;
    job.Output = parsed.Output;
    // Path and name are the same here, so RunBuildJob passes on an input's error message
    // unchanged.
    for (const std::string& input : parsed.Inputs)
        job.Inputs.push_back({input, input});
    try {
        // The target is checked before any input is read. A guarded one is written at the path the
        // check gave back, with links refused there.
        const TRootTarget target = CheckRootTarget(parsed.Output);
        if (target.Guarded) {
            job.Output = target.Path;
            job.FollowLinks = false;
        }
        RunBuildJob(job, io.Out, io.Err);
    } catch (const std::exception& e) {
        io.Err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        return 2;
    }
    return 0;
}

} // namespace

TCommand DeclareBuild(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(
        cli, "build",
        "Writes a database file from the inputs, each either the registries' delegation statistics\n"
        "(delegated-*-latest, standard or extended), a tor geoip table (/usr/share/tor/geoip or\n"
        "/usr/share/tor/geoip6) or a country MaxMind DB file; the format of each input is told by its\n"
        "content.",
        "Only IPv4 and IPv6 records with the status allocated or assigned become segments; IPv6 segments\n"
        "are prefixes (a tor range becomes the fewest prefixes that cover it). Where records overlap,\n"
        "the record read later wins: inputs in the order given, lines in file order.\n"
        "Exit status: 0 written, 2 wrong usage, an unreadable input or a file that could not be written.\n",
        false);
    // Shared ownership keeps the arguments alive after this function returns: the options store
    // into them during the parse and the run callback reads them later.
    auto parsed = std::make_shared<TBuildArguments>();
    AddTagOption(command, parsed->Options.Tag,
                 "IPBB: binary body (default), carries AFRINIC and every country its segments\n"
                 "need; IPDB: delegation text body, only the registries IANA, ARIN, RIPE NCC,\n"
                 "APNIC and LACNIC and the built-in country codes; other records are left out\n"
                 "and counted");
    AddMethodOption(command, parsed->Method, "body stored plain, zlib- or bzip2-compressed (default 2)");
    command.add_option("--date", "date of the database (default: the newest date that the inputs state)")
        ->type_name("YYYYMMDD")
        ->check(UsageCheck([parsed](const std::string& value) -> std::string {
            // The length is tested apart because ParseDecimal accepts shorter numbers: 2024105
            // would pass as digits. "2024-1-5" has eight characters but fails at the first dash.
            const auto date = value.size() == 8 ? ParseDecimal(value, 99999999) : std::nullopt;
            if (!date || !IsValidDate(static_cast<uint32_t>(*date)))
                return "--date needs a real date as YYYYMMDD, not " + value;
            // The option is bound to no variable, so the check itself stores the date. An empty
            // answer means the value is accepted.
            parsed->Options.Date = static_cast<uint32_t>(*date);
            return "";
        }));
    // Without the override, --merge=false is refused instead of quietly switching the flag off.
    command.add_flag("--merge", parsed->Options.Merge, "join segments that touch and share country and registry")
        ->disable_flag_override();
    CLI::Option* output = command.add_option("-o,--output", parsed->Output, "the database file to write; replaced only once the new file\n"
                                                      "reads back")
        ->type_name("FILE")
        ->required()
        ->check(UsageCheck([](const std::string& value) -> std::string {
            // "--output=" arrives here as an empty value, because SplitEmptyValues parts it from
            // the option's name.
            return value.empty() ? "-o needs a file name" : "";
        }));
    CLI::Option* inputs =
        command.add_option("INPUT", parsed->Inputs, "delegation statistics, tor geoip tables or MaxMind DB files")->required()->type_name("");
    // UsageMessage gives the reason of the first option in this list that was not used, so with
    // both missing the user is told about -o. The global options are held by reference and must
    // outlive the command.
    return {&command,
            [parsed, &global](const TStreams& io) { return RunBuild(*parsed, global, io); },
            {{output, "build needs the file to write: -o FILE"}, {inputs, "build needs at least one input file"}}};
}
