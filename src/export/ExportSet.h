#pragma once
// The address set an export writes: the union of the countries or registries asked for, less every
// excepted prefix, merged to the fewest ranges per family. Every format writes the same set.

#include "model/CidrCover.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "base/Exception.h"

#include <chrono>
#include <string>
#include <vector>

// A request that names no country, registry or prefix the database or the address syntax knows.
class EExportRequest : public Exception {
public:
    using Exception::Exception;
};

// What the user asked, as typed: countries as `list` takes them (domain, code or name, UTF-8),
// registries by their database or delegation-file name, excepted prefixes as "10.0.0.0/8" or
// "2001:db8::/32" (a bare address is one address).
struct TExportQuery {
    std::vector<std::string> Countries;
    std::vector<std::string> Registries;
    bool All = false;
    std::vector<std::string> Except;
    bool IPv4 = true;
    bool IPv6 = true;
};

// The query resolved against a database: the codes it names, in the order asked, without repeats.
struct TExportSelection {
    std::vector<TCountryCode> Countries;
    std::vector<TNicCode> Registries;
    bool All = false;
    std::vector<TAddressRange> Except4;
    std::vector<TIPv6Range> Except6;
    bool IPv4 = true;
    bool IPv6 = true;
};

// Raises EExportRequest "unknown country: X", "unknown registry: X" or "--except X: ..." naming the text.
TExportSelection ResolveExportQuery(const TIPv4Database& database, const TExportQuery& query);

// One excepted prefix: "10.0.0.0/8", "2001:db8::/32" or a bare address. The bits after the prefix
// length must be clear, so that a typing slip never widens or narrows what is left out.
struct TParsedPrefix {
    bool IPv6 = false;
    TAddressRange Range4;
    TIPv6Range Range6;
};
TParsedPrefix ParsePrefixText(const std::string& text);

struct TExportSet {
    std::vector<TAddressRange> IPv4; // merged, ascending, none touching another
    std::vector<TIPv6Range> IPv6;
};

TExportSet SelectExportSet(const TIPv4Database& database, const TExportSelection& selection);

// The ranges less the cuts; both sorted and joined (as MergeRanges gives them).
std::vector<TAddressRange> SubtractRanges(const std::vector<TAddressRange>& ranges,
                                          const std::vector<TAddressRange>& cuts);
std::vector<TIPv6Range> SubtractIPv6Ranges(const std::vector<TIPv6Range>& ranges,
                                           const std::vector<TIPv6Range>& cuts);

// The number of prefixes the ranges cut into.
size_t PrefixCount(const std::vector<TAddressRange>& ranges);
size_t PrefixCount(const std::vector<TIPv6Range>& ranges);

// "2026-06-25"; empty for a date that is not set.
std::string IsoDateText(std::chrono::year_month_day date);
