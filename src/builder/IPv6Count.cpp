/*
 * Prints and adds up 128-bit address counts, holding a result at the maximum where it would wrap.
 */
#include "IPv6Count.h"

namespace {
constexpr TIPv6Count MaxCount = ~TIPv6Count{0};
} // namespace

std::string IPv6CountText(TIPv6Count count) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
        count /= 10;
    } while (count != 0);
    return digits;
}

TIPv6Count IPv6Span(TIPv6 first, TIPv6 last) {
    return ((static_cast<TIPv6Count>(last.Hi) << 64) | last.Lo) - ((static_cast<TIPv6Count>(first.Hi) << 64) | first.Lo);
}

TIPv6Count IPv6RangeSize(TIPv6 first, TIPv6 last) {
    const TIPv6Count span = IPv6Span(first, last);
    // For the whole space the span is already 2^128 - 1, and adding 1 would give 0.
    return span == MaxCount ? MaxCount : span + 1;
}

TIPv6Count AddIPv6Counts(TIPv6Count a, TIPv6Count b) { return a > MaxCount - b ? MaxCount : a + b; }
