/*
 * Turns a text line of an IPv6 range into records for the sink. A range without a country goes to
 * the sink whole as a drop, while the others are cut by registry first and into prefixes second.
 */
#include "TorGeoip6Reader.h"

#include "model/IPv6CidrCover.h"
#include "IanaIPv6RegistryTable.h"
#include "TextFields.h"

#include <algorithm>
#include <array>

namespace {
constexpr const char* ExpectedLine = "expected first,last,CC with the addresses in IPv6 text";
}

bool LooksLikeTorGeoip6(std::string_view line) {
    std::array<std::string_view, 4> f;
    return SplitFields(line, ',', f) == 3 && StrToIPv6(f[0]) && StrToIPv6(f[1]) && f[2].size() == 2;
}

void TTorGeoip6Reader::ParseLine(std::string_view line) {
    std::array<std::string_view, 4> f;
    if (SplitFields(line, ',', f) != 3)
        throw EBuildInputError(Format("not a tor geoip6 range: %s", ExpectedLine));
    const auto first = StrToIPv6(f[0]), last = StrToIPv6(f[1]);
    if (!first || !last)
        throw EBuildInputError(Format("not a tor geoip6 range: %s", ExpectedLine));
    if (*last < *first)
        throw EBuildInputError("range ends before it starts");
    TBuildRecord6 record;
    record.First = *first;
    record.Last = *last;
    record.Assigned = true;
    // This must come before ParseCountryCode, which takes letters only and would make an error of
    // it.
    if (f[2] == "??") {
        record.NIC = IanaRegistryOfIPv6(record.First);
        FSink.DropRecord6(TDropReason::NoCountry, record);
        return;
    }
    const auto code = ParseCountryCode(f[2]);
    if (!code)
        throw EBuildInputError(Format("bad country code \"%.*s\"", static_cast<int>(f[2].size()), f[2].data()));
    record.Code = *code;

    // Runs of space under one registry, then the prefixes of each run.
    ForEachIanaIPv6Run(record.First, record.Last, [&](TIPv6 runFirst, TIPv6 runLast, TNicCode nic) {
        ForEachIPv6Prefix(runFirst, runLast, [&](TIPv6 prefix, int length) {
            // The copy carries the country over to the piece. Three addresses starting at
            // 2001:db8:: give a /127 and a /128.
            TBuildRecord6 piece = record;
            piece.First = prefix;
            piece.Last = PrefixLast(prefix, length);
            piece.NIC = nic;
            FSink.AddRecord6(piece);
        });
    });
}
