// The dispatcher of ornavo-cli: global options, then one command with the arguments that follow it.

#include "CliOptions.h"
#include "Commands.h"

#include <ostream>
#include <string_view>

#ifndef ORNAVO_VERSION
#define ORNAVO_VERSION "unknown"
#endif

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli [--db FILE] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  info                 date of the database, its numbers of segments, countries and registries,\n"
    "                       and the countries with the most addresses\n"
    "  locate [ADDRESS...]  segment, country and registry of IPv4 addresses or host names; without\n"
    "                       arguments one per line from the standard input (text, tsv, csv, json)\n"
    "  list COUNTRY         segments of a country, by domain (UK), code (GB) or name; --cidr, --merge\n"
    "  list --all           every segment with its country and registry\n"
    "  build                write a database file (see ornavo-cli build --help)\n"
    "  update               fetch the registries' files and rebuild the database when they changed\n"
    "                       (see ornavo-cli update --help)\n"
    "\n"
    "Options:\n"
    "  --db FILE            database file (default: country.ip4 beside ornavo-cli)\n"
    "  --help               this text; COMMAND --help describes a command\n"
    "  --version            version of ornavo-cli\n"
    "\n"
    "Exit status: 0 success, 1 something asked for was not found, 2 wrong usage or a database that\n"
    "cannot be read.\n";

using TCommand = int (*)(const TArguments&, std::istream&, std::ostream&, std::ostream&);

TCommand FindCommand(std::string_view name) {
    if (name == "info")
        return RunInfo;
    if (name == "locate")
        return RunLocate;
    if (name == "list")
        return RunList;
    if (name == "build")
        return RunBuild;
    if (name == "update")
        return RunUpdate;
    return nullptr;
}

} // namespace

int RunCli(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // Options before the command; --db is handed on to the command as if given after its name.
    TArguments forwarded;
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << Usage;
            return 0;
        }
        if (arg == "--version") {
            out << "ornavo-cli " ORNAVO_VERSION "\n";
            return 0;
        }
        if (arg == "--db" && i + 1 < args.size()) {
            forwarded.insert(forwarded.end(), {arg, args[++i]});
        } else if (arg.starts_with("--db=")) {
            forwarded.push_back(arg);
        } else {
            return UsageError(err, arg == "--db" ? "--db needs a value" : "unknown option: " + arg, Usage);
        }
    }
    if (i == args.size())
        return UsageError(err, "no command given", Usage);
    const TCommand command = FindCommand(args[i]);
    if (command == nullptr)
        return UsageError(err, "unknown command: " + args[i], Usage);
    forwarded.insert(forwarded.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return command(forwarded, in, out, err);
}
