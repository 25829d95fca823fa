#include "CountryRanges.h"

#include "CountryChoices.h"
#include "base/Latin1.h"

std::optional<TCountryCode> FindListedCountry(const TIPv4Database& database, const std::string& text) {
    const std::string latin1 = Utf8ToLatin1(text);
    if (Latin1ToUtf8(latin1) != text)
        return std::nullopt;
    return TCountryChoices(database).Find(latin1);
}

void ForEachCountryRange(const std::vector<TIPv4Block*>& blocks, TRangeChoice choice,
                         const std::function<void(const TAddressRange&)>& emit) {
    if (!choice.Cidr && !choice.Merge) {
        // The window's lines, one per segment as it stands.
        for (const TIPv4Block* block : blocks)
            emit(BlockRange(block));
        return;
    }
    // A segment of no addresses (only a hand-made file has one) has no prefix and joins nothing.
    std::vector<const TIPv4Block*> kept;
    kept.reserve(blocks.size());
    for (const TIPv4Block* block : blocks)
        if (block->Count != 0)
            kept.push_back(block);
    if (!choice.Merge) {
        for (const TIPv4Block* block : kept)
            emit(BlockRange(block));
        return;
    }
    // All segments are the country's: touching ones join whatever registry delegated them.
    ForEachJoinedRange(
        kept.begin(), kept.end(), BlockRange, [](const TIPv4Block*, const TIPv4Block*) { return true; },
        [&](const TAddressRange& range, const TIPv4Block*) { emit(range); });
}

void ForEachCountryIPv6Range(const TIPv6SegmentList& segments, TRangeChoice choice,
                             const std::function<void(const TIPv6Range&)>& emit) {
    if (!choice.Merge) {
        for (const TIPv6Segment& segment : segments)
            emit(SegmentRange(segment));
        return;
    }
    ForEachJoinedRange(
        segments.begin(), segments.end(), [](const TIPv6Segment& segment) { return SegmentRange(segment); },
        [](const TIPv6Segment&, const TIPv6Segment&) { return true; },
        [&](const TIPv6Range& range, const TIPv6Segment&) { emit(range); });
}
