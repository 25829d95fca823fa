/*
 * Writes IPv6 ranges as prefix texts and joins ranges, with the header templates doing the
 * arithmetic.
 */
#include "IPv6CidrCover.h"

#include <utility>

std::string IPv6PrefixText(TIPv6 first, int prefixLength) {
    return IPv6ToStr(first) + '/' + std::to_string(prefixLength);
}

std::vector<std::string> IPv6CidrCover(TIPv6 first, TIPv6 last) {
    std::vector<std::string> texts;
    // When last is below first nothing is emitted, so the list stays empty.
    ForEachIPv6Prefix(first, last, [&](TIPv6 prefix, int length) { texts.push_back(IPv6PrefixText(prefix, length)); });
    return texts;
}

std::vector<TIPv6Range> MergeIPv6Ranges(std::vector<TIPv6Range> ranges) { return SortAndJoinRanges(std::move(ranges)); }
