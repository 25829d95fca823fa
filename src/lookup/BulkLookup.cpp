/*
 * Scans a text line by line for addresses, counts the distinct ones in a hash set and locates each
 * of them once. Run first reads the whole text into pending entries, whose written forms are
 * appended to one string; only when that string has stopped growing do the rows take views into
 * it. Host names are requested before the addresses are located and their answers collected
 * afterwards. The finished rows are what the two counting functions sum.
 */
#include "BulkLookup.h"

#include "address/AddressText.h"
#include "address/BulkResolver.h"
#include "LookupEngine.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// Setting bit 0x20 folds ASCII upper case to lower: 'A' (0x41) becomes 'a' (0x61).
inline bool IsHex(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline bool IsTokenChar(char c) { return IsHex(c) || c == ':' || c == '.'; }
inline bool IsWordChar(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || (c >= '0' && c <= '9'); }

// Four decimal numbers of 1 to 3 digits joined by dots: the length of that prefix of text, or 0.
size_t DottedQuadLength(std::string_view text) {
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return 0;
            ++i;
        }
        size_t digits = 0;
        // A fourth digit is still read so that it can be refused below: "1234" ends with digits at
        // 4.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3)
            return 0;
    }
    return i;
}

// The address that token (a run of token characters) is, if any: its text and its reading.
bool ReadToken(std::string_view token, std::string_view& text, TInputText& input) {
    while (!token.empty() && (token.back() == '.' || token.back() == ':'))
        token.remove_suffix(1);
    // Only dots are cut from the front, since an IPv6 address may begin with colons, as "::1"
    // does.
    while (!token.empty() && token.front() == '.')
        token.remove_prefix(1);
    if (token.size() < 2)
        return false;
    const bool colon = token.find(':') != std::string_view::npos;
    if (!colon) {
        // Only a whole dotted quad: "1.1" or "2.0.3" is a version, not an address.
        if (DottedQuadLength(token) != token.size())
            return false;
        input = ClassifyInput(token);
        text = token;
        return input.Kind == TInputKind::Address;
    }
    if (token.size() >= 3) {
        input = ClassifyInput(token);
        if (input.Kind == TInputKind::Address) {
            text = token;
            return true;
        }
    }
    // "10.1.2.3:8080": the address before the port.
    const size_t quad = DottedQuadLength(token);
    if (quad > 0 && quad < token.size() && token[quad] == ':') {
        text = token.substr(0, quad);
        input = ClassifyInput(text);
        return input.Kind == TInputKind::Address;
    }
    return false;
}

template <typename TFound>
void ScanLine(std::string_view line, TAddressPick pick, TFound&& found) {
    const size_t size = line.size();
    size_t i = 0;
    while (i < size) {
        if (!IsTokenChar(line[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < size && IsTokenChar(line[end]))
            ++end;
        // A run glued to a word ("v1.2.3.4x", "id=abc1::2" is fine, "zz1.2.3.4" is not) is no address.
        const bool apart = (i == 0 || !IsWordChar(line[i - 1])) && (end == size || !IsWordChar(line[end]));
        const std::string_view token = line.substr(i, end - i);
        // Moves past the run before judging it, so that the loop advances whether the run is taken
        // or refused.
        i = end;
        // A run without a dot or colon is a plain number or a word such as "404" or "dead".
        if (!apart || (token.find('.') == std::string_view::npos && token.find(':') == std::string_view::npos))
            continue;
        std::string_view text;
        TInputText input;
        if (ReadToken(token, text, input)) {
            found(text, input);
            if (pick == TAddressPick::FirstPerLine)
                return;
        }
    }
}

// The "\r" of a CRLF line end goes too, so a line that holds nothing else becomes empty and counts
// as blank.
std::string_view TrimBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A distinct address: family and value.
struct TAddressKey {
    uint64_t Hi = 0;
    uint64_t Lo = 0;
    bool IPv6 = false;
    friend bool operator==(const TAddressKey&, const TAddressKey&) = default;
};

TAddressKey KeyOf(const TInputText& input) {
    if (!input.IsIPv6)
        return {0, input.Address, false};
    return {input.Address6.Hi, input.Address6.Lo, true};
}

// The distinct addresses seen so far, each with the index of its entry: open addressing with linear
// probing in one array, since a log repeats its addresses and nearly every lookup finds one.
class TAddressSet {
public:
    // The number of slots must stay a power of two, because size - 1 serves as the mask for a
    // slot; Grow keeps to this by doubling.
    TAddressSet() : FSlots(1024) {}

    // Counts one occurrence of key; make() gives the index of its entry when the key is new. The count
    // lives beside the key, so that a repeat touches one place in memory.
    template <typename TMake>
    void Count(const TAddressKey& key, TMake&& make) {
        size_t at = Hash(key) & (FSlots.size() - 1);
        // An unused slot ends the probe. The set is kept at most half full, so there is always one
        // to stop at.
        while (FSlots[at].Used) {
            if (FSlots[at].Key == key) {
                ++FSlots[at].Count;
                return;
            }
            at = (at + 1) & (FSlots.size() - 1);
        }
        FSlots[at] = {key, make(), 1, true};
        // The 513th key in 1024 slots makes 1026 and doubles the table.
        if (++FCount * 2 > FSlots.size())
            Grow();
    }

    // each(index, count) for every distinct key.
    template <typename TEach>
    void ForEach(TEach&& each) const {
        // The order is that of the slots, not of first occurrence, so the caller must place each
        // count by its index.
        for (const TSlot& slot : FSlots)
            if (slot.Used)
                each(slot.Index, slot.Count);
    }

private:
    struct TSlot {
        TAddressKey Key;
        uint32_t Index = 0;
        uint32_t Count = 0;
        bool Used = false;
    };

    // Only the low bits choose a slot, so the shifts and multiplications carry the key's high bits
    // down into them. Without that, addresses that differ only high up would crowd into one long
    // probe run.
    static size_t Hash(const TAddressKey& key) {
        uint64_t h = key.Hi * 0x9E3779B97F4A7C15ull + key.Lo + (key.IPv6 ? 0x632BE59BD9B4E019ull : 0);
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }

    // The mask gains a bit, so each key has to be placed anew. The keys are known to be distinct,
    // so a free slot is all that is looked for, and the counts move along with them.
    void Grow() {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        for (const TSlot& slot : old) {
            if (!slot.Used)
                continue;
            size_t at = Hash(slot.Key) & (FSlots.size() - 1);
            while (FSlots[at].Used)
                at = (at + 1) & (FSlots.size() - 1);
            FSlots[at] = slot;
        }
    }

    std::vector<TSlot> FSlots;
    size_t FCount = 0;
};

// What a distinct entry was while the text is read.
struct TPendingRow {
    // An offset rather than a view, since the string of texts may move while it still grows.
    size_t TextAt = 0;
    size_t TextSize = 0;
    TInputText Input;
    bool HostName = false;
    // Host names are counted here as they are read; an address keeps 0 until the set hands over
    // its count after reading.
    uint64_t Count = 0;
};

constexpr size_t CheckEvery = 4096; // lines between looks at the cancel flag

} // namespace

void ForEachAddressInLine(std::string_view line, TAddressPick pick,
                          const std::function<void(std::string_view text, const TInputText& input)>& found) {
    ScanLine(line, pick, found);
}

TBulkLookup::TBulkLookup(TIPv4Database& database) : FDatabase(database) {}

TBulkResult TBulkLookup::Run(std::string_view text, const TBulkOptions& options, const std::atomic<bool>& cancel,
                             const std::function<void(int)>& progress) const {
    TBulkResult result;
    std::vector<TPendingRow> pending;
    TAddressSet addresses;
    std::unordered_map<std::string, uint32_t> names;

    // Adds a distinct entry and gives its index, which is also its place in result.Rows; that
    // keeps the rows in order of first occurrence.
    const auto addEntry = [&](std::string_view written, const TInputText& input, bool hostName) {
        TPendingRow row;
        row.TextAt = result.Texts->size();
        row.TextSize = written.size();
        row.Input = input;
        row.HostName = hostName;
        result.Texts->append(written);
        pending.push_back(row);
        return static_cast<uint32_t>(pending.size() - 1);
    };

    // Reading: 90 % of the progress, by bytes.
    const size_t total = text.size();
    size_t at = 0;
    uint64_t lineCount = 0;
    if (progress)
        progress(0);
    while (at < total) {
        const void* newline = std::memchr(text.data() + at, '\n', total - at);
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text.data()) : total;
        const std::string_view line = TrimBlanks(text.substr(at, end - at));
        // Steps over the newline. After a last line without one, at becomes total + 1, which ends
        // the loop and is why the progress takes the smaller of the two.
        at = end + 1;
        if (++lineCount % CheckEvery == 0) {
            if (cancel.load(std::memory_order_relaxed)) {
                // A new result drops the counts and texts gathered so far, so that a cancelled run
                // hands out nothing partial.
                result = TBulkResult();
                result.Cancelled = true;
                return result;
            }
            // Reading spans 0 to 900: 1000 of 2000 bytes gives 450.
            if (progress)
                progress(static_cast<int>(static_cast<double>(std::min(at, total)) * 900 / static_cast<double>(total)));
        }
        if (line.empty())
            continue;
        ++result.Lines;
        bool any = false;
        ScanLine(line, options.Pick, [&](std::string_view written, const TInputText& input) {
            any = true;
            ++result.Occurrences;
            // addEntry runs only for a new key, so the text kept is the one first written.
            addresses.Count(KeyOf(input), [&] { return addEntry(written, input, false); });
        });
        if (any)
            continue;
        // The whole trimmed line must be the host name; none is picked out of a longer line.
        if (options.Lookup && IsPlausibleHostName(line)) {
            ++result.Occurrences;
            // The 0 only holds the place until addEntry gives the index. Names are compared as
            // written, so "Example.org" and "example.org" are two entries.
            const auto [found, inserted] = names.try_emplace(std::string(line), 0);
            if (inserted) {
                TInputText input;
                input.Kind = TInputKind::HostName;
                found->second = addEntry(line, input, true);
            }
            ++pending[found->second].Count;
            continue;
        }
        ++result.LinesWithout;
    }

    // Has to wait until all lines are read, as the set alone holds the address counts. Host names
    // are not in the set and keep their own.
    addresses.ForEach([&pending](uint32_t index, uint32_t count) { pending[index].Count = count; });

    // Locating: each distinct address once, in batches, through the command line's engine. The segments
    // of both families are loaded (the window defers no section), so those found stay valid as long as
    // the database, past the batch that found them.
    TLookupEngine engine(FDatabase);
    std::unique_ptr<TBulkResolver> resolver;
    // One place for each entry; those of addresses stay invalid, which is how the last loop tells
    // them from host names.
    std::vector<std::shared_future<THostAnswer>> answers(pending.size());
    if (options.Lookup) {
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!pending[i].HostName)
                continue;
            // Made at the first host name, so a text without any creates no resolver.
            if (!resolver)
                resolver = std::make_unique<TBulkResolver>(options.Lookup, TAddressFamily::Any);
            answers[i] = resolver->Request(result.Texts->substr(pending[i].TextAt, pending[i].TextSize));
        }
    }

    result.Rows.resize(pending.size());
    constexpr size_t BatchSize = TLookupEngine::BatchSize;
    TInputText texts[BatchSize];
    TLocateRow rows[BatchSize];
    for (size_t first = 0; first < pending.size(); first += BatchSize) {
        if (cancel.load(std::memory_order_relaxed)) {
            result = TBulkResult();
            result.Cancelled = true;
            return result;
        }
        const size_t count = std::min(BatchSize, pending.size() - first);
        for (size_t i = 0; i < count; ++i) {
            const TPendingRow& entry = pending[first + i];
            // Entries of host names pass through the batches too, which keeps the indexes aligned;
            // they are located in the loop after this one.
            texts[i] = entry.Input;
            // The array is reused, so each row must be cleared of what the batch before left in
            // it.
            rows[i] = TLocateRow();
            // From here on Texts must not grow, since a reallocation would leave these views
            // dangling.
            rows[i].Input = std::string_view(*result.Texts).substr(entry.TextAt, entry.TextSize);
        }
        engine.LocateMany(texts, rows, count);
        for (size_t i = 0; i < count; ++i) {
            TBulkRow& out = result.Rows[first + i];
            out.Row = rows[i];
            out.Count = pending[first + i].Count;
        }
        // Reported at every 64th batch. As first stays below the number of entries, the value runs
        // from 900 to 999 at most.
        if (progress && (first / BatchSize) % 64 == 0)
            progress(900 + static_cast<int>(first * 100 / pending.size()));
    }
    // Host names: their answers, then their segments.
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!answers[i].valid())
            continue;
        TLocateRow& row = result.Rows[i].Row;
        // Waits until the name has been answered. The reference stays good because answers keeps
        // the shared state alive.
        const THostAnswer& answer = answers[i].get();
        if (!answer.Address) {
            row.Error = "not resolved";
            continue;
        }
        engine.Locate(*answer.Address, row);
    }
    // Adds occurrences rather than rows: an address in no segment that was seen five times adds 5.
    for (const TBulkRow& row : result.Rows)
        if (!row.Row.Located())
            result.NotLocated += row.Count;
    if (progress)
        progress(1000);
    return result;
}

namespace {

// The map lists names in ascending order and the stable sort keeps that order among equal counts:
// A 3, B 3, C 7 becomes C, A, B.
std::vector<TBulkCount> Sorted(std::map<std::string, uint64_t> counts) {
    std::vector<TBulkCount> list;
    list.reserve(counts.size());
    for (auto& [name, count] : counts)
        list.push_back({name, count});
    std::stable_sort(list.begin(), list.end(), [](const TBulkCount& a, const TBulkCount& b) { return a.Count > b.Count; });
    return list;
}

} // namespace

// Rows that were not located are left out, so the counts add up to Occurrences less NotLocated.
std::vector<TBulkCount> CountByCountry(const TBulkResult& result) {
    std::map<std::string, uint64_t> counts;
    for (const TBulkRow& row : result.Rows)
        if (row.Row.Located())
            counts[CodeText(SegmentOf(row.Row).Code)] += row.Count;
    return Sorted(std::move(counts));
}

// Groups by the text of the name, so segments whose centers share a name are summed together.
std::vector<TBulkCount> CountByRegistry(const TBulkResult& result) {
    std::map<std::string, uint64_t> counts;
    for (const TBulkRow& row : result.Rows)
        if (row.Row.Located())
            counts[SegmentOf(row.Row).Center->Name] += row.Count;
    return Sorted(std::move(counts));
}
