/*
 * Sums the addresses and IPv6 space of a database's segments, and ranks the countries by their own
 * sums. The totals walk the database's segment lists, while the rankings walk the segments listed
 * under each country, so a segment not yet linked to its country counts in a total but in no
 * ranking.
 */
#include "DatabaseFigures.h"

#include <algorithm>

uint64_t AddressCount(const TIPv4Database& database) {
    uint64_t addresses = 0;
    for (const TIPv4Block& block : database.Blocks())
        addresses += block.Count;
    return addresses;
}

TSlash64s IPv6Space(const TIPv4Database& database) {
    TSlash64s total = 0;
    // In /64s: a /32 adds 2^32, a /48 adds 65536, and a prefix longer than /64 still adds 1.
    for (const TIPv6Segment& segment : database.IPv6().Segments())
        total += SpaceOf(segment);
    return total;
}

std::vector<TCountryShare> RankCountries(const TIPv4Database& database) {
    std::vector<TCountryShare> ranked;
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        uint64_t addresses = 0;
        for (const TIPv4Block* block : country.Blocks)
            addresses += block->Count;
        // The entry points into the database, so a ranking must not outlive it.
        if (addresses > 0)
            ranked.push_back({&country, addresses});
    }
    // Being stable, the sort keeps countries that tie on both count and code in database order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const TCountryShare& a, const TCountryShare& b) {
        return a.Addresses != b.Addresses ? a.Addresses > b.Addresses : a.Country->Code < b.Country->Code;
    });
    return ranked;
}

std::vector<TCountrySpace> RankCountriesIPv6(const TIPv4Database& database) {
    std::vector<TCountrySpace> ranked;
    for (int i = 0; i < database.CountryCount(); ++i) {
        TSlash64s space = 0;
        for (const TIPv6Segment& segment : database.IPv6().CountrySegments(i))
            space += SpaceOf(segment);
        if (space > 0)
            ranked.push_back({&database.GetCountry(i), space});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const TCountrySpace& a, const TCountrySpace& b) {
        return a.Space != b.Space ? a.Space > b.Space : a.Country->Code < b.Country->Code;
    });
    return ranked;
}
