#pragma once
// Reads the IPv6 country table that tor ships (/usr/share/tor/geoip6): after the comment lines, one
// range per line, "first,last,CC", with both addresses in IPv6 text. "??" marks a range of no country.
// Each range becomes the fewest prefixes that cover it exactly, split further only where the registry
// that answers for the space (IANA's table) changes. The table states no delegation dates.

#include "BuildTypes.h"

class TTorGeoip6Reader : public TInputParser {
public:
    explicit TTorGeoip6Reader(TRecordSink& sink) : FSink(sink) {}
    void ParseLine(std::string_view line) override;

private:
    TRecordSink& FSink;
};

// Whether a data line reads as a tor geoip6 range.
bool LooksLikeTorGeoip6(std::string_view line);
