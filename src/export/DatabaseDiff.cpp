/*
 * Compares two databases by the country each address answers with, and writes the outcome as text,
 * TSV or JSON. Each database is first flattened, per family, into ascending runs that do not
 * overlap; DiffRuns then walks both run lists side by side and keeps the stretches whose countries
 * differ. TallyChanges sums those stretches per country, and the two writers append changes or
 * tally to the caller's string. Around an update the order of calls matters: LoadPreviousDatabase
 * must read the old file before it is replaced, and PrintUpdateChanges reads the same path
 * afterwards.
 */
#include "DatabaseDiff.h"

#include "address/AddressText.h"
#include "model/CountryRanges.h"
#include "rows/TerminalText.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace {

TIPv4 PreviousOf(TIPv4 address) { return address - 1; }
TIPv6 PreviousOf(TIPv6 address) { return PreviousIPv6(address); }

template <typename TRange>
struct TCodeRun {
    TRange Range;
    TCountryCode Code;
};

// Relies on the blocks coming in ascending order of first address, since each is compared with the
// last run only. DE on 0..99 followed by AT on 50..149 gives DE 0..99 and AT 100..149.
std::vector<TCodeRun<TAddressRange>> CodeRuns(const TIPv4Database& database) {
    std::vector<TCodeRun<TAddressRange>> runs;
    for (const TIPv4Block& block : database.Blocks()) {
        // An empty block covers no address, so it must not become a run.
        if (block.Count == 0)
            continue;
        TAddressRange range = BlockRange(&block);
        if (!runs.empty() && range.First <= runs.back().Range.Last) { // overlaps: the earlier segment answers
            if (range.Last <= runs.back().Range.Last)
                continue;
            // Cannot wrap: this range ends beyond the last run, so that run ends below the highest
            // address.
            range.First = runs.back().Range.Last + 1;
        }
        // Joining makes the runs independent of how a database splits its segments, so a country's
        // space cut up differently on the two sides still compares as equal.
        if (!runs.empty() && runs.back().Code == block.Code && RangesTouch(runs.back().Range, range))
            runs.back().Range.Last = range.Last;
        else
            runs.push_back({range, block.Code});
    }
    return runs;
}

// The IPv6 twin of CodeRuns, with the same need for ascending segments and the same rule that the
// earlier one wins an overlap.
std::vector<TCodeRun<TIPv6Range>> CodeRuns6(const TIPv4Database& database) {
    std::vector<TCodeRun<TIPv6Range>> runs;
    for (const TIPv6Segment& segment : database.IPv6().Segments()) {
        TIPv6Range range = SegmentRange(segment);
        if (!runs.empty() && range.First <= runs.back().Range.Last) {
            if (range.Last <= runs.back().Range.Last)
                continue;
            range.First = NextIPv6(runs.back().Range.Last);
        }
        if (!runs.empty() && runs.back().Code == segment.Code && RangesTouch(runs.back().Range, range))
            runs.back().Range.Last = range.Last;
        else
            runs.push_back({range, segment.Code});
    }
    return runs;
}

// Walks both runs from the lowest address to the highest, one piece at a time in which neither side
// changes, and keeps the pieces whose countries differ, joined where they touch.
template <typename TChange, typename TRange, typename TAddress, typename TNext>
std::vector<TChange> DiffRuns(const std::vector<TCodeRun<TRange>>& before, const std::vector<TCodeRun<TRange>>& after,
                              TAddress highest, TNext next) {
    // Example: DE on 0..99 before and on 50..149 after. The pieces are 0..49 (DE to none, kept),
    // 50..99 (DE on both sides, dropped) and 100..149 (none to DE, kept); at 150 both lists are
    // used up and the walk ends.
    std::vector<TChange> changes;
    size_t i = 0, j = 0;
    TAddress cursor{};
    for (;;) {
        // The cursor only moves up, so a run that ends below it is finished for good and each list
        // is passed once.
        while (i < before.size() && before[i].Range.Last < cursor)
            ++i;
        while (j < after.size() && after[j].Range.Last < cursor)
            ++j;
        if (i == before.size() && j == after.size())
            break;
        TAddress end = highest;
        // Sets code to one side's country at cursor and pulls end back to the last address for
        // which that holds. After the calls for both sides, end is the nearer of the two limits.
        const auto limit = [&](const std::vector<TCodeRun<TRange>>& runs, size_t k, TCountryCode& code) {
            code = NoCountry;
            // A side with no runs left has no country up to the highest address, so it leaves end
            // alone.
            if (k == runs.size())
                return;
            if (runs[k].Range.First <= cursor) {
                code = runs[k].Code;
                end = std::min(end, runs[k].Range.Last);
            } else {
                // The run starts above cursor, so its first address is at least 1 and stepping
                // back cannot wrap.
                end = std::min(end, PreviousOf(runs[k].Range.First)); // up to where the run starts
            }
        };
        TCountryCode old = NoCountry, now = NoCountry;
        limit(before, i, old);
        limit(after, j, now);
        if (old != now) {
            // A border between pieces need not change either country: a run whose own code is
            // NoCountry beside a gap is one such case, and its pieces are joined here.
            if (!changes.empty() && changes.back().Old == old && changes.back().New == now &&
                RangesTouch(changes.back().Range, TRange{cursor, end}))
                changes.back().Range.Last = end;
            else
                changes.push_back({{cursor, end}, old, now});
        }
        // Stepping past the highest address would wrap to 0 and start the walk again.
        if (end == highest)
            break;
        cursor = next(end);
    }
    return changes;
}

} // namespace

TDatabaseDiff DiffDatabases(const TIPv4Database& before, const TIPv4Database& after) {
    TDatabaseDiff diff;
    diff.IPv4 = DiffRuns<TCountryChange>(CodeRuns(before), CodeRuns(after), TIPv4{0xFFFFFFFFu},
                                         [](TIPv4 a) { return a + 1; });
    diff.IPv6 = DiffRuns<TCountryChange6>(CodeRuns6(before), CodeRuns6(after), IPv6Highest, NextIPv6);
    return diff;
}

std::vector<TCountryTally> TallyChanges(const TDatabaseDiff& diff) {
    std::vector<TCountryTally> tally;
    // Finds the country's entry or adds one. The reference lasts only until the next addition,
    // which may move the entries, so the callers use it at once.
    const auto entry = [&tally](TCountryCode code) -> TCountryTally& {
        for (TCountryTally& t : tally)
            if (t.Code == code)
                return t;
        return tally.emplace_back(TCountryTally{code});
    };
    // A change from DE to AT counts twice, as lost by DE and gained by AT; where one side has no
    // country, only the other gets an entry.
    for (const TCountryChange& change : diff.IPv4) {
        if (change.Old != NoCountry)
            entry(change.Old).Lost4 += change.Range.Addresses();
        if (change.New != NoCountry)
            entry(change.New).Gained4 += change.Range.Addresses();
    }
    for (const TCountryChange6& change : diff.IPv6) {
        const TIPv6Count size = IPv6RangeSize(change.Range.First, change.Range.Last);
        // The two calls of entry name the same code, so at most the first adds an entry and the
        // second finds it in place.
        if (change.Old != NoCountry)
            entry(change.Old).Lost6 = AddIPv6Counts(entry(change.Old).Lost6, size);
        if (change.New != NoCountry)
            entry(change.New).Gained6 = AddIPv6Counts(entry(change.New).Gained6, size);
    }
    std::sort(tally.begin(), tally.end(), [](const TCountryTally& a, const TCountryTally& b) {
        // Gains and losses are added, not netted: +256 -1024 weighs 1280, and a country that
        // gained as much as it lost still ranks by the space that moved.
        const uint64_t a4 = a.Gained4 + a.Lost4, b4 = b.Gained4 + b.Lost4;
        if (a4 != b4)
            return a4 > b4;
        const TIPv6Count a6 = AddIPv6Counts(a.Gained6, a.Lost6), b6 = AddIPv6Counts(b.Gained6, b.Lost6);
        if (a6 != b6)
            return a6 > b6;
        // std::sort does not keep equal entries in order, so the code text settles ties and the
        // output stays repeatable.
        return CodeText(a.Code) < CodeText(b.Code);
    });
    return tally;
}

namespace {

// For JSON the result carries its own quotes, because null must go out without them; callers add
// none.
std::string CodeField(TCountryCode code, TDiffFormat format) {
    if (code == NoCountry)
        return format == TDiffFormat::Text ? "-" : format == TDiffFormat::Json ? "null" : "";
    // codes come from the file: in JSON only letters and digits go out as they are
    std::string text = CodeText(code);
    if (format == TDiffFormat::Json) {
        std::string quoted = "\"";
        for (const char c : text)
            quoted += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : Format("\\u%04x", static_cast<unsigned char>(c));
        return quoted + "\"";
    }
    return text;
}

void AppendChange(std::string& out, const std::string& prefix, TCountryCode old, TCountryCode now, TDiffFormat format) {
    switch (format) {
    case TDiffFormat::Text:
        out += prefix + " " + CodeField(old, format) + " -> " + CodeField(now, format) + "\n";
        return;
    case TDiffFormat::Tsv:
        out += prefix + "\t" + CodeField(old, format) + "\t" + CodeField(now, format) + "\n";
        return;
    case TDiffFormat::Json:
        out += "{\"prefix\": \"" + prefix + "\", \"old\": " + CodeField(old, format) + ", \"new\": " +
               CodeField(now, format) + "}\n";
        return;
    }
}

} // namespace

void WriteDiff(const TDatabaseDiff& diff, TDiffFormat format, std::string& out) {
    if (format == TDiffFormat::Tsv)
        out += "prefix\told\tnew\n";
    for (const TCountryChange& change : diff.IPv4)
        ForEachCidrBlock(change.Range.First, change.Range.Last, [&](TIPv4 first, TIPv4 last) {
            AppendChange(out, CidrText(first, last), change.Old, change.New, format);
        });
    for (const TCountryChange6& change : diff.IPv6)
        ForEachIPv6Prefix(change.Range.First, change.Range.Last, [&](TIPv6 first, int length) {
            AppendChange(out, IPv6PrefixText(first, length), change.Old, change.New, format);
        });
}

void WriteDiffSummary(const std::vector<TCountryTally>& tally, TDiffFormat format, std::string& out) {
    if (format == TDiffFormat::Tsv)
        out += "country\tipv4_gained\tipv4_lost\tipv6_gained\tipv6_lost\n";
    for (const TCountryTally& t : tally) {
        // The counts go into the JSON lines as bare numbers, without quotes.
        const std::string g4 = std::to_string(t.Gained4), l4 = std::to_string(t.Lost4);
        const std::string g6 = IPv6CountText(t.Gained6), l6 = IPv6CountText(t.Lost6);
        switch (format) {
        case TDiffFormat::Text:
            out += CodeField(t.Code, format) + "  IPv4 +" + g4 + " -" + l4 + "  IPv6 +" + g6 + " -" + l6 + "\n";
            break;
        case TDiffFormat::Tsv:
            out += CodeField(t.Code, format) + "\t" + g4 + "\t" + l4 + "\t" + g6 + "\t" + l6 + "\n";
            break;
        case TDiffFormat::Json:
            out += "{\"country\": " + CodeField(t.Code, format) + ", \"ipv4_gained\": " + g4 + ", \"ipv4_lost\": " + l4 +
                   ", \"ipv6_gained\": " + g6 + ", \"ipv6_lost\": " + l6 + "}\n";
            break;
        }
    }
}

// A null result makes PrintUpdateChanges print nothing. When loading throws, the partly filled
// database is discarded with the pointer.
std::unique_ptr<TIPv4Database> LoadPreviousDatabase(const std::string& path) {
    auto database = std::make_unique<TIPv4Database>();
    try {
        database->LoadFromFile(path, TLinkScope::Lookup);
    } catch (const std::exception&) {
        return nullptr; // a first run, or a file that update is about to put right
    }
    return database;
}

void PrintUpdateChanges(std::ostream& out, const TIPv4Database* before, const std::string& path, size_t top) {
    if (before == nullptr)
        return;
    TIPv4Database after;
    try {
        after.LoadFromFile(path, TLinkScope::Lookup);
    } catch (const std::exception& e) { // the update itself is done: only its summary is missing
        out << "Changes: not known: " << TerminalSafe(e.what()) << '\n'; // the message names the file
        return;
    }
    const std::vector<TCountryTally> tally = TallyChanges(DiffDatabases(*before, after));
    // Empty exactly when no address changed country, since every change has a country on at least
    // one side.
    if (tally.empty()) {
        out << "Changes: none\n";
        return;
    }
    out << "Changes: " << tally.size() << (tally.size() == 1 ? " country" : " countries") << '\n';
    std::string lines;
    // The minimum keeps the end iterator inside the tally when top is larger than it; with top 0
    // only the heading and the "more" line appear.
    const std::vector<TCountryTally> shown(tally.begin(), tally.begin() + static_cast<long>(std::min(top, tally.size())));
    WriteDiffSummary(shown, TDiffFormat::Text, lines);
    size_t at = 0;
    while (at < lines.size()) {
        const size_t end = lines.find('\n', at);
        // Each summary line ends in a line break, so find succeeds, and the + 1 takes the break
        // along with the line.
        out << "  " << lines.substr(at, end - at + 1);
        at = end + 1;
    }
    if (tally.size() > top)
        out << "  and " << tally.size() - top << " more (ornavo-cli diff --summary lists them all)\n";
}
