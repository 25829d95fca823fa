#pragma once
// Collects the records of the builder's inputs and turns them into a database image.
//
// Overlaps: where records overlap, the record read later wins the addresses they share (inputs in the
// order given, lines in file order), so a later input can correct an earlier one. An earlier record
// keeps what is left of it: trimmed, split in two around the later record, or removed when nothing is
// left. The report counts the addresses that more than one record claimed.
//
// Merging: one record stays one segment, unless merging is asked for; then segments that touch and
// share country and registry become one, dated with the newer date.
//
// A text body (IPDB) can name only the five registries and the built-in country codes; records with
// another registry (AFRINIC) or country are left out before overlaps are resolved, and counted. A
// binary body (IPBB) carries AFRINIC as registry 6 and every other country its segments need.
//
// IPv6 records follow the same rules, among themselves: an IPv6 record never overlaps an IPv4 one.

#include "BuildIPv6.h"
#include "BuildTypes.h"
#include "format/DatabaseImage.h"
#include "InputReader.h"
#include "RecordOverlaps.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TBuildOptions {
    TDatabaseTag Tag = TDatabaseTag::Binary;
    bool Merge = false;
    uint32_t Date = 0; // YYYYMMDD for the header; 0: the newest date that the inputs state
};

enum class TDateSource { Option, Inputs, Today };

struct TBuildReport {
    uint64_t Records = 0;        // records accepted from the inputs
    uint64_t Segments = 0;       // segments in the image
    uint64_t Addresses = 0;      // addresses the segments cover
    size_t Countries = 0;        // distinct country codes among the segments
    size_t Registries = 0;       // distinct registries among the segments
    std::array<uint64_t, DropReasonCount> Dropped{};          // records, by reason
    std::array<uint64_t, DropReasonCount> DroppedAddresses{}; // their addresses, by reason
    std::vector<TCountryCode> UnknownCodes; // codes without reference data
    std::vector<TCountryCode> TextCodes;    // IPDB: codes left out because they are not built in
    uint64_t OverlapAddresses = 0;  // addresses claimed by more than one record
    uint64_t ChangedAddresses = 0;  // of those, where an overruled record named another country or registry
    uint64_t TrimmedRecords = 0;    // records that lost addresses to later ones but stayed
    uint64_t SplitRecords = 0;      // of those, records that became more than one segment
    uint64_t MergedSegments = 0;    // segments that merging removed
    std::vector<TCountryCode> AddedCountries; // countries the binary body adds
    std::vector<TNicCode> AddedRegistries;    // registries the binary body adds
    uint32_t Date = 0;
    TDateSource DateSource = TDateSource::Inputs;
    // The IPv6 records and prefixes, by the same rules. Unknown and text-only codes are listed above,
    // with the IPv4 ones; the countries and registries that the file adds serve both.
    TIPv6BuildReport IPv6;
};

// What Build gives: the image for the writer and the report for the summary.
struct TBuildResult {
    TDatabaseImage Image;
    TBuildReport Report;
};

class TDatabaseBuilder : public TRecordSink {
public:
    explicit TDatabaseBuilder(TBuildOptions options);
    ~TDatabaseBuilder() override;

    // Reads one input file; raises EBuildInputError naming file and line for a line it cannot read.
    TInputSummary AddInput(const std::string& path, const TInputProgressCallback& progress = {});

    // TRecordSink: the readers deliver here; tests may too.
    void AddRecord(const TBuildRecord& record) override;
    void DropRecord(TDropReason reason, const TBuildRecord& record) override;
    void AddRecord6(const TBuildRecord6& record) override;
    void DropRecord6(TDropReason reason, const TBuildRecord6& record) override;
    void StateDate(uint32_t date) override;

    // Resolves overlaps, merges if asked, and gives the image with the report. Call once.
    TBuildResult Build() const;

private:
    enum class TCodeKind : uint8_t { Unknown, BuiltIn, Reference };
    using TPiece = TOverlapPiece<TIPv4>; // a run of addresses that one record wins

    // The steps of Build, in order, besides resolving the overlaps.
    void ChooseDate(TBuildReport& report) const;
    void MakeBlocks(const std::vector<TPiece>& pieces, TDatabaseImage& image, TBuildReport& report) const;
    void TallyCodes(TDatabaseImage& image, TBuildReport& report) const;

    // Why a record of this country and registry cannot go into the file, or none.
    std::optional<TDropReason> RefusalOf(TCountryCode code, TNicCode nic);

    TBuildOptions FOptions;
    std::vector<TBuildRecord> FRecords; // in the order read: a later one wins an overlap
    std::vector<TBuildRecord6> FRecords6;
    std::unique_ptr<std::array<TCodeKind, 65536>> FCodeKinds;
    std::unique_ptr<std::array<bool, 65536>> FUnknownSeen, FTextSeen;
    TBuildReport FReport;
    uint32_t FNewestDate = 0;
};
