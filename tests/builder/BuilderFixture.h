#pragma once
// Small inputs for the database builder's tests.

#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"
#include "address/AddressText.h"
#include "support/TempFiles.h"

#include <string>
#include <vector>

namespace builder_fixture {

using testsupport::TTempFolder;

// Delegation statistics as the registries publish them: a version line, summaries, comments, records of
// every address family, extended records with an opaque id, statuses that must not become segments.
inline const std::string DelegationFixture =
    "# comment line of a registry's file\n"
    "2.3|ripencc|1404165599|9|19830705|20140630|+0200\n"
    "ripencc|*|ipv4|*|6|summary\n"
    "ripencc|*|asn|*|1|summary\n"
    "ripencc|FR|ipv4|2.0.0.0|1048576|20100712|allocated|a1b2c3\n"
    "ripencc|RS|ipv4|31.7.32.0|2048|20101027|assigned|d4e5\n"
    "ripencc|uk|ipv4|62.0.0.0|4096|19970401|allocated\n"
    "ripencc|EU|ipv4|2.16.0.0|524288|20100910|allocated\n"
    "ripencc||ipv4|2.56.0.0|256||available\n"
    "ripencc|ZZ|ipv4|2.57.0.0|256|20140101|reserved\n"
    "ripencc|FR|asn|1234|1|19930901|allocated\n"
    "ripencc|FR|ipv6|2001:600::|32|19990826|allocated\n"
    "\n"
    "afrinic|ZA|ipv4|41.0.0.0|2097152|20071126|allocated\n"
    "afrinic|SS|ipv4|41.79.100.0|1024|20120425|assigned\n"
    "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated\r\n"
    "lacnic|BR|ipv4|200.128.0.0|768|19980101|assigned\n"
    "arin|US|ipv4|3.0.0.0|16777216|19880223|assigned\n"
    "iana|ZZ|ipv4|0.0.0.0|16777216|19810901|reserved\n"
    "arin|US|ipv4|255.255.255.0|256|20140615|allocated";

// A tor geoip table: comments with the generation date, then decimal ranges.
inline const std::string TorFixture =
    "# Location Database Export\n"
    "#\n"
    "# Generated: Thu, 25 Jun 2026 04:33:59 GMT\n"
    "16777216,16777471,AU\n"             // 1.0.0.0 - 1.0.0.255
    "16777472,16778239,CN\n"             // 1.0.1.0 - 1.0.3.255: two CIDR blocks
    "33554433,33554438,??\n"             // 2.0.0.1 - 2.0.0.6: no country
    "50331647,50331904,US\n"             // 2.255.255.255 - 3.0.1.0: RIPE /8 then ARIN /8
    "687865856,687866111,RS\n"           // 41.0.0.0 - 41.0.0.255, AFRINIC /8
    "167837696,167837701,UK\n";          // 10.1.0.0 - 10.1.0.5, IANA space, UK read as GB

inline TCountryCode Code(const char* text) { return PackCode(text[0], text[1]); }

// A database built from the inputs in order and written to country.ip4 in the folder, with the
// builder's report.
struct TBuilt {
    std::string Path;
    TBuildReport Report;
};

inline TBuilt Build(const TTempFolder& folder, const std::vector<std::string>& inputs, TBuildOptions options,
                    TBodyMethod method = TBodyMethod::BZip2) {
    TDatabaseBuilder builder(options);
    for (const std::string& input : inputs)
        builder.AddInput(input);
    TBuildResult result = builder.Build();
    WriteDatabase(folder.Path("country.ip4"), result.Image, options.Tag, method);
    return {folder.Path("country.ip4"), std::move(result.Report)};
}

} // namespace builder_fixture
