// ornavo-cli info: what the database holds.

#include "CliOptions.h"
#include "Commands.h"
#include "rows/TerminalText.h"
#include "address/AddressText.h"
#include "model/DatabaseFigures.h"
#include "base/Latin1.h"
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
    // A value that is no calendar day, such as month 0, has no digits worth printing.
    if (!date.ok())
        return "none";
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

// "12345" /48s, or "0.25" for less than one.
std::string Slash48Text(TSlash64s space) {
    // The space is counted in /64s, and a /48 holds 2^16 of them: a /32 is 2^32 /64s, which the
    // shift turns into 65536 /48s. The shift drops a remainder below one /48.
    const TSlash64s whole = space >> 16;
    // Zero goes this way too and prints as "0"; only a space from 1 to 65535 /64s falls through to
    // the fraction.
    if (whole > 0 || space == 0) {
        std::string digits;
        TSlash64s value = whole;
        // The lowest digit comes first, so each one is put in front of those before it. The test
        // stands at the end so that zero still gives one digit.
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
            value /= 10;
        } while (value != 0);
        return digits;
    }
    char text[16];
    // Four significant digits fit the buffer even for the smallest space: one /64 gives
    // "1.526e-05", nine characters. 16384 /64s give "0.25".
    std::snprintf(text, sizeof text, "%.4g", static_cast<double>(space) / 65536.0);
    return text;
}

// Appends the IPv6 part after what PrintInfo wrote to the same stream. The caller runs it only
// when the database has IPv6 segments.
void PrintIPv6Info(const TIPv4Database& database, size_t top, std::ostream& out) {
    const TSlash64s total = IPv6Space(database);
    out << "IPv6 segments: " << database.IPv6().SegmentCount() << '\n'
        << "IPv6 space: " << Slash48Text(total) << " /48s\n"
        << "IPv6 segments per registry:\n";
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        // The width holds for the next item only and pads without cutting, so a name longer than 8
        // characters pushes its count to the right.
        out << "  " << std::left << std::setw(8) << TerminalSafeLatin1(center.Name) << ' '
            << database.IPv6().CenterSegments(i).size()
            << '\n';
    }
    // The ranking is worked out only when it is asked for; --top 0 ends the part here.
    if (top == 0)
        return;
    const std::vector<TCountrySpace> ranked = RankCountriesIPv6(database);
    out << "Top countries by IPv6 space, in /48s:\n";
    for (size_t i = 0; i < ranked.size() && i < top; ++i) {
        const TCountrySpace& share = ranked[i];
        char percent[16];
        // The share is of the whole IPv6 space, not of the countries printed, so the column need
        // not add up to 100. A quarter of the space prints as " 25.00%".
        std::snprintf(percent, sizeof percent, "%6.2f%%",
                      100.0 * static_cast<double>(share.Space) / static_cast<double>(total));
        // std::left from the registry lines stays set on the stream, so std::right is needed to
        // align the numbers.
        out << "  " << TerminalSafeLatin1(CodeText(share.Country->Code)) << ' ' << std::right << std::setw(14)
            << Slash48Text(share.Space) << ' ' << percent << "  " << TerminalSafeLatin1(share.Country->Name) << '\n';
    }
}

// The address total serves twice: as a printed figure and as the base of every percentage in the
// ranking below.
void PrintInfo(const TIPv4Database& database, size_t top, std::ostream& out) {
    const uint64_t addresses = AddressCount(database);
    out << "Created: " << DateText(database.Created()) << '\n'
        << "Segments: " << database.BlockCount() << '\n'
        << "Addresses: " << addresses << '\n'
        << "Countries: " << database.CountryCount() << '\n'
        << "Registries: " << database.CenterCount() << '\n'
        << "Segments per registry:\n";
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        out << "  " << std::left << std::setw(8) << TerminalSafeLatin1(center.Name) << ' ' << center.Blocks.size() << '\n';
    }
    if (top == 0)
        return;
    const std::vector<TCountryShare> ranked = RankCountries(database);
    out << "Top countries by addresses:\n";
    // Stops at the end of the ranking when top asks for more countries than it holds.
    for (size_t i = 0; i < ranked.size() && i < top; ++i) {
        const TCountryShare& share = ranked[i];
        const std::string percent =
            fmt::format("{:6.2f}%", 100.0 * static_cast<double>(share.Addresses) / static_cast<double>(addresses));
        out << "  " << TerminalSafeLatin1(CodeText(share.Country->Code)) << ' ' << std::right << std::setw(10) << share.Addresses << ' '
            << percent << "  " << TerminalSafeLatin1(share.Country->Name) << '\n';
    }
}

} // namespace

TCommand DeclareInfo(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(cli, "info",
                                   "Prints the date of the database file, its numbers of segments, addresses, "
                                   "countries and\nregistries, the number of segments of each registry, and the "
                                   "countries with the most addresses;\nthen, when the database holds IPv6 "
                                   "segments, the same for IPv6: the number of segments and their\nspace in /48s "
                                   "(a /32 is 65536 /48s), the segments of each registry, and the countries with "
                                   "the\nmost IPv6 space, in /48s.",
                                   "Exit status: 0 printed, 2 wrong usage or a database that cannot be read.\n", true);
    // The option writes through a reference to this number when the command line is parsed, after
    // this function has returned. The action below holds a copy of the pointer, which keeps the
    // number alive until the command runs.
    auto top = std::make_shared<size_t>(DefaultTop);
    command.add_option("--top", *top, "how many countries to rank in each family (0 for none)")
        ->type_name("N")
        ->default_str(std::to_string(DefaultTop))
        ->check(UsageCheck([](const std::string& value) -> std::string {
            // An empty value gets its own message, since the other one would end in nothing after
            // "not".
            if (value.empty())
                return "--top needs a number";
            // An empty text means that the value is accepted; another text is the error to show.
            return ParseDecimal(value, MostTop) ? "" : "--top needs a number, not " + value;
        }));
    // The global options are held by reference and read only when the command runs, so they must
    // outlive the returned command.
    return {&command, [top, &global](const TStreams& io) {
                std::unique_ptr<TIPv4Database> database;
                try {
                    database = OpenDatabase(global);
                } catch (const std::exception& e) {
                    return LoadError(io.Err, global, e);
                }
                // The whole text is made first, so that a failure leaves nothing half-written on the output.
                std::ostringstream text;
                PrintInfo(*database, *top, text);
                if (database->IPv6().SegmentCount() > 0)
                    PrintIPv6Info(*database, *top, text); // a database of IPv4 only reads as it always has
                io.Out << text.str();
                return 0;
            }};
}
