#pragma once
// Reads the IPv4 country table that tor ships (/usr/share/tor/geoip): after the comment lines, one range
// per line, "first,last,CC", with both addresses as decimal integers. "??" marks a range of no country.
// Each range becomes the fewest CIDR-aligned segments that cover it exactly, split further only where the
// registry that administers the /8 (IANA's table) changes. The table states no delegation dates: every
// segment has date 0.

#include "BuildTypes.h"

class TTorGeoipReader : public TInputParser {
public:
    explicit TTorGeoipReader(TRecordSink& sink) : FSink(sink) {}
    void ParseLine(std::string_view line) override;

private:
    TRecordSink& FSink;
};

// Whether a data line reads as a tor geoip range.
bool LooksLikeTorGeoip(std::string_view line);

// Calls emit(first, last) for the fewest CIDR-aligned blocks that cover first..last exactly, in order.
template <typename TEmit>
void ForEachCidrBlock(TIPv4 first, TIPv4 last, TEmit&& emit) {
    uint64_t current = first;
    const uint64_t end = uint64_t{last} + 1;
    while (current < end) {
        // The largest block that starts aligned at current and does not pass the end.
        uint64_t size = current == 0 ? uint64_t{1} << 32 : current & (~current + 1);
        while (size > end - current)
            size >>= 1;
        emit(static_cast<TIPv4>(current), static_cast<TIPv4>(current + size - 1));
        current += size;
    }
}
