// ornavo-cli list: the segments of one country, as the window lists them.

#include "CliOptions.h"
#include "Commands.h"
#include "database/AddressText.h"
#include "database/Latin1.h"

#include <optional>
#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli [--db FILE] list COUNTRY\n"
    "Prints the segments of a country, one \"first - last\" line each, in address order.\n"
    "COUNTRY is a two-letter domain (UK), a two-letter code (GB) or a country name, in any case.\n";

// The code to list for what the user typed: a domain first, then a code, then a name.
std::optional<TCountryCode> FindListCode(const TIPv4Database& database, const std::string& text) {
    const std::string wanted = AsciiUpper(text);
    if (wanted.size() == 2) {
        for (int i = 0; i < database.CountryCount(); ++i)
            if (AsciiUpper(database.GetCountry(i).Domain) == wanted)
                return database.GetCountry(i).Code;
        const TCountryCode code = PackCode(wanted[0], wanted[1]);
        if (database.FindCountry(code) >= 0)
            return code;
    }
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        if (!country.Name.empty() && AsciiUpper(Latin1ToUtf8(country.Name)) == wanted)
            return country.Code;
    }
    return std::nullopt;
}

} // namespace

int RunList(const TArguments& args, std::istream&, std::ostream& out, std::ostream& err) {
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
    if (options.Operands.size() != 1)
        return UsageError(err, "list needs exactly one country", Usage);

    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(options);
    } catch (const std::exception& e) {
        return LoadError(err, e);
    }
    const std::string& country = options.Operands.front();
    const std::optional<TCountryCode> code = FindListCode(*database, country);
    if (!code) {
        err << "ornavo-cli: unknown country: " << country << '\n';
        return 1;
    }
    if (const std::vector<TIPv4Block*>* blocks = database->CountryBlocks(*code))
        for (const TIPv4Block* block : *blocks)
            out << IPv4ToStr(block->StartIP) << " - " << IPv4ToStr(block->StartIP + block->Count - 1) << '\n';
    return 0;
}
