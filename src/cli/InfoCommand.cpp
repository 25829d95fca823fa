// ornavo-cli info: what the database holds.

#include "CliOptions.h"
#include "Commands.h"
#include "database/AddressText.h"
#include "database/Latin1.h"
#include "builder/TextFields.h"

#include <fmt/format.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace {

constexpr size_t DefaultTop = 10;
constexpr uint64_t MostTop = 1000000;

std::string DateText(std::chrono::year_month_day date) {
    if (!date.ok())
        return "none";
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

struct TCountryShare {
    const TIPv4Country* Country;
    uint64_t Addresses;
};

// Countries by addresses, most first; equal counts in code order.
std::vector<TCountryShare> RankCountries(const TIPv4Database& database) {
    std::vector<TCountryShare> ranked;
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        uint64_t addresses = 0;
        for (const TIPv4Block* block : country.Blocks)
            addresses += block->Count;
        if (addresses > 0)
            ranked.push_back({&country, addresses});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const TCountryShare& a, const TCountryShare& b) {
        return a.Addresses != b.Addresses ? a.Addresses > b.Addresses : a.Country->Code < b.Country->Code;
    });
    return ranked;
}

void PrintInfo(const TIPv4Database& database, size_t top, std::ostream& out) {
    uint64_t addresses = 0;
    for (const TIPv4Block& block : database.Blocks())
        addresses += block.Count;
    out << "Created: " << DateText(database.Created()) << '\n'
        << "Segments: " << database.BlockCount() << '\n'
        << "Addresses: " << addresses << '\n'
        << "Countries: " << database.CountryCount() << '\n'
        << "Registries: " << database.CenterCount() << '\n'
        << "Segments per registry:\n";
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        out << "  " << std::left << std::setw(8) << center.Name << ' ' << center.Blocks.size() << '\n';
    }
    if (top == 0)
        return;
    const std::vector<TCountryShare> ranked = RankCountries(database);
    out << "Top countries by addresses:\n";
    for (size_t i = 0; i < ranked.size() && i < top; ++i) {
        const TCountryShare& share = ranked[i];
        const std::string percent =
            fmt::format("{:6.2f}%", 100.0 * static_cast<double>(share.Addresses) / static_cast<double>(addresses));
        out << "  " << CodeText(share.Country->Code) << ' ' << std::right << std::setw(10) << share.Addresses << ' '
            << percent << "  " << Latin1ToUtf8(share.Country->Name) << '\n';
    }
}

} // namespace

TCommand DeclareInfo(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(cli, "info",
                                   "Prints the date of the database file, its numbers of segments, addresses, "
                                   "countries and\nregistries, the number of segments of each registry, and the "
                                   "countries with the most addresses.",
                                   "Exit status: 0 printed, 2 wrong usage or a database that cannot be read.\n", true);
    auto top = std::make_shared<size_t>(DefaultTop);
    command.add_option("--top", *top, "how many countries to rank (0 for none)")
        ->type_name("N")
        ->default_str(std::to_string(DefaultTop))
        ->check(UsageCheck([](const std::string& value) -> std::string {
            if (value.empty())
                return "--top needs a number";
            return ParseDecimal(value, MostTop) ? "" : "--top needs a number, not " + value;
        }));
    return {&command, [top, &global](const TStreams& io) {
                std::unique_ptr<TIPv4Database> database;
                try {
                    database = OpenDatabase(global);
                } catch (const std::exception& e) {
                    return LoadError(io.Err, e);
                }
                // The whole text is made first, so that a failure leaves nothing half-written on the output.
                std::ostringstream text;
                PrintInfo(*database, *top, text);
                io.Out << text.str();
                return 0;
            }};
}
