#pragma once
// What changed between two databases: per family, the address space whose country changed, appeared
// (no country before) or vanished (no country after), as ranges joined where they touch and share old
// and new country; and per country the addresses it gained and lost. The registries and dates of the
// segments do not count: only the country an address answers with.

#include "builder/BuildIPv6.h" // TIPv6Count
#include "model/IPv4Database.h"
#include "model/CidrCover.h"
#include "model/IPv6CidrCover.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

inline constexpr TCountryCode NoCountry = 0;

struct TCountryChange {
    TAddressRange Range;
    TCountryCode Old = NoCountry;
    TCountryCode New = NoCountry;
};
struct TCountryChange6 {
    TIPv6Range Range;
    TCountryCode Old = NoCountry;
    TCountryCode New = NoCountry;
};

struct TDatabaseDiff {
    std::vector<TCountryChange> IPv4;
    std::vector<TCountryChange6> IPv6;
    bool Empty() const { return IPv4.empty() && IPv6.empty(); }
};

TDatabaseDiff DiffDatabases(const TIPv4Database& before, const TIPv4Database& after);

struct TCountryTally {
    TCountryCode Code = NoCountry;
    uint64_t Gained4 = 0, Lost4 = 0;
    TIPv6Count Gained6 = 0, Lost6 = 0;
};
// One entry per country that gained or lost addresses, the largest change first (IPv4 addresses
// gained and lost, then IPv6), ties by code.
std::vector<TCountryTally> TallyChanges(const TDatabaseDiff& diff);

enum class TDiffFormat { Text, Tsv, Json };

// The changes, one prefix a line: IPv4, then IPv6.
//   text  "10.0.0.0/24 DE -> AT", "-" for no country
//   tsv   a header "prefix old new", then the fields tab-separated, empty for no country
//   json  one object a line: {"prefix": "10.0.0.0/24", "old": "DE", "new": null}
void WriteDiff(const TDatabaseDiff& diff, TDiffFormat format, std::string& out);
// The tally, one country a line:
//   text  "DE  IPv4 +256 -1024  IPv6 +0 -0"
//   tsv   a header "country ipv4_gained ipv4_lost ipv6_gained ipv6_lost", then the fields
//   json  {"country": "DE", "ipv4_gained": 256, "ipv4_lost": 1024, "ipv6_gained": 0, "ipv6_lost": 0}
void WriteDiffSummary(const std::vector<TCountryTally>& tally, TDiffFormat format, std::string& out);

// For update: the database at path as it is before it is replaced, or nothing when there is none or it
// cannot be read (a first run, a damaged file); then, once replaced, the lines that tell what changed:
// "Changes: N countries" and at most top of them, or "Changes: none". Nothing when there was no
// previous database.
std::unique_ptr<TIPv4Database> LoadPreviousDatabase(const std::string& path);
void PrintUpdateChanges(std::ostream& out, const TIPv4Database* before, const std::string& path, size_t top);
