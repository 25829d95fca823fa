/*
 * Collects into vectors what the range walkers pass to their callbacks: the prefixes covering one
 * range, as text, or the joined form of many ranges.
 */
#include "IPv6CidrCover.h"

#include <algorithm>

std::string IPv6PrefixText(TIPv6 first, int prefixLength) {
    return IPv6ToStr(first) + '/' + std::to_string(prefixLength);
}

std::vector<std::string> IPv6CidrCover(TIPv6 first, TIPv6 last) {
    std::vector<std::string> texts;
    ForEachIPv6Prefix(first, last, [&](TIPv6 prefix, int length) { texts.push_back(IPv6PrefixText(prefix, length)); });
    return texts;
}

std::vector<TIPv6Range> MergeIPv6Ranges(std::vector<TIPv6Range> ranges) {
    // Sorts the by-value copy, so a caller's lvalue vector keeps its order; ranges with equal
    // First land in unspecified order.
    std::sort(ranges.begin(), ranges.end(), [](const TIPv6Range& a, const TIPv6Range& b) { return a.First < b.First; });
    std::vector<TIPv6Range> merged;
    // The pair test accepts every pair, as bare ranges carry no data that could differ.
    ForEachJoinedIPv6Range(
        ranges.begin(), ranges.end(), [](const TIPv6Range& range) { return range; },
        [](const TIPv6Range&, const TIPv6Range&) { return true; },
        [&](const TIPv6Range& range, const TIPv6Range&) { merged.push_back(range); });
    return merged;
}
