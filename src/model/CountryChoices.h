#pragma once
// The countries a user picks from, by domain or by name, and what a typed country text resolves to.
// The window's two boxes and ornavo-cli's list command both take their countries from here.

#include "IPv4Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIPv4Database;

// One country as the user sees it. Texts are ISO 8859-1.
struct TCountryChoice {
    TCountryCode Code = 0;
    std::string Domain; // the country's domain, or its two-letter code when it has no domain
    std::string Name;
};

class TCountryChoices {
public:
    // Every country of the database in its order, but for one kind: a built-in country with the
    // code "--" whose domain is the code of a country the database holds (Guernsey's GG, once a file
    // adds GG). That row has no segments of its own and would show the same place twice, the copy
    // listing nothing; the country with the code stands for the place alone.
    explicit TCountryChoices(const TIPv4Database& database);

    const std::vector<TCountryChoice>& Items() const { return FItems; }

    // The code that a typed text names: a domain first, then a two-letter code, then a name; each
    // compared without regard to case, the accented ISO 8859-1 letters included. Text is ISO 8859-1.
    // The name of a row left out still names its place: "Man, Isle of" gives IM once a file adds IM.
    std::optional<TCountryCode> Find(std::string_view text) const;

private:
    std::vector<TCountryChoice> FItems;
    std::vector<TCountryChoice> FLeftOut; // the rows left out, each with the code its domain names
    std::vector<TCountryCode> FCodes; // every code a country of the database has, sorted
};
