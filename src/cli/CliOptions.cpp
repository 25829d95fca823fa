#include "CliOptions.h"

#include <climits>
#include <ostream>
#include <unistd.h>

TCliOptions ParseOptions(const TArguments& args, const std::set<std::string_view>& allowed) {
    TCliOptions options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg == "-h" ? "--help" : arg.substr(0, equals);
        if (!allowed.contains(name))
            throw EUsage("unknown option: " + arg);
        if (name == "--help") {
            if (equals != std::string::npos)
                throw EUsage("--help takes no value");
            options.Help = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw EUsage(name + " needs a value");
        (name == "--db" ? options.Database : options.Format) = value;
    }
    return options;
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

std::unique_ptr<TIPv4Database> OpenDatabase(const TCliOptions& options) {
    auto database = std::make_unique<TIPv4Database>();
    database->LoadFromFile(options.Database.empty() ? DefaultDatabasePath() : options.Database);
    return database;
}

int UsageError(std::ostream& err, const std::string& message, std::string_view usage) {
    err << "ornavo-cli: " << message << '\n' << usage;
    return 2;
}

int LoadError(std::ostream& err, const std::exception& error) {
    err << error.what() << '\n';
    return 1;
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}
