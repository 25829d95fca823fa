// Reference rows beside the built-in table, from the same public reference data. Where a built-in row
// keeps a placeholder (East Timor under TP, the Palestinian Territory, Brunei's population, ...), the row
// here carries the real values.

#include "ReferenceCountries.h"

#include "base/Latin1.h"

#include <algorithm>
#include <cstring>

// clang-format off
const TCountryRec ExtraCountryTable[] = {
    // Domain, Name, Fips, Code, Iso3, IsoNumber, Capital, Region, Currency, CurrencyCode, Population
    {"AP", "Asia/Pacific Region", "--", "AP", "--", 0, "", "Asia", "", "   ", 0},
    {"AX", "Aland Islands", "--", "AX", "ALA", 248, "Mariehamn", "Europe", "Euro", "EUR", 26711},
    {"BL", "Saint Barthelemy", "TB", "BL", "BLM", 652, "Gustavia", "Central America and the Caribbean", "Euro", "EUR", 8450},
    {"BN", "Brunei", "BX", "BN", "BRN", 96, "Bandar Seri Begawan", "Southeast Asia", "Brunei Dollar", "BND", 395027},
    {"BQ", "Bonaire, Saint Eustatius and Saba", "--", "BQ", "BES", 535, "Kralendijk", "Central America and the Caribbean", "US Dollar", "USD", 18012},
    {"CS", "Serbia and Montenegro", "YI", "CS", "SCG", 891, "Belgrade", "Europe", "Serbian Dinar", "RSD", 10829175},
    {"CW", "Curacao", "UC", "CW", "CUW", 531, "Willemstad", "Central America and the Caribbean", "Netherlands Antillean Guilder", "ANG", 141766},
    {"GG", "Guernsey", "GK", "GG", "GGY", 831, "Saint Peter Port", "Europe", "Pound Sterling", "GBP", 65228},
    {"HK", "Hong Kong", "HK", "HK", "HKG", 344, "Hong Kong", "Asia", "Hong Kong Dollar", "HKD", 6898686},
    {"IM", "Isle of Man", "IM", "IM", "IMN", 833, "Douglas", "Europe", "Pound Sterling", "GBP", 75049},
    {"JE", "Jersey", "JE", "JE", "JEY", 832, "Saint Helier", "Europe", "Pound Sterling", "GBP", 90812},
    {"ME", "Montenegro", "MJ", "ME", "MNE", 499, "Podgorica", "Europe", "Euro", "EUR", 666730},
    {"MF", "Saint Martin", "RN", "MF", "MAF", 663, "Marigot", "Central America and the Caribbean", "Euro", "EUR", 35925},
    {"PS", "Palestinian Territory", "WE", "PS", "PSE", 275, "East Jerusalem", "Middle East", "New Israeli Sheqel", "ILS", 3800000},
    {"RS", "Serbia", "RI", "RS", "SRB", 688, "Belgrade", "Europe", "Serbian Dinar", "RSD", 7344847},
    {"SS", "South Sudan", "OD", "SS", "SSD", 728, "Juba", "Africa", "South Sudanese Pound", "SSP", 8260490},
    {"SX", "Sint Maarten", "NN", "SX", "SXM", 534, "Philipsburg", "Central America and the Caribbean", "Netherlands Antillean Guilder", "ANG", 37429},
    {"TL", "East Timor", "TT", "TL", "TLS", 626, "Dili", "Southeast Asia", "US Dollar", "USD", 1154625},
    {"UM", "United States Minor Outlying Islands", "--", "UM", "UMI", 581, "--", "Oceania", "US Dollar", "USD", 0},
    {"XK", "Kosovo", "KV", "XK", "XKX", -1, "Pristina", "Europe", "Euro", "EUR", 1800000},
};
// clang-format on

namespace {

// Compares whole C strings, so code must be terminated after its two letters.
bool HasCode(const TCountryRec& record, const char code[3]) { return std::strcmp(record.Code, code) == 0; }

} // namespace

// Normalises the code to upper case, then searches the extra rows before the built-in ones. The
// result points into a static table, so the caller must not free it.
const TCountryRec* FindReferenceCountry(std::string_view code) {
    if (code.size() != 2)
        return nullptr;
    // Zeroed so that the third character ends the string for strcmp.
    char key[3] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        key[i] = UpperAscii(code[i]);
        // Refusing anything but letters also keeps "--" from matching the built-in rows that carry
        // it as their Code. "rs" passes as "RS".
        if (key[i] < 'A' || key[i] > 'Z')
            return nullptr;
    }
    // The extra rows must be searched first: for a code in both tables, such as BN, the built-in
    // row holds a placeholder and the extra one the real values.
    for (const TCountryRec& record : ExtraCountryTable)
        if (HasCode(record, key))
            return &record;
    for (const TCountryRec& record : CountryTable)
        if (HasCode(record, key))
            return &record;
    return nullptr;
}

// Collects pointers, not copies, into the two static tables.
std::vector<const TCountryRec*> ReferenceCountries() {
    std::vector<const TCountryRec*> result;
    for (const TCountryRec& record : ExtraCountryTable)
        result.push_back(&record);
    // Comparing addresses keeps a built-in row only when a lookup of its code ends at that very
    // row. A row that an extra one replaces is left out, and so is a later row repeating a code,
    // so the list agrees with FindReferenceCountry and holds each code once.
    for (const TCountryRec& record : CountryTable)
        if (std::strcmp(record.Code, "--") != 0 && FindReferenceCountry(record.Code) == &record)
            result.push_back(&record);
    // The built-in rows were appended after the extra ones, so the joined list needs sorting. Only
    // the pointers move, and as no code occurs twice, the order is fully determined.
    std::sort(result.begin(), result.end(),
              [](const TCountryRec* a, const TCountryRec* b) { return std::strcmp(a->Code, b->Code) < 0; });
    return result;
}
