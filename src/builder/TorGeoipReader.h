#pragma once
// Reads the IPv4 country table that tor ships (/usr/share/tor/geoip): after the comment lines, one range
// per line, "first,last,CC", with both addresses as decimal integers. "??" marks a range of no country.
// Each range becomes the fewest CIDR-aligned segments that cover it exactly, split further only where the
// registry that administers the /8 (IANA's table) changes. The table states no delegation dates: every
// segment has date 0.

#include "BuildTypes.h"
#include "model/CidrCover.h" // ForEachCidrBlock cuts each range

class TTorGeoipReader : public TInputParser {
public:
    explicit TTorGeoipReader(TRecordSink& sink) : FSink(sink) {}
    void ParseLine(std::string_view line) override;

private:
    TRecordSink& FSink;
};

// Whether a data line reads as a tor geoip range.
bool LooksLikeTorGeoip(std::string_view line);
