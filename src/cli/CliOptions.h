#pragma once
// What the commands of ornavo-cli share: option parsing, usage errors and opening the database.

#include "Commands.h"
#include "database/IPv4Database.h"
#include "streams/Exception.h"

#include <iosfwd>
#include <map>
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
    std::map<std::string, std::string, std::less<>> Values; // options with a value, such as "--db"
    bool Help = false;    // --help or -h
    std::set<std::string, std::less<>> Flags; // the other options given, such as "--cidr"
    TArguments Operands;

    bool Has(std::string_view flag) const { return Flags.contains(flag); }
    // The value of an option such as "--db"; empty when it was not given.
    std::string Value(std::string_view name) const {
        const auto found = Values.find(name);
        return found == Values.end() ? std::string() : found->second;
    }
};

// Accepts the options among allowed: an entry written with a trailing "=" ("--db=") takes a value, given
// as "--name VALUE" or "--name=VALUE"; the others are flags. "-h" is "--help"; "--" ends the options and
// a lone "-" is an operand. An option not in allowed raises EUsage.
TCliOptions ParseOptions(const TArguments& args, const std::set<std::string_view>& allowed);
// country.ip4 in the folder of the running executable.
std::string DefaultDatabasePath();
// Loads the database of the options (or the default); the loader's errors propagate unchanged.
std::unique_ptr<TIPv4Database> OpenDatabase(const TCliOptions& options, TLinkScope scope = TLinkScope::Full,
                                            TIPv6Loading ipv6 = TIPv6Loading::Now);

// Prints "ornavo-cli: message", the synopsis (the first line of usage) and where to find more on err;
// gives the usage exit status 2.
int UsageError(std::ostream& err, const std::string& message, std::string_view usage);
// Prints the message of a failed load on a line of its own; gives exit status 2, since a database
// that cannot be read is no answer of "not found".
int LoadError(std::ostream& err, const std::exception& error);

// Upper-cases ASCII letters only; single-byte texts keep their other bytes.
std::string AsciiUpper(std::string_view text);
