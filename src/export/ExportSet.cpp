/*
 * Turns an export request into the address ranges to write. ResolveExportQuery checks the typed
 * names and prefixes against the database and raises EExportRequest at the first it cannot place;
 * SelectExportSet then gathers the ranges of the resolved codes, merges them and cuts out the
 * exceptions. Merging comes before cutting on both sides, because the subtraction passes through
 * ranges and cuts once, in ascending order. The prefix counts and the date text serve whoever
 * presents the result.
 */
#include "ExportSet.h"

#include "address/AddressText.h"
#include "model/CountryRanges.h"
#include "address/DottedQuad.h"
#include "model/Registries.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// The sizes must be compared first: std::equal reads as many characters of b as a has.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A registry by the name the database shows ("RIPE"), the one delegation files use ("ripencc") or,
// for a registry a file adds, the name the file gives it.
std::optional<TNicCode> FindRegistry(const TIPv4Database& database, const std::string& text) {
    // The first center that matches under any of its three names wins, whatever the case of the
    // letters.
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        if (SameLetters(center.Name, text) || SameLetters(RegistryName(center.Code), text) ||
            SameLetters(RegistryStatsName(center.Code), text))
            return center.Code;
    }
    return std::nullopt;
}

// Keeps the first occurrence, so the list stays in the order asked.
template <typename T>
void AddOnce(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Calls cut(first, last) for each piece of range that none of the cuts covers. Cuts are sorted and
// joined; next and previous step one address.
template <typename TRange, typename TNext, typename TPrevious>
std::vector<TRange> Subtract(const std::vector<TRange>& ranges, const std::vector<TRange>& cuts, TNext next,
                             TPrevious previous) {
    // Example: ranges 10..50 and 60..90 less cuts 20..30 and 45..70. The first range leaves 10..19
    // and 31..44, the second 71..90.
    std::vector<TRange> left;
    auto cut = cuts.begin();
    for (const TRange& range : ranges) {
        // Drops only cuts that end before this range. The inner loop moves a copy, since a cut
        // such as 45..70 can reach into the next range and must be met again there.
        while (cut != cuts.end() && cut->Last < range.First)
            ++cut;
        auto first = range.First;
        bool open = true; // first..range.Last is still to place
        for (auto c = cut; c != cuts.end() && c->First <= range.Last; ++c) {
            // With the cut starting above first there is a piece to keep, and stepping back from
            // its start cannot wrap.
            if (c->First > first)
                left.push_back({first, previous(c->First)});
            // Leaving here before the step below also means that next is applied only to an
            // address under range.Last, so it never wraps at the highest address.
            if (c->Last >= range.Last) {
                open = false;
                break;
            }
            first = next(c->Last);
        }
        if (open)
            left.push_back({first, range.Last});
    }
    return left;
}

} // namespace

TParsedPrefix ParsePrefixText(const std::string& text) {
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    std::optional<int> length;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            throw EExportRequest("--except " + text + ": the prefix length is no number");
        length = std::stoi(digits);
    }
    TParsedPrefix parsed;
    if (const auto ipv4 = ParseDottedQuad(address)) {
        const int bits = length.value_or(32);
        if (bits > 32)
            throw EExportRequest("--except " + text + ": an IPv4 prefix is at most 32 bits long");
        // Ones in the bits after the prefix: /8 gives 0x00FFFFFF. Length 32 is a case of its own
        // because shifting a 32-bit value by 32 is undefined.
        const TIPv4 host = bits == 0 ? ~TIPv4{0} : (bits == 32 ? 0 : ~TIPv4{0} >> bits);
        if ((*ipv4 & host) != 0)
            throw EExportRequest("--except " + text + ": bits are set after the prefix length");
        parsed.Range4 = {*ipv4, *ipv4 | host};
        return parsed;
    }
    if (const auto ipv6 = StrToIPv6(address)) {
        const int bits = length.value_or(128);
        if (bits > 128)
            throw EExportRequest("--except " + text + ": an IPv6 prefix is at most 128 bits long");
        if (!IsPrefixStart(*ipv6, bits))
            throw EExportRequest("--except " + text + ": bits are set after the prefix length");
        parsed.IPv6 = true;
        parsed.Range6 = {*ipv6, PrefixLast(*ipv6, bits)};
        return parsed;
    }
    throw EExportRequest("--except " + text + ": not an IPv4 or IPv6 prefix");
}

TExportSelection ResolveExportQuery(const TIPv4Database& database, const TExportQuery& query) {
    TExportSelection selection;
    selection.All = query.All;
    selection.IPv4 = query.IPv4;
    selection.IPv6 = query.IPv6;
    for (const std::string& text : query.Countries) {
        const auto code = FindListedCountry(database, text);
        if (!code)
            throw EExportRequest("unknown country: " + text);
        AddOnce(selection.Countries, *code);
    }
    for (const std::string& text : query.Registries) {
        const auto code = FindRegistry(database, text);
        if (!code)
            throw EExportRequest("unknown registry: " + text);
        AddOnce(selection.Registries, *code);
    }
    for (const std::string& text : query.Except) {
        const TParsedPrefix prefix = ParsePrefixText(text);
        if (prefix.IPv6)
            selection.Except6.push_back(prefix.Range6);
        else
            selection.Except4.push_back(prefix.Range4);
    }
    selection.Except4 = MergeRanges(std::move(selection.Except4));
    selection.Except6 = MergeIPv6Ranges(std::move(selection.Except6));
    return selection;
}

TExportSet SelectExportSet(const TIPv4Database& database, const TExportSelection& selection) {
    // Collects in any order and with repeats, as when a country and its registry are both asked
    // for; MergeRanges and MergeIPv6Ranges below turn this into a union.
    std::vector<TAddressRange> ranges4;
    std::vector<TIPv6Range> ranges6;
    const TRangeChoice merged{true, true};
    const auto add4 = [&](const std::vector<TIPv4Block*>& blocks) {
        ForEachCountryRange(blocks, merged, [&](const TAddressRange& range) { ranges4.push_back(range); });
    };
    const auto add6 = [&](const TIPv6SegmentList& segments) {
        ForEachCountryIPv6Range(segments, merged, [&](const TIPv6Range& range) { ranges6.push_back(range); });
    };
    if (selection.All) {
        for (const TIPv4Block& block : database.Blocks())
            if (block.Count != 0)
                ranges4.push_back(BlockRange(&block));
        for (const TIPv6Segment& segment : database.IPv6().Segments())
            ranges6.push_back(SegmentRange(segment));
    }
    for (const TCountryCode code : selection.Countries) {
        if (const auto* blocks = database.CountryBlocks(code))
            add4(*blocks);
        add6(database.CountryIPv6(code));
    }
    for (const TNicCode code : selection.Registries) {
        const int index = database.FindCenter(code);
        // A registry this database has no center for adds nothing and raises no error; unknown
        // names were refused by ResolveExportQuery.
        if (index < 0)
            continue;
        add4(database.GetCenter(index).Blocks);
        add6(database.CenterIPv6(code));
    }
    TExportSet set;
    // The family choice takes effect only here: a family not wanted was collected but stays empty
    // in the set.
    if (selection.IPv4)
        set.IPv4 = SubtractRanges(MergeRanges(std::move(ranges4)), selection.Except4);
    if (selection.IPv6)
        set.IPv6 = SubtractIPv6Ranges(MergeIPv6Ranges(std::move(ranges6)), selection.Except6);
    return set;
}

std::vector<TAddressRange> SubtractRanges(const std::vector<TAddressRange>& ranges,
                                          const std::vector<TAddressRange>& cuts) {
    // The plain steps by one are enough, because Subtract never steps beyond either end of the
    // address space.
    return Subtract(ranges, cuts, [](TIPv4 a) { return a + 1; }, [](TIPv4 a) { return a - 1; });
}

std::vector<TIPv6Range> SubtractIPv6Ranges(const std::vector<TIPv6Range>& ranges, const std::vector<TIPv6Range>& cuts) {
    return Subtract(ranges, cuts, NextIPv6, PreviousIPv6);
}

size_t PrefixCount(const std::vector<TAddressRange>& ranges) {
    size_t count = 0;
    for (const TAddressRange& range : ranges)
        ForEachCidrBlock(range.First, range.Last, [&](TIPv4, TIPv4) { ++count; });
    return count;
}

size_t PrefixCount(const std::vector<TIPv6Range>& ranges) {
    size_t count = 0;
    for (const TIPv6Range& range : ranges)
        ForEachIPv6Prefix(range.First, range.Last, [&](TIPv6, int) { ++count; });
    return count;
}

std::string IsoDateText(std::chrono::year_month_day date) {
    // An impossible date, such as one with month 0, gives an empty text instead of digits that
    // look like a date.
    if (!date.ok())
        return "";
    return Format("%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
}
