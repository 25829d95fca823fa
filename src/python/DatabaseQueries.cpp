/*
 * Turns what a loaded database holds into plain Python lists and dicts: one function walks a
 * country's ranges, the other gathers the figures of the whole database. Both read through a const
 * reference and keep nothing between calls. They create Python objects at every step, so the
 * caller must hold the GIL throughout.
 */
#include "DatabaseQueries.h"

#include "address/AddressText.h"
#include "model/CountryRanges.h"
#include "model/DatabaseFigures.h"
#include "base/Latin1.h"

namespace py = pybind11;

py::list ListCountry(const TLoadedDatabase& loaded, const std::string& country, std::optional<int> family,
                     bool cidr, bool merge) {
    // Tested before the country is looked up, so a bad family raises ValueError even when the
    // country is unknown too.
    if (family && *family != 4 && *family != 6)
        throw py::value_error("family must be 4, 6 or None, not " + std::to_string(*family));
    const TIPv4Database& database = loaded.Database();
    const std::optional<TCountryCode> code = FindListedCountry(database, country);
    if (!code)
        throw py::key_error("unknown country: " + country);
    py::list ranges;
    const TRangeChoice choice{cidr, merge};
    const std::vector<TIPv4Block*>* blocks = database.CountryBlocks(*code);
    // With no family given, value_or(4) yields 4 here and value_or(6) yields 6 below, so both
    // parts run; a given 6 fails this test and a given 4 fails the other. A null block list just
    // adds no IPv4 ranges.
    if (family.value_or(4) == 4 && blocks != nullptr) {
        ForEachCountryRange(*blocks, choice, [&](const TAddressRange& range) {
            if (!cidr) {
                ranges.append(py::make_tuple(IPv4ToStr(range.First), IPv4ToStr(range.Last)));
                return;
            }
            ForEachCidrBlock(range.First, range.Last,
                             [&](TIPv4 first, TIPv4 last) { ranges.append(CidrText(first, last)); });
        });
    }
    if (family.value_or(6) == 6) {
        ForEachCountryIPv6Range(database.CountryIPv6(*code), choice, [&](const TIPv6Range& range) {
            if (!cidr) {
                ranges.append(py::make_tuple(IPv6ToStr(range.First), IPv6ToStr(range.Last)));
                return;
            }
            ForEachIPv6Prefix(range.First, range.Last,
                              [&](TIPv6 first, int length) { ranges.append(IPv6PrefixText(first, length)); });
        });
    }
    return ranges;
}

namespace {

// py::str decodes its bytes as UTF-8, so a Latin-1 é (E9) must first become C3 A9 or the
// conversion would raise.
py::str Utf8(std::string_view latin1) { return py::str(Latin1ToUtf8(latin1)); }

// A /48 count as a number: exact while it is whole and fits a float exactly, a fraction below one.
double Slash48s(TSlash64s space) { return static_cast<double>(space) / 65536.0; }

} // namespace

py::dict DatabaseInfo(const TLoadedDatabase& loaded) {
    const TIPv4Database& database = loaded.Database();
    py::dict info;
    const std::chrono::year_month_day created = database.Created();
    // datetime.date raises ValueError for an impossible date, such as month 0, so such a date
    // becomes None.
    info["created"] = created.ok() ? py::module_::import("datetime")
                                         .attr("date")(static_cast<int>(created.year()),
                                                       static_cast<unsigned>(created.month()),
                                                       static_cast<unsigned>(created.day()))
                                   : py::none();
    info["segments"] = database.BlockCount();
    info["addresses"] = AddressCount(database);
    info["countries"] = database.CountryCount();
    info["registries"] = database.CenterCount();
    py::dict perRegistry, perRegistry6;
    // The same index selects a registry's IPv4 blocks and its IPv6 segments, and a registry
    // without any still gets an entry of 0.
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        perRegistry[Utf8(center.Name)] = center.Blocks.size();
        perRegistry6[Utf8(center.Name)] = database.IPv6().CenterSegments(i).size();
    }
    info["segments_per_registry"] = perRegistry;
    py::list top;
    for (const TCountryShare& share : RankCountries(database))
        top.append(py::make_tuple(Utf8(CodeText(share.Country->Code)), share.Addresses, Utf8(share.Country->Name)));
    info["countries_by_addresses"] = top;
    info["ipv6_segments"] = database.IPv6().SegmentCount();
    // A /48 holds 2^16 = 65536 /64s, so a lone /56, 256 of them, shows as 0.00390625.
    info["ipv6_slash48s"] = Slash48s(IPv6Space(database));
    info["ipv6_segments_per_registry"] = perRegistry6;
    py::list top6;
    for (const TCountrySpace& share : RankCountriesIPv6(database))
        top6.append(py::make_tuple(Utf8(CodeText(share.Country->Code)), Slash48s(share.Space),
                                   Utf8(share.Country->Name)));
    info["countries_by_ipv6_slash48s"] = top6;
    return info;
}
