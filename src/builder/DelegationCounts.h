#pragma once
// A registry's delegation statistics state their own size: the version line gives the number of
// records, and a summary line per type (ipv4, ipv6, asn) the number of that type. A file cut short,
// or one that lost lines on the way, still passes its digest when the digest was made of the same
// damaged file; its counts then disagree with the records it holds. The counts are taken as the bytes
// arrive, so the file is read only once.
//
//   2|apnic|20140630|33307|19850701|20140627|+1000     version line: 33307 records
//   apnic|*|ipv4|*|24065|summary                       24065 ipv4 records

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class TDelegationCounts {
public:
    void Add(const char* data, size_t count);
    // After the last byte: empty when every stated count matches the records, else what disagrees,
    // such as "holds 14223 ipv4 records, its summary says 24065". A file that states no count (a tor
    // table, a file without version and summary lines) has nothing to disagree with.
    std::optional<std::string> Mismatch();

private:
    void Line(std::string_view line);

    std::string FLine;        // the part of a line that has arrived
    bool FOverlong = false;   // the line is longer than any statistics line: not one
    std::optional<uint64_t> FStatedTotal;
    std::map<std::string, uint64_t> FStated; // by type
    std::map<std::string, uint64_t> FRecords;
    uint64_t FTotal = 0;
};
