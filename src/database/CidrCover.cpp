/*
 * Turns aligned blocks into prefix texts and merges ranges, leaving the splitting and joining to
 * the header's templates, which hand each result to a callback here.
 */
#include "CidrCover.h"

#include "AddressText.h"

#include <algorithm>
#include <bit>

int CidrPrefixLength(TIPv4 first, TIPv4 last) {
    // Counted in 64 bits, as the whole space is 2^32 addresses, giving length 0; 512 addresses
    // have nine trailing zero bits, giving 23.
    const uint64_t size = uint64_t{last} - first + 1;
    return 32 - std::countr_zero(size);
}

std::string CidrText(TIPv4 first, TIPv4 last) {
    return IPv4ToStr(first) + '/' + std::to_string(CidrPrefixLength(first, last));
}

std::vector<std::string> CidrCover(TIPv4 first, TIPv4 last) {
    std::vector<std::string> texts;
    ForEachCidrBlock(first, last, [&](TIPv4 blockFirst, TIPv4 blockLast) { texts.push_back(CidrText(blockFirst, blockLast)); });
    return texts;
}

std::vector<TAddressRange> MergeRanges(std::vector<TAddressRange> ranges) {
    // The join compares each range only with the current run, so it needs ascending first
    // addresses.
    std::sort(ranges.begin(), ranges.end(),
              [](const TAddressRange& a, const TAddressRange& b) { return a.First < b.First; });
    std::vector<TAddressRange> merged;
    ForEachJoinedRange(
        ranges.begin(), ranges.end(), [](const TAddressRange& range) { return range; },
        [](const TAddressRange&, const TAddressRange&) { return true; },
        [&](const TAddressRange& range, const TAddressRange&) { merged.push_back(range); });
    return merged;
}
