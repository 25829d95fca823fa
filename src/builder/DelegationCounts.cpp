/*
 * Checks a delegation file against the sizes it states while its bytes stream past. Add rebuilds
 * lines from chunks cut anywhere, Line files each as a stated count or a held record, and Mismatch
 * compares the two after the last byte.
 */
#include "DelegationCounts.h"

#include "DelegationStatsReader.h"
#include "TextFields.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Bounds the memory that FLine takes when the data has no line ends.
constexpr size_t MaxLine = 1024;

// Makes the types usable as map keys whatever their case, so "IPv4" and "ipv4" count together.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace

void TDelegationCounts::Add(const char* data, size_t count) {
    for (size_t i = 0; i < count;) {
        const char* end = static_cast<const char*>(std::memchr(data + i, '\n', count - i));
        const size_t piece = (end ? static_cast<size_t>(end - data) : count) - i;
        // Once a line is too long, its later pieces are skipped too, up to the line end, and it is
        // not counted at all.
        if (!FOverlong && FLine.size() + piece <= MaxLine)
            FLine.append(data + i, piece);
        else
            FOverlong = true;
        i += piece;
        if (end) {
            if (!FOverlong)
                Line(FLine);
            FLine.clear();
            FOverlong = false;
            ++i;
        }
    }
}

void TDelegationCounts::Line(std::string_view line) {
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
        return;
    std::array<std::string_view, 8> f;
    const size_t count = SplitFields(line, '|', f);
    // Must be tested before the record case: a version line has seven fields and would otherwise
    // count as a record.
    if (count >= 6 && IsDelegationVersion(f[0])) {
        if (!FStatedTotal) // the first version line; a second one is no record either
            FStatedTotal = ParseDecimal(f[3], UINT64_MAX / 2).value_or(UINT64_MAX);
        return;
    }
    if (count == 6 && f[5] == "summary") {
        // UINT64_MAX marks a count that is stated but unreadable. It differs from any number of
        // records held, so Mismatch reports it. A later summary line for the same type replaces
        // the earlier one.
        FStated[Lower(f[2])] = ParseDecimal(f[4], UINT64_MAX / 2).value_or(UINT64_MAX);
        return;
    }
    if (count >= 7) {
        ++FRecords[Lower(f[2])];
        ++FTotal;
    }
}

std::optional<std::string> TDelegationCounts::Mismatch() {
    if (!FLine.empty() && !FOverlong)
        Line(FLine); // a last line without its line end
    // Keeps a second call from counting the last line again.
    FLine.clear();
    // The address families first, as they matter most.
    std::vector<std::pair<std::string, uint64_t>> order;
    for (const char* family : {"ipv4", "ipv6"})
        if (const auto found = FStated.find(family); found != FStated.end())
            order.emplace_back(*found);
    for (const auto& entry : FStated)
        if (entry.first != "ipv4" && entry.first != "ipv6")
            order.push_back(entry);
    // Only types with a summary line are compared, and the first disagreement is returned. A
    // stated type without records counts as 0 held.
    for (const auto& [type, stated] : order) {
        const auto found = FRecords.find(type);
        const uint64_t held = found == FRecords.end() ? 0 : found->second;
        if (held != stated)
            return "holds " + std::to_string(held) + " " + type + " records, its summary says " +
                   (stated == UINT64_MAX ? std::string("no number") : std::to_string(stated));
    }
    if (FStatedTotal && *FStatedTotal != FTotal)
        return "holds " + std::to_string(FTotal) + " records, its version line says " +
               (*FStatedTotal == UINT64_MAX ? std::string("no number") : std::to_string(*FStatedTotal));
    return std::nullopt;
}
