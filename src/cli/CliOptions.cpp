#include "CliOptions.h"

#include "TerminalText.h"
#include "database/DatabasePath.h"

#include <ostream>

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

std::string DatabasePath(const TGlobalOptions& options) {
    return options.Database.empty() ? DefaultDatabasePath() : options.Database;
}

std::unique_ptr<TIPv4Database> OpenDatabase(const TGlobalOptions& options, TLinkScope scope, TIPv6Loading ipv6) {
    auto database = std::make_unique<TIPv4Database>();
    database->LoadFromFile(DatabasePath(options), scope, ipv6);
    return database;
}

int LoadError(std::ostream& err, const TGlobalOptions& options, const std::exception& error) {
    err << "ornavo-cli: " << TerminalSafe(DatabasePath(options)) << ": cannot read the database: "
        << TerminalSafe(error.what()) << '\n';
    return 2;
}
