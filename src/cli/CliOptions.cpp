/*
 * Holds the option checks and the database opening that several commands share. Checks run while
 * CLI11 parses and raise EUsage with their own wording, while a load happens later, when a
 * command's body runs. OpenDatabase and LoadError both resolve the file through DatabasePath, so
 * an error names the path that was tried.
 */
#include "CliOptions.h"

#include "rows/TerminalText.h"
#include "format/DatabasePath.h"

#include <ostream>

// The empty description matters for the help: CLI11 appends a validator's description to the type
// name, which OptionUsage prints.
CLI::Validator UsageCheck(std::function<std::string(const std::string&)> why) {
    // The reason is raised as it is: CLI11 would put the option's name before the text of a failed check.
    return CLI::Validator(
        [why = std::move(why)](std::string& value) {
            const std::string reason = why(value);
            if (!reason.empty())
                throw EUsage(reason);
            return std::string();
        },
        "");
}

// No variable is bound to the option; the check itself stores the tag. Without --tag the caller's
// initial value therefore stands. The match is exact, so "ipdb" is refused.
void AddTagOption(CLI::App& command, TDatabaseTag& tag, const std::string& description) {
    command.add_option("--tag", description)
        ->type_name("IPDB|IPBB")
        ->check(UsageCheck([&tag](const std::string& value) -> std::string {
            if (value == "IPDB")
                tag = TDatabaseTag::Text;
            else if (value == "IPBB")
                tag = TDatabaseTag::Binary;
            else
                return "--tag is IPDB or IPBB, not " + value;
            return "";
        }));
}

void AddMethodOption(CLI::App& command, TBodyMethod& method, const std::string& description) {
    command.add_option("--method", description)
        ->type_name("0|1|2")
        ->check(UsageCheck([&method](const std::string& value) -> std::string {
            // Requiring one character refuses an empty value and "01", and makes value[0] valid to
            // read. The digit then maps directly: '2' - '0' is 2.
            if (value.size() != 1 || value[0] < '0' || value[0] > '2')
                return "--method is 0, 1 or 2, not " + value;
            method = static_cast<TBodyMethod>(value[0] - '0');
            return "";
        }));
}

std::string DatabasePath(const TGlobalOptions& options) {
    return options.Database.empty() ? DefaultDatabasePath() : options.Database;
}

std::unique_ptr<TIPv4Database> OpenDatabase(const TGlobalOptions& options, TLinkScope scope, TIPv6Loading ipv6,
                                            TIPv4Loading ipv4) {
    auto database = std::make_unique<TIPv4Database>();
    // If the load throws, the unique_ptr frees the half-loaded database on the way out.
    database->LoadFromFile(DatabasePath(options), scope, ipv6, ipv4);
    return database;
}

int LoadError(std::ostream& err, const TGlobalOptions& options, const std::exception& error) {
    err << "ornavo-cli: " << TerminalSafe(DatabasePath(options)) << ": cannot read the database: "
        << TerminalSafe(error.what()) << '\n';
    return 2;
}
