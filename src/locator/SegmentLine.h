#pragma once
// The text line that shows one segment in the locator's list.

#include "model/IPv4Types.h"
#include "model/CidrCover.h"
#include "model/IPv6CidrCover.h"
#include "model/IPv6Model.h"

#include <string>

// "first - last": StartIP and StartIP + Count - 1 (modulo 2^32) as dotted quads.
std::string SegmentLine(const TIPv4Block& block);
// "first - last" of an IPv6 segment, both in RFC 5952 text.
std::string SegmentLine(const TIPv6Segment& segment);
// The same lines for a range of addresses of either family.
std::string SegmentLine(const TAddressRange& range);
std::string SegmentLine(const TIPv6Range& range);
