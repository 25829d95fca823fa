/*
 * Gives tests one shared set to look a region up in; the whole string must match, case and
 * punctuation included.
 */
#pragma once
// The fifteen region texts a country record may carry.

#include <set>
#include <string>

inline const std::set<std::string>& RegionTexts() {
    // Built on the first call, then reused.
    static const std::set<std::string> texts = {
        "Africa", "Europe", "Central America and the Caribbean", "Oceania", "Middle East", "Southeast Asia",
        "Asia", "South America", "Commonwealth of Independent States", "Antarctic Region", "North America",
        "World", "Arctic Region", "South America, Central America and the Caribbean",
        "Bosnia and Herzegovina, Europe"};
    return texts;
}
