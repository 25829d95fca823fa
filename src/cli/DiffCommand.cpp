// ornavo-cli diff: what changed between two databases, as prefixes with their old and new country or
// as a tally per country.

#include "CliOptions.h"
#include "Commands.h"
#include "rows/TerminalText.h"
#include "export/DatabaseDiff.h"

#include <ostream>

namespace {

struct TDiffArguments {
    std::vector<std::string> Files;
    std::string Format = "text";
    bool Summary = false;
    bool OnlyIPv4 = false;
    bool OnlyIPv6 = false;
};

// Checks the usage before loading anything, then compares, filters and prints. The status follows
// the filtered difference, so the order of these steps matters.
int RunDiff(const TDiffArguments& parsed, const TGlobalOptions& global, const TStreams& io) {
    // --db is declared on the program, so the parser accepts it before diff too and the refusal
    // has to happen here.
    if (!global.Database.empty())
        throw EUsage("--db does not apply to diff: name both databases");
    // The operand accepts up to two values, so a single file passes the parser and is caught here.
    // Files[0] and Files[1] below rely on this check.
    if (parsed.Files.size() != 2)
        throw EUsage("diff needs exactly two databases: OLD NEW");
    TDiffFormat format = TDiffFormat::Text;
    if (parsed.Format == "tsv")
        format = TDiffFormat::Tsv;
    else if (parsed.Format == "json")
        format = TDiffFormat::Json;
    else if (parsed.Format != "text")
        throw EUsage("--format is one of text, tsv, json, not " + parsed.Format);
    TIPv4Database before, after;
    // OLD is loaded first, so when both files are unreadable the message names OLD.
    for (auto [database, path] : {std::pair{&before, &parsed.Files[0]}, std::pair{&after, &parsed.Files[1]}}) {
        try {
            database->LoadFromFile(*path, TLinkScope::Lookup);
        } catch (const std::exception& e) {
            // LoadError is not used because it names the database of --db, which is empty here.
            io.Err << "ornavo-cli: " << TerminalSafe(*path) << ": cannot read the database: " << TerminalSafe(e.what()) << '\n';
            return 2;
        }
    }
    TDatabaseDiff diff = DiffDatabases(before, after);
    // Dropping a family before the tally and the status means that with -4 two databases differing
    // in IPv6 alone give an empty diff and status 0.
    if (parsed.OnlyIPv4)
        diff.IPv6.clear();
    if (parsed.OnlyIPv6)
        diff.IPv4.clear();
    std::string out;
    if (parsed.Summary)
        WriteDiffSummary(TallyChanges(diff), format, out);
    else
        WriteDiff(diff, format, out);
    io.Out.write(out.data(), static_cast<std::streamsize>(out.size()));
    return diff.Empty() ? 0 : 1;
}

} // namespace

TCommand DeclareDiff(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(
        cli, "diff",
        "Tells what changed between two databases: the address space whose country changed, appeared or\n"
        "vanished, as prefixes with the old and the new country (\"-\" for none), IPv4 then IPv6.",
        "Only the country an address answers with counts; registries and dates do not.\n"
        "Exit status: 0 the databases answer alike, 1 they differ, 2 wrong usage or a database that cannot\n"
        "be read.\n",
        false);
    // CLI11 keeps references to these fields, and the closure returned below holds the shared
    // ownership. The TCommand must therefore be kept until parsing and running are done.
    auto parsed = std::make_shared<TDiffArguments>();
    command.add_option("--format", parsed->Format, "text (default), tsv or json (one object a line)")->type_name("FORMAT");
    // Without the override a flag takes no value, so "--summary=false" is an error.
    command.add_flag("--summary", parsed->Summary, "per country, the addresses gained and lost, largest first")
        ->disable_flag_override();
    CLI::Option* four = command.add_flag("-4", parsed->OnlyIPv4, "the IPv4 changes only")->disable_flag_override();
    CLI::Option* six = command.add_flag("-6", parsed->OnlyIPv6, "the IPv6 changes only")->disable_flag_override();
    // Also keeps RunDiff from clearing both families, which would report any two databases as
    // alike.
    four->excludes(six);
    CLI::Option* files = command.add_option("OLD NEW", parsed->Files, "the database before and after")
                             ->type_name("")
                             ->expected(0, 2)
                             ->required();
    // The second entry is the reason given when no file is named at all; one file alone reaches
    // RunDiff.
    return {&command,
            [parsed, &global](const TStreams& io) { return RunDiff(*parsed, global, io); },
            {{files, "diff needs exactly two databases: OLD NEW"}}};
}
