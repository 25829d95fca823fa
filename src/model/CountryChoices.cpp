/*
 * Splits the database's countries into rows to show and rows left out, and resolves typed text
 * against both. The sorted codes must be complete before the split, which asks whether a domain's
 * code belongs to some country; Find searches the same codes later.
 */
#include "CountryChoices.h"

#include "address/AddressText.h"
#include "IPv4Database.h"
#include "base/Latin1.h"

#include <algorithm>

namespace {

constexpr TCountryCode NoCountryCode = PackCode('-', '-');

std::string ShownDomain(const TIPv4Country& country) {
    return country.Domain.empty() ? CodeText(country.Code) : country.Domain;
}

} // namespace

TCountryChoices::TCountryChoices(const TIPv4Database& database) {
    const int count = database.CountryCount();
    FCodes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        FCodes.push_back(database.GetCountry(i).Code);
    std::sort(FCodes.begin(), FCodes.end());
    const auto holds = [this](TCountryCode code) {
        return std::binary_search(FCodes.begin(), FCodes.end(), code);
    };

    FItems.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        const TCountryCode domainCode =
            country.Domain.size() == 2 ? PackCode(country.Domain[0], country.Domain[1]) : NoCountryCode;
        if (country.Code == NoCountryCode && domainCode != NoCountryCode && holds(domainCode))
            FLeftOut.push_back({domainCode, country.Domain, country.Name});
        else
            FItems.push_back({country.Code, ShownDomain(country), country.Name});
    }
}

std::optional<TCountryCode> TCountryChoices::Find(std::string_view text) const {
    const std::string wanted = UpperLatin1(text);
    if (wanted.size() == 2) {
        // Rows without a domain carry their code here, so they match in this pass too.
        for (const TCountryChoice& item : FItems)
            if (UpperLatin1(item.Domain) == wanted)
                return item.Code;
        // Reached when a country's domain differs from its code: with code GB and domain UK, "GB"
        // matches no domain and is found here.
        const TCountryCode code = PackCode(wanted[0], wanted[1]);
        if (std::binary_search(FCodes.begin(), FCodes.end(), code))
            return code;
    }
    // Without this, empty text would match a country whose name is empty.
    if (wanted.empty())
        return std::nullopt;
    // Shown rows go first, so a name present in both lists gives the shown row's code.
    for (const auto* items : {&FItems, &FLeftOut})
        for (const TCountryChoice& item : *items)
            if (UpperLatin1(item.Name) == wanted)
                return item.Code;
    return std::nullopt;
}
