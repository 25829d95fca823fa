#pragma once
// Reads the registries' delegation statistics, standard and extended:
//   version line   2|ripencc|1404165599|85681|19830705|20140630|+0200
//   summary line   ripencc|*|ipv4|*|49932|summary
//   record         ripencc|FR|ipv4|2.0.0.0|1048576|20100712|allocated[|opaque-id|...]
// IPv4 and IPv6 records with the status allocated or assigned become records (an ipv6 record's value is
// its prefix length); other address families (asn) are skipped and other statuses (available, reserved)
// are dropped with their reason. The version line's end date and every record's date are stated to
// the sink.

#include "BuildTypes.h"

class TDelegationStatsReader : public TInputParser {
public:
    explicit TDelegationStatsReader(TRecordSink& sink) : FSink(sink) {}
    void ParseLine(std::string_view line) override;

    // Records of other address families (asn) and other types, skipped.
    uint64_t OtherRecords() const { return FOtherRecords; }

private:
    void ParseRecord(TNicCode nic, std::string_view cc, std::string_view start,
                     std::string_view value, std::string_view date, std::string_view status);
    void ParseRecord6(TNicCode nic, std::string_view cc, std::string_view start,
                      std::string_view value, std::string_view date, std::string_view status);

    TRecordSink& FSink;
    uint64_t FOtherRecords = 0;
};

// Whether a data line reads as delegation statistics: a version, summary or record line.
bool LooksLikeDelegationStats(std::string_view line);
// "2" or "2.3": the format version that opens a version line.
bool IsDelegationVersion(std::string_view field);
