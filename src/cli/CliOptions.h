#pragma once
// What the commands of ornavo-cli share: usage errors, checks of option values and opening the database.

#include "Commands.h"
#include "format/DatabaseImage.h"
#include "streams/BodyEncoder.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

// Wrong usage: the command prints the message and its usage text and exits 2.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// The options that every command reading a database takes, declared on the program, so that they may
// stand before or after the command's name.
struct TGlobalOptions {
    std::string Database; // --db; empty for the default
};

// A check of an option's value: why returns the reason the value is wrong usage, or an empty text for a
// good value; a wrong value raises EUsage with that reason.
CLI::Validator UsageCheck(std::function<std::string(const std::string&)> why);

// Adds a command with its description and the footer of its help (the exit statuses). A command that
// reads a database shows [--db FILE] in its synopsis.
// --tag (IPDB or IPBB) and --method (0, 1 or 2) of a command that writes a database: the value is checked,
// then stored in the variable, which must live as long as the command's parsed arguments.
void AddTagOption(CLI::App& command, TDatabaseTag& tag, const std::string& description);
void AddMethodOption(CLI::App& command, TBodyMethod& method, const std::string& description);

CLI::App& AddCommand(CLI::App& cli, const std::string& name, const std::string& description,
                     const std::string& footer, bool readsDatabase);
// The database file of the options: --db, or the default beside the executable.
std::string DatabasePath(const TGlobalOptions& options);
// Loads the database of the options (or the default); the loader's errors propagate unchanged.
std::unique_ptr<TIPv4Database> OpenDatabase(const TGlobalOptions& options, TLinkScope scope = TLinkScope::Full,
                                            TIPv6Loading ipv6 = TIPv6Loading::Now,
                                            TIPv4Loading ipv4 = TIPv4Loading::Now);

// Prints "ornavo-cli: PATH: cannot read the database: MESSAGE" for a failed load, the loader's message
// as it raised it with control characters made harmless; gives exit status 2, since a database that
// cannot be read is no answer of "not found".
int LoadError(std::ostream& err, const TGlobalOptions& options, const std::exception& error);
