#pragma once
// The built-in table of countries, territories and the two region entries AP and EU.
// Fixed character fields hold their characters followed by a NUL. Texts are ISO 8859-1.

#include <cstddef>

struct TCountryRec {
    char Domain[3];
    const char* Name;
    char Fips[3];
    char Code[3];
    char Iso3[4];
    float IsoNumber;
    const char* Capital;
    const char* Region;
    const char* Currency;
    char CurrencyCode[4];
    double Population;
};

inline constexpr std::size_t CountryTableSize = 245;
extern const TCountryRec CountryTable[CountryTableSize];
