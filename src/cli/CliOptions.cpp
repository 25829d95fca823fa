#include "CliOptions.h"

#include <climits>
#include <ostream>
#include <unistd.h>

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

std::string DefaultDatabasePath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "country.ip4";
    const std::string executable(path, static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    return executable.substr(0, slash + 1) + "country.ip4";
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

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}
