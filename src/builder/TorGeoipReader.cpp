/*
 * Turns a text line of an IPv4 range into records for the sink. A line that cannot be read raises
 * EBuildInputError before the sink is called, so no part of it is added.
 */
#include "TorGeoipReader.h"

#include "IanaRegistryTable.h"
#include "TextFields.h"

#include <array>

namespace {
constexpr const char* ExpectedLine = "expected first,last,CC with the addresses as decimal integers";
}

bool LooksLikeTorGeoip(std::string_view line) {
    std::array<std::string_view, 4> f;
    return SplitFields(line, ',', f) == 3 && ParseDecimal(f[0], 0xFFFFFFFFu) && ParseDecimal(f[1], 0xFFFFFFFFu) &&
           f[2].size() == 2;
}

void TTorGeoipReader::ParseLine(std::string_view line) {
    std::array<std::string_view, 4> f;
    if (SplitFields(line, ',', f) != 3)
        throw EBuildInputError(Format("not a tor geoip range: %s", ExpectedLine));
    // The maximum is the highest IPv4 address, so the casts to TIPv4 below lose nothing.
    const auto first = ParseDecimal(f[0], 0xFFFFFFFFu), last = ParseDecimal(f[1], 0xFFFFFFFFu);
    if (!first || !last)
        throw EBuildInputError(Format("not a tor geoip range: %s", ExpectedLine));
    if (*first > *last)
        throw EBuildInputError("range ends before it starts");
    TBuildRecord record;
    record.First = static_cast<TIPv4>(*first);
    record.Last = static_cast<TIPv4>(*last);
    record.Assigned = true;
    if (f[2] == "??") {
        // The dropped range is not split: it is filed under the registry of its first address,
        // even if it runs on into another's space.
        record.NIC = IanaRegistryOf(record.First);
        FSink.DropRecord(TDropReason::NoCountry, record);
        return;
    }
    const auto code = ParseCountryCode(f[2]);
    if (!code)
        throw EBuildInputError(Format("bad country code \"%.*s\"", static_cast<int>(f[2].size()), f[2].data()));
    record.Code = *code;

    // Runs of /8s that share a registry, then the CIDR blocks of each run.
    ForEachIanaRegistryRun(record.First, record.Last, [&](TIPv4 runFirst, TIPv4 runLast, TNicCode nic) {
        ForEachCidrBlock(runFirst, runLast, [&](TIPv4 blockFirst, TIPv4 blockLast) {
            TBuildRecord block = record;
            block.First = blockFirst;
            block.Last = blockLast;
            block.NIC = nic;
            FSink.AddRecord(block);
        });
    });
}
