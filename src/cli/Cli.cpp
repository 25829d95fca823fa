// The dispatcher of ornavo-cli: the global options, the commands, and wrong usage as one line.

#include "CliHelp.h"
#include "rows/TerminalText.h"
#include "CliOptions.h"
#include "Commands.h"
#include "OrnavoVersion.h"
#include "address/AddressResolver.h"

#include <fmt/format.h>

#include <algorithm>
#include <istream>
#include <ostream>

namespace {

constexpr const char* VersionText = "ornavo-cli " ORNAVO_VERSION_TEXT;

constexpr const char* ExitStatus = "Exit status: 0 success, 1 something asked for was not found, 2 wrong usage or a "
                                   "database that\ncannot be read.\n";

// "--name=" with nothing after the sign is the option with an empty value; CLI11 would take the next
// argument as its value instead.
TArguments SplitEmptyValues(const TArguments& args) {
    TArguments split;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        optionsEnded = optionsEnded || arg == "--";
        if (!optionsEnded && arg.starts_with("--") && arg.size() > 3 && arg.ends_with('=')) {
            split.push_back(arg.substr(0, arg.size() - 1));
            split.emplace_back();
        } else {
            split.push_back(arg);
        }
    }
    return split;
}

const CLI::Option* FindOption(const CLI::App& cli, const CLI::App* command, const std::string& name) {
    if (command != nullptr)
        if (const CLI::Option* option = command->get_option_no_throw(name))
            return option;
    return cli.get_option_no_throw(name);
}

// A value where none belongs or none where one is needed: the first argument that shows it.
std::string MismatchMessage(const CLI::App& cli, const CLI::App* command, const TArguments& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--")
            break;
        if (!arg.starts_with('-'))
            continue;
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const CLI::Option* option = FindOption(cli, command, name);
        if (option == nullptr)
            continue;
        if (option->get_expected_max() == 0 && equals != std::string::npos)
            return name + " takes no value";
        if (option->get_expected_max() > 0 && equals == std::string::npos && i + 1 == args.size())
            return name + " needs a value";
    }
    return {};
}

// An operand too many: "info takes no arguments", "list needs exactly one country, or --all".
std::string ExtraOperandMessage(const CLI::App& command) {
    for (const CLI::Option* operand : command.get_options()) {
        if (!operand->get_positional())
            continue;
        std::string message = fmt::format("{} needs exactly one {}", command.get_name(), CLI::detail::to_lower(operand->get_name()));
        for (const CLI::Option* option : command.get_options())
            if (option->get_excludes().contains(const_cast<CLI::Option*>(operand)))
                message += ", or " + option->get_name();
        return message;
    }
    return command.get_name() + " takes no arguments";
}

// An option given together with the operand that it excludes: "list --all takes no country".
std::string ExcludesMessage(const CLI::App* command) {
    for (const CLI::Option* option : command->get_options()) {
        if (option->get_positional() || option->count() == 0)
            continue;
        for (const CLI::Option* excluded : option->get_excludes()) {
            if (excluded->get_positional() && excluded->count() > 0) {
                return fmt::format("{} {} takes no {}", command->get_name(), option->get_name(),
                                   CLI::detail::to_lower(excluded->get_name()));
            }
        }
    }
    return {};
}

// The one-line reason for a command line that CLI11 refused.
std::string UsageMessage(const CLI::ParseError& error, const CLI::App& cli, const TCommand* parsed,
                         const TArguments& args) {
    const CLI::App* command = parsed != nullptr ? parsed->Declared : nullptr;
    std::string message;
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
        dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        const std::vector<std::string> extras = cli.remaining(true);
        if (extras.empty() && command == nullptr)
            return "no command given";
        if (extras.empty()) {
            for (const auto& [option, reason] : parsed->Missing)
                if (option->count() == 0)
                    return reason;
            return error.what();
        }
        const std::string& first = extras.front();
        if (first.size() > 1 && first.starts_with('-'))
            return "unknown option: " + first;
        return command == nullptr ? "unknown command: " + first : ExtraOperandMessage(*command);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
        message = MismatchMessage(cli, command, args);
    else if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr && command != nullptr)
        message = ExcludesMessage(command);
    return message.empty() ? error.what() : message;
}

// "ornavo-cli: message", the synopsis of the program or the command, and where to read more; status 2.
int UsageError(std::ostream& err, const std::string& message, const CLI::App& app) {
    err << "ornavo-cli: " << TerminalSafe(message) << '\n' << Synopsis(app) << "\n(--help describes the command)\n";
    return 2;
}

using TDeclare = TCommand (*)(CLI::App&, const TGlobalOptions&);

struct TCommandDeclaration {
    const char* Name;
    TDeclare Declare;
};

// Every command in the order of the program's help.
constexpr TCommandDeclaration Declarations[] = {
    {"info", DeclareInfo},     {"locate", DeclareLocate}, {"list", DeclareList}, {"build", DeclareBuild},
    {"update", DeclareUpdate}, {"export", DeclareExport}, {"diff", DeclareDiff}};

// The one command that the arguments name when nothing but --db stands before it and no other argument
// is the name of a command either: then the parse cannot reach another command, and the program's option
// tree need not hold them. Null when that is not sure, or when the arguments name no command.
const TCommandDeclaration* NamedCommand(const TArguments& args) {
    size_t at = 0;
    while (at < args.size() && args[at] == "--db")
        at += 2;
    while (at < args.size() && args[at].starts_with("--db=") && args[at].size() > 5)
        ++at;
    if (at >= args.size())
        return nullptr;
    const TCommandDeclaration* named = nullptr;
    for (const TCommandDeclaration& declaration : Declarations)
        if (args[at] == declaration.Name)
            named = &declaration;
    if (named == nullptr)
        return nullptr;
    for (size_t i = 0; i < args.size(); ++i)
        if (i != at && IsCommandName(args[i]))
            return nullptr;
    return named;
}

} // namespace

namespace {

// What Dispatch gives when it declared only the named command and the answer needs the program's
// whole option tree after all: its help, or a usage error that shows the program's synopsis.
constexpr int NeedsEveryCommand = -1;

// Parses the arguments and runs their command. With only set, only that command is declared, and an
// answer about the program as a whole gives NeedsEveryCommand before anything is written.
int Dispatch(const TArguments& given, const TStreams& io, const TCommandDeclaration* only) {
    std::ostream& out = io.Out;
    std::ostream& err = io.Err;
    TGlobalOptions global;
    CLI::App cli("Tells the country and the registry of IPv4 addresses and host names, and lists the segments "
                 "of a country.",
                 "ornavo-cli");
    cli.formatter(std::make_shared<THelpFormatter>());
    cli.set_help_flag("-h,--help", "this text; COMMAND --help describes a command");
    cli.set_version_flag("--version", VersionText, "version of ornavo-cli");
    cli.add_option("--db", global.Database, "database file (default: country.ip4 beside ornavo-cli)")
        ->type_name("FILE")
        ->check(UsageCheck([](const std::string& path) { return path.empty() ? "--db needs a file name" : ""; }));
    cli.require_subcommand(1);
    cli.footer(ExitStatus);
    std::vector<TCommand> commands;
    if (only != nullptr) {
        commands.push_back(only->Declare(cli, global));
    } else {
        commands.reserve(std::size(Declarations));
        for (const TCommandDeclaration& declaration : Declarations)
            commands.push_back(declaration.Declare(cli, global));
    }

    TArguments args = SplitEmptyValues(given);
    const auto parsedCommand = [&]() -> const TCommand* {
        for (const TCommand& command : commands)
            if (command.Declared->parsed())
                return &command;
        return nullptr;
    };
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them from the back
        cli.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const TCommand* command = parsedCommand();
        if (command == nullptr && only != nullptr)
            return NeedsEveryCommand;
        out << (command != nullptr ? command->Declared->help() : cli.help());
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        const TCommand* command = parsedCommand();
        if (command == nullptr && only != nullptr)
            return NeedsEveryCommand;
        return UsageError(err, UsageMessage(error, cli, command, args), command != nullptr ? *command->Declared : cli);
    } catch (const EUsage& error) {
        const TCommand* command = parsedCommand();
        if (command == nullptr && only != nullptr)
            return NeedsEveryCommand;
        return UsageError(err, error.Message(), command != nullptr ? *command->Declared : cli);
    }
    for (const TCommand& command : commands) {
        if (!command.Declared->parsed())
            continue;
        try {
            return command.Run(io);
        } catch (const EUsage& error) {
            return UsageError(err, error.Message(), *command.Declared);
        }
    }
    if (only != nullptr)
        return NeedsEveryCommand;
    return UsageError(err, "no command given", cli);
}

// Declaring every command's options costs a one-address run more than its answer: only the command that
// the arguments name is declared when that gives the same answer.
int Dispatch(const TArguments& given, const TStreams& io, TDeclaration declaration) {
    if (declaration == TDeclaration::Named)
        if (const std::optional<int> status = RunPlainLocate(given, io))
            return *status;
    const TCommandDeclaration* named = declaration == TDeclaration::Named ? NamedCommand(given) : nullptr;
    if (named != nullptr) {
        const int status = Dispatch(given, io, named);
        if (status != NeedsEveryCommand)
            return status;
    }
    return Dispatch(given, io, nullptr);
}

} // namespace

bool IsCommandName(const std::string& arg) {
    return std::any_of(std::begin(Declarations), std::end(Declarations),
                       [&](const TCommandDeclaration& declaration) { return arg == declaration.Name; });
}

std::string CommandDeclaredAlone(const TArguments& args) {
    const TCommandDeclaration* named = NamedCommand(args);
    return named != nullptr ? named->Name : "";
}

int RunCli(const TArguments& given, std::istream& in, std::ostream& out, std::ostream& err) {
    return RunCli(given, in, out, err,
                  [](const std::string& name, TAddressFamily family) { return ResolveHost(name, family); });
}

int RunCli(const TArguments& given, std::istream& in, std::ostream& out, std::ostream& err,
           const THostLookup& lookup, TDeclaration declaration) {
    // "--version" alone, as a script asks it, is answered before the option tree of every command is
    // built, which takes longer than the answer; with other arguments the parser answers it.
    const bool versionOnly = given.size() == 1 && given.front() == "--version";
    if (versionOnly)
        out << VersionText << '\n';
    const int status = versionOnly ? 0 : Dispatch(given, {in, out, err, lookup}, declaration);
    // Whatever the command wrote (help, version, info, build's summary) must have arrived: an output
    // that cannot be written is a failure, not a success with nothing to show. A command that noticed
    // it already has said so.
    if (out.good())
        out.flush();
    if (!out.good() && status != 2) {
        err << "ornavo-cli: cannot write the output\n";
        return 2;
    }
    return status;
}

CLI::App& AddCommand(CLI::App& cli, const std::string& name, const std::string& description,
                     const std::string& footer, bool readsDatabase) {
    CLI::App& command = *cli.add_subcommand(name, description);
    command.group(readsDatabase ? DatabaseCommands : OtherCommands);
    command.set_help_flag("-h,--help", "this text");
    command.footer(footer);
    command.fallthrough(); // --db after the command's name is the program's
    return command;
}
