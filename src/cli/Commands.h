#pragma once
// The commands of ornavo-cli. Each declares its options and operands on its own CLI11 subcommand and
// gives the body that runs it once the command line is parsed. A body gives the process exit status:
// 0 success, 1 a lookup that found nothing (an address in no segment, an input that is no address, an
// unknown country), 2 wrong usage, a database that cannot be loaded or another error (see each
// command's --help); it raises EUsage for wrong usage that only the whole command line shows.

#include "address/HostLookup.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}
struct TGlobalOptions;

using TArguments = std::vector<std::string>;

// The streams a command reads and writes.
struct TStreams {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    const THostLookup& Lookup; // how locate resolves a host name
};

// A declared command: its CLI11 subcommand, and the body that runs it with the values parsed into the
// options the body holds.
struct TCommand {
    CLI::App* Declared;
    std::function<int(const TStreams&)> Run;
    // The reason to give when a required option or operand is missing, for each of them.
    std::vector<std::pair<const CLI::Option*, std::string>> Missing = {};
};

// Each adds its command to cli; the body reads the global options from global, which must outlive it.
TCommand DeclareInfo(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareLocate(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareList(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareBuild(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareUpdate(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareExport(CLI::App& cli, const TGlobalOptions& global);
TCommand DeclareDiff(CLI::App& cli, const TGlobalOptions& global);

// Parses the command line and runs its command; main() only forwards argv and the standard streams.
int RunCli(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
// Which commands' options the parser is given: only what the arguments name where that answers alike
// (what the program does: none for the plainest locate, else the named command alone), or every
// command, for the tests that compare the two.
enum class TDeclaration { Named, Every };
// The plainest locate, as a script runs it once per address: [--db FILE] locate [--no-resolve]
// ADDRESS..., with no other option and no operand that could be taken for one or for a command. Its
// answer without declaring any option at all, or none when the arguments have another form; the
// status and output are those of the parsed command line.
std::optional<int> RunPlainLocate(const TArguments& args, const TStreams& io);
// The command that TDeclaration::Named declares alone for these arguments; empty when it declares every
// command (no command named, an option before it, the name of another command among the arguments).
std::string CommandDeclaredAlone(const TArguments& args);
// Whether arg is the name of one of the program's commands.
bool IsCommandName(const std::string& arg);

// The same with the lookup of host names given, for tests that must not depend on a name server.
int RunCli(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err,
           const THostLookup& lookup, TDeclaration declaration = TDeclaration::Named);
