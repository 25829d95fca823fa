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
        if (!allowed.contains(name) && !allowed.contains(name + "="))
            throw EUsage("unknown option: " + arg);
        const bool takesValue = allowed.contains(name + "=");
        if (!takesValue) {
            if (equals != std::string::npos)
                throw EUsage(name + " takes no value");
            if (name == "--help")
                options.Help = true;
            else
                options.Flags.insert(name);
            continue;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw EUsage(name + " needs a value");
        options.Values[name] = value;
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

std::unique_ptr<TIPv4Database> OpenDatabase(const TCliOptions& options, TLinkScope scope, TIPv6Loading ipv6) {
    auto database = std::make_unique<TIPv4Database>();
    const std::string path = options.Value("--db");
    database->LoadFromFile(path.empty() ? DefaultDatabasePath() : path, scope, ipv6);
    return database;
}

int UsageError(std::ostream& err, const std::string& message, std::string_view usage) {
    const std::string_view synopsis = usage.substr(0, usage.find('\n'));
    err << "ornavo-cli: " << message << '\n' << synopsis << "\n(--help describes the command)\n";
    return 2;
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
