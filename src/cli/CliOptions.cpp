#include "CliOptions.h"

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

std::unique_ptr<TIPv4Database> OpenDatabase(const TGlobalOptions& options, TLinkScope scope) {
    auto database = std::make_unique<TIPv4Database>();
    const std::string& path = options.Database;
    database->LoadFromFile(path.empty() ? DefaultDatabasePath() : path, scope);
    return database;
}

int LoadError(std::ostream& err, const std::exception& error) {
    err << error.what() << '\n';
    return 2;
}
