// ornavo-cli info: what the database holds.

#include "CliOptions.h"
#include "Commands.h"

#include <cstdio>
#include <iomanip>
#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli [--db FILE] info\n"
    "Prints the date of the database file and its numbers of segments, countries and registries,\n"
    "and the number of segments of each registry.\n";

std::string DateText(std::chrono::year_month_day date) {
    if (!date.ok())
        return "none";
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

void PrintInfo(const TIPv4Database& database, std::ostream& out) {
    out << "Created: " << DateText(database.Created()) << '\n'
        << "Segments: " << database.BlockCount() << '\n'
        << "Countries: " << database.CountryCount() << '\n'
        << "Registries: " << database.CenterCount() << '\n'
        << "Segments per registry:\n";
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        out << "  " << std::left << std::setw(8) << center.Name << ' ' << center.Blocks.size() << '\n';
    }
}

} // namespace

int RunInfo(const TArguments& args, std::istream&, std::ostream& out, std::ostream& err) {
    TCliOptions options;
    try {
        options = ParseOptions(args, {"--db", "--help"});
    } catch (const EUsage& e) {
        return UsageError(err, e.Message(), Usage);
    }
    if (options.Help) {
        out << Usage;
        return 0;
    }
    if (!options.Operands.empty())
        return UsageError(err, "info takes no arguments", Usage);

    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(options);
    } catch (const std::exception& e) {
        return LoadError(err, e);
    }
    PrintInfo(*database, out);
    return 0;
}
