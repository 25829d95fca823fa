#pragma once
// What the commands of ornavo-cli share: option parsing, usage errors and opening the database.

#include "Commands.h"
#include "database/IPv4Database.h"
#include "streams/Exception.h"

#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>

// Wrong usage: the command prints the message and its usage text and exits 2.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// The options a command was given, and its other arguments in order.
struct TCliOptions {
    std::string Database; // --db FILE; empty for the default beside the executable
    std::string Format;   // --format NAME; empty when not given
    bool Help = false;    // --help or -h
    TArguments Operands;
};

// Accepts "--name VALUE", "--name=VALUE" and the flags among allowed ("--db", "--format", "--help");
// "--" ends the options and a lone "-" is an operand. Anything else starting with "-" raises EUsage.
TCliOptions ParseOptions(const TArguments& args, const std::set<std::string_view>& allowed);

// country.ip4 in the folder of the running executable.
std::string DefaultDatabasePath();
// Loads the database of the options (or the default); the loader's errors propagate unchanged.
std::unique_ptr<TIPv4Database> OpenDatabase(const TCliOptions& options);

// Prints "ornavo-cli: message" and the usage text on err; gives the usage exit status 2.
int UsageError(std::ostream& err, const std::string& message, std::string_view usage);
// Prints the message of a failed load on a line of its own; gives exit status 1.
int LoadError(std::ostream& err, const std::exception& error);

// Upper-cases ASCII letters only; single-byte texts keep their other bytes.
std::string AsciiUpper(std::string_view text);
