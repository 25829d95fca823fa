#include "SegmentLine.h"

#include "address/AddressText.h"
#include "address/IPv6Address.h"

std::string SegmentLine(const TIPv4Block& block) {
    // Unsigned arithmetic wraps a segment that runs past 255.255.255.255, as the list has always shown it.
    const TIPv4 last = block.StartIP + block.Count - 1u;
    return IPv4ToStr(block.StartIP) + " - " + IPv4ToStr(last);
}

std::string SegmentLine(const TIPv6Segment& segment) {
    return IPv6ToStr(segment.First) + " - " + IPv6ToStr(segment.Last());
}

std::string SegmentLine(const TAddressRange& range) {
    return IPv4ToStr(range.First) + " - " + IPv4ToStr(range.Last);
}

std::string SegmentLine(const TIPv6Range& range) {
    return IPv6ToStr(range.First) + " - " + IPv6ToStr(range.Last);
}
