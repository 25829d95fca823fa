// ornavo-cli export: the segments of countries or registries as firewall sets, plain prefixes,
// xt_geoip files or one MaxMind DB file.

#include "CliOptions.h"
#include "Commands.h"
#include "rows/TerminalText.h"
#include "streams/ReplacementFile.h"
#include "export/FirewallWriters.h"
#include "export/MmdbWriter.h"
#include "export/XtGeoipWriter.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sys/stat.h>

namespace {

enum class TExportFormat { Nftables, Ipset, XtGeoip, Mmdb, Cidr };

struct TExportArguments {
    TExportQuery Query;
    std::string Format;
    std::string Name;
    std::vector<std::string> Table;
    std::string Output;
    bool OnlyIPv4 = false;
    bool OnlyIPv6 = false;
};

// Names match exactly, in lower case. RunExport calls this first, so an unknown format is reported
// before any other usage error.
TExportFormat ParseFormat(const std::string& text) {
    if (text == "nftables")
        return TExportFormat::Nftables;
    if (text == "ipset")
        return TExportFormat::Ipset;
    if (text == "xt_geoip")
        return TExportFormat::XtGeoip;
    if (text == "mmdb")
        return TExportFormat::Mmdb;
    if (text == "cidr")
        return TExportFormat::Cidr;
    throw EUsage("--format is one of nftables, ipset, xt_geoip, mmdb, cidr, not " + text);
}

// "DE AT --registry ripe --except 10.0.0.0/8 -4", as the user asked it, for the header comments.
std::string AskedText(const TExportArguments& parsed) {
    std::string text;
    // Puts a space between parts but none before the first.
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    // The order is fixed whatever order was typed: countries, registries, exceptions, then the
    // family. The format, the names and the output path are not part of the text.
    if (parsed.Query.All)
        add("--all");
    for (const std::string& country : parsed.Query.Countries)
        add(country);
    for (const std::string& registry : parsed.Query.Registries)
        add("--registry " + registry);
    for (const std::string& prefix : parsed.Query.Except)
        add("--except " + prefix);
    if (parsed.OnlyIPv4)
        add("-4");
    if (parsed.OnlyIPv6)
        add("-6");
    return text;
}

// The order is required: the bytes go to a file beside the target, and Commit puts it in place. If
// Write or Seal throws, Commit is not reached.
void WriteExportFile(const std::string& path, const std::string& bytes) {
    TReplacementFile file(path);
    file.Write(bytes.data(), bytes.size());
    file.Seal();
    file.Commit();
}

// The folder of the xt_geoip files: made when it does not exist (its parent must).
void MakeFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder is accepted as the folder.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw Exception("Cannot write to \"" + path + "\": not a folder");
        return;
    }
    // Reached after any failure of stat, not just a missing folder; mkdir then fails with its own
    // reason, such as a missing parent. The process umask can narrow the mode 0755.
    if (::mkdir(path.c_str(), 0755) != 0)
        throw Exception("Cannot create folder \"" + path + "\". " + std::strerror(errno));
}

// Works in stages that decide the exit status: wrong combinations raise EUsage before the database
// is loaded, a failed load gives 2, an unknown country or registry gives 1, and a failed write
// gives 2. Keep cheap checks ahead of the load, so that wrong usage is reported even when the
// database cannot be read.
int RunExport(const TExportArguments& parsed, const TGlobalOptions& global, const TStreams& io) {
    const TExportFormat format = ParseFormat(parsed.Format);
    const TExportQuery& query = parsed.Query;
    // --except alone chooses nothing, since it takes away from a set that must first be named.
    const bool chosen = query.All || !query.Countries.empty() || !query.Registries.empty();
    if (!chosen)
        throw EUsage("export needs the countries, --registry NAME or --all");
    // Something was chosen by now, so with countries and registries empty --all must be set. The
    // filters are refused because WriteMmdb takes the database and not a selection.
    if (format == TExportFormat::Mmdb &&
        (!query.Countries.empty() || !query.Registries.empty() || !query.Except.empty() || parsed.OnlyIPv4 || parsed.OnlyIPv6))
        throw EUsage("--format mmdb writes the whole database: give --all alone");
    if (format == TExportFormat::XtGeoip && !query.Registries.empty())
        throw EUsage("--format xt_geoip writes one pair of files per country: name countries or --all");
    // Several files are written, so standard output cannot serve as the default here.
    if (format == TExportFormat::XtGeoip && parsed.Output.empty())
        throw EUsage("--format xt_geoip needs the folder to write: -o FOLDER");
    if (!parsed.Table.empty() && format != TExportFormat::Nftables)
        throw EUsage("--table applies to --format nftables only");
    TExportLabel label;
    // The export checks raise their own error type; it is turned into EUsage so that a bad name
    // counts as wrong usage.
    try {
        if (!parsed.Name.empty())
            CheckSetName(parsed.Name);
        // A given --table has exactly two values by its declaration, which is what makes both
        // indexes valid.
        if (!parsed.Table.empty()) {
            CheckTableFamily(parsed.Table[0]);
            CheckSetName(parsed.Table[1]);
            label.TableFamily = parsed.Table[0];
            label.TableName = parsed.Table[1];
        }
    } catch (const EExportRequest& e) {
        throw EUsage(e.Message());
    }

    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(global);
    } catch (const std::exception& e) {
        return LoadError(io.Err, global, e);
    }
    // A copy, because the parsed arguments are const and the families depend on the table too.
    TExportQuery families = query;
    // A table of one family narrows the export like -4 or -6 does. With "--table ip6 geo" IPv4
    // becomes false and IPv6 stays true; any family other than ip and ip6 leaves the choice to the
    // flags.
    families.IPv4 = !parsed.OnlyIPv6 && label.TableFamily != "ip6";
    families.IPv6 = !parsed.OnlyIPv4 && label.TableFamily != "ip";
    TExportSelection selection;
    try {
        selection = ResolveExportQuery(*database, families);
    } catch (const EExportRequest& e) {
        // The start of the message decides the status: a complaint about --except is wrong usage,
        // any other means that a country or registry is unknown. Rewording those messages would
        // change the exit status.
        if (e.Message().starts_with("--except"))
            throw EUsage(e.Message());
        io.Err << "ornavo-cli: " << TerminalSafe(e.Message()) << '\n';
        return 1;
    }
    label.Asked = AskedText(parsed);
    label.Date = IsoDateText(database->Created());
    // The default name is derived from the resolved selection, so it cannot be set earlier with
    // the rest of the label.
    label.SetName = parsed.Name.empty() ? DefaultSetName(*database, selection) : parsed.Name;

    try {
        if (format == TExportFormat::XtGeoip) {
            // The folder must exist before the first file, since each file is first written next
            // to its final place.
            MakeFolder(parsed.Output);
            const std::vector<TXtGeoipFile> files = XtGeoipFiles(*database, selection);
            // Each file is replaced on its own. If the third fails, the first two are already in
            // place and the command gives 2.
            for (const TXtGeoipFile& file : files)
                WriteExportFile(parsed.Output + "/" + file.Name, file.Bytes);
            io.Out << "Wrote " << files.size() << " files to " << parsed.Output << '\n';
            return 0;
        }
        std::string bytes;
        // Filled by WriteMmdb alone and read again just for the report of that format.
        TMmdbFigures figures;
        if (format == TExportFormat::Mmdb) {
            bytes = WriteMmdb(*database, &figures);
        } else {
            const TExportSet set = SelectExportSet(*database, selection);
            if (format == TExportFormat::Nftables)
                WriteNftables(set, label, bytes);
            else if (format == TExportFormat::Ipset)
                WriteIpset(set, label, bytes);
            else
                WriteCidrList(set, label, bytes);
        }
        // The whole output is built in memory before any of it is written, so an error while
        // building leaves standard output empty. No report line follows, as it would mix with the
        // exported data.
        if (parsed.Output.empty()) {
            io.Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return 0;
        }
        WriteExportFile(parsed.Output, bytes);
        // The text formats finish silently when written to a file.
        if (format == TExportFormat::Mmdb)
            io.Out << "Wrote " << parsed.Output << ": " << bytes.size() << " bytes, " << figures.Networks4
                   << " IPv4 and " << figures.Networks6 << " IPv6 networks, " << figures.Records << " records, "
                   << figures.Nodes << " nodes of " << figures.RecordSize << "-bit records\n";
    } catch (const std::exception& e) {
        io.Err << "ornavo-cli: " << TerminalSafe(e.what()) << '\n';
        return 2;
    }
    return 0;
}

} // namespace

TCommand DeclareExport(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(
        cli, "export",
        "Writes the segments of countries or registries, merged to the fewest prefixes, as firewall sets\n"
        "(nftables, ipset), xt_geoip files or plain prefixes; or the whole database as one MaxMind DB file.",
        "The set is the union of the countries and registries asked, less every --except prefix. Every\n"
        "format but xt_geoip and mmdb starts with comment lines naming the database's date and what was\n"
        "asked. -o writes the file beside its place and puts it there once complete.\n"
        "Exit status: 0 written, 1 unknown country or registry, 2 wrong usage, a database that cannot be\n"
        "read or an output that could not be written.\n",
        true);
    // Shared with the closure below, which keeps the fields alive while CLI11 writes into them by
    // reference.
    auto parsed = std::make_shared<TExportArguments>();
    CLI::Option* format = command.add_option("--format", parsed->Format, "nftables, ipset, xt_geoip, mmdb or cidr")
                              ->type_name("FORMAT")
                              ->required();
    // Each --registry takes one value. Without allow_extra_args(false), "--registry RIPE DE" would
    // take DE as a second registry instead of leaving it to COUNTRY; TakeAll gathers the repeated
    // ones.
    command.add_option("--registry", parsed->Query.Registries, "the segments a registry delegated (RIPE or ripencc);\n"
                                                              "repeat for each")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // One value each time, for the same reason: a country may follow the prefix directly.
    command.add_option("--except", parsed->Query.Except, "leave this prefix out (10.0.0.0/8, 2001:db8::/32);\n"
                                                        "repeat for each")
        ->type_name("CIDR")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_option("--name", parsed->Name, "the sets' name, NAME4 and NAME6 (default from the countries:\n"
                                               "de_at)")
        ->type_name("NAME");
    // Takes two values and no more, so in "--table inet geo DE" the last word is still a country.
    command.add_option("--table", parsed->Table, "nftables: the table's family and name (default inet ornavo)")
        ->type_name("FAMILY NAME")
        ->expected(2)
        ->allow_extra_args(false);
    // An empty value is refused because RunExport reads an empty Output as standard output, and
    // "-o" with an unset shell variable would otherwise print there.
    command.add_option("-o,--output", parsed->Output, "the file to write (the folder for xt_geoip); default\n"
                                                      "standard output")
        ->type_name("PATH")
        ->check(UsageCheck([](const std::string& value) -> std::string {
            return value.empty() ? "-o needs a file name" : "";
        }));
    CLI::Option* all = command.add_flag("--all", parsed->Query.All, "every segment of the database")
                           ->disable_flag_override();
    // Not marked as required, because --registry or --all can stand in its place; RunExport checks
    // that one of the three was given.
    CLI::Option* countries = command.add_option("COUNTRY", parsed->Query.Countries,
                                                "a two-letter domain (UK), a two-letter code (GB) or a country\n"
                                                "name, in any case")
                                 ->type_name("");
    // Besides refusing the two together, this makes Synopsis show "(COUNTRY... | --all)".
    all->excludes(countries);
    CLI::Option* four = command.add_flag("-4", parsed->OnlyIPv4, "the IPv4 segments only")->disable_flag_override();
    CLI::Option* six = command.add_flag("-6", parsed->OnlyIPv6, "the IPv6 segments only")->disable_flag_override();
    // Without this, both flags together would switch off both families in RunExport.
    four->excludes(six);
    // The global options are captured by reference, so they must outlive the returned command.
    // --format is the one required option here, hence the single reason.
    return {&command,
            [parsed, &global](const TStreams& io) { return RunExport(*parsed, global, io); },
            {{format, "export needs --format nftables, ipset, xt_geoip, mmdb or cidr"}}};
}
