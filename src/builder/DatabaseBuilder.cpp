#include "DatabaseBuilder.h"

#include "database/AddressText.h"
#include "database/CountryTable.h"
#include "ReferenceCountries.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

// End is one past the last address, so that a run of the whole address space can be told.
struct TDatabaseBuilder::TPiece {
    uint64_t First;
    uint64_t End;
    uint32_t Index; // into the records
};

namespace {
struct TEvent {
    uint64_t At;
    uint32_t Index;
    bool Start;
};

uint32_t TodayDate() {
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    return static_cast<uint32_t>(static_cast<int>(today.year())) * 10000 + static_cast<unsigned>(today.month()) * 100 +
           static_cast<unsigned>(today.day());
}

bool IsTwoLetterCode(const char* code) {
    return std::strlen(code) == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

void CountDrop(TBuildReport& report, TDropReason reason, uint64_t addresses) {
    ++report.Dropped[static_cast<size_t>(reason)];
    report.DroppedAddresses[static_cast<size_t>(reason)] += addresses;
}
} // namespace

TDatabaseBuilder::TDatabaseBuilder(TBuildOptions options)
    : FOptions(options), FCodeKinds(std::make_unique<std::array<TCodeKind, 65536>>()),
      FUnknownSeen(std::make_unique<std::array<bool, 65536>>()), FTextSeen(std::make_unique<std::array<bool, 65536>>()) {
    FCodeKinds->fill(TCodeKind::Unknown);
    FUnknownSeen->fill(false);
    FTextSeen->fill(false);
    for (const TCountryRec& row : CountryTable)
        if (IsTwoLetterCode(row.Code))
            (*FCodeKinds)[PackCode(row.Code[0], row.Code[1])] = TCodeKind::BuiltIn;
    for (const TCountryRec* row : ReferenceCountries())
        if (IsTwoLetterCode(row->Code)) {
            TCodeKind& kind = (*FCodeKinds)[PackCode(row->Code[0], row->Code[1])];
            if (kind == TCodeKind::Unknown)
                kind = TCodeKind::Reference;
        }
}

TDatabaseBuilder::~TDatabaseBuilder() = default;

TInputSummary TDatabaseBuilder::AddInput(const std::string& path, const TInputProgressCallback& progress) {
    return ReadInput(path, *this, progress);
}

void TDatabaseBuilder::AddRecord(const TBuildRecord& record) {
    const TBuildRecord& kept = record;
    const TCodeKind kind = (*FCodeKinds)[kept.Code];
    if (kind == TCodeKind::Unknown) {
        if (!(*FUnknownSeen)[kept.Code]) {
            (*FUnknownSeen)[kept.Code] = true;
            FReport.UnknownCodes.push_back(kept.Code);
        }
        DropRecord(TDropReason::UnknownCountry, kept);
        return;
    }
    if (FOptions.Tag == TDatabaseTag::Text) {
        if (kept.NIC < NicIana || kept.NIC > NicBuiltInHighest) {
            DropRecord(TDropReason::TextRegistry, kept);
            return;
        }
        if (kind != TCodeKind::BuiltIn) {
            if (!(*FTextSeen)[kept.Code]) {
                (*FTextSeen)[kept.Code] = true;
                FReport.TextCodes.push_back(kept.Code);
            }
            DropRecord(TDropReason::TextCountry, kept);
            return;
        }
    }
    FRecords.push_back(kept);
}

void TDatabaseBuilder::DropRecord(TDropReason reason, const TBuildRecord& record) {
    CountDrop(FReport, reason, record.Addresses());
}

void TDatabaseBuilder::StateDate(uint32_t date) {
    if (date > FNewestDate && IsValidDate(date))
        FNewestDate = date;
}

TBuildResult TDatabaseBuilder::Build() const {
    TBuildResult result{{}, FReport};
    TBuildReport& report = result.Report;
    report.Records = FRecords.size();
    ChooseDate(report);
    const std::vector<TPiece> pieces = ResolveOverlaps(report);
    CountOverlapEffects(pieces, report);
    result.Image.Date = report.Date;
    MakeBlocks(pieces, result.Image, report);
    TallyCodes(result.Image, report);
    std::sort(report.UnknownCodes.begin(), report.UnknownCodes.end());
    std::sort(report.TextCodes.begin(), report.TextCodes.end());
    return result;
}

// The date option, else the newest date the inputs state, else today.
void TDatabaseBuilder::ChooseDate(TBuildReport& report) const {
    if (FOptions.Date != 0) {
        report.Date = FOptions.Date;
        report.DateSource = TDateSource::Option;
    } else if (FNewestDate != 0) {
        report.Date = FNewestDate;
        report.DateSource = TDateSource::Inputs;
    } else {
        report.Date = TodayDate();
        report.DateSource = TDateSource::Today;
    }
}

// Sweeps the record boundaries in address order; between two boundaries the covering record that was
// read last owns the addresses. Counts the addresses that more than one record claims.
std::vector<TDatabaseBuilder::TPiece> TDatabaseBuilder::ResolveOverlaps(TBuildReport& report) const {
    const std::vector<TBuildRecord>& records = FRecords;
    std::vector<TEvent> events;
    events.reserve(records.size() * 2);
    for (uint32_t i = 0; i < records.size(); ++i) {
        events.push_back({records[i].First, i, true});
        events.push_back({uint64_t{records[i].Last} + 1, i, false});
    }
    std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) { return a.At < b.At; });

    // The records that cover the current address. Records are kept in the order they were read, so the
    // highest index is the one read last.
    std::set<uint32_t> active;
    std::vector<TPiece> pieces;
    pieces.reserve(records.size());
    for (size_t k = 0; k < events.size();) {
        const uint64_t at = events[k].At;
        for (; k < events.size() && events[k].At == at; ++k) {
            if (events[k].Start)
                active.insert(events[k].Index);
            else
                active.erase(events[k].Index);
        }
        if (active.empty() || k == events.size())
            continue;
        const uint64_t next = events[k].At;
        const uint32_t owner = *active.rbegin();
        if (active.size() > 1) {
            report.OverlapAddresses += next - at;
            const TBuildRecord& winner = records[owner];
            for (const uint32_t other : active)
                if (records[other].Code != winner.Code || records[other].NIC != winner.NIC) {
                    report.ChangedAddresses += next - at;
                    break;
                }
        }
        if (!pieces.empty() && pieces.back().Index == owner && pieces.back().End == at)
            pieces.back().End = next;
        else
            pieces.push_back({at, next, owner});
    }
    return pieces;
}

// What the overlaps did to each record: removed it, trimmed it, or split it.
void TDatabaseBuilder::CountOverlapEffects(const std::vector<TPiece>& pieces, TBuildReport& report) const {
    std::vector<uint32_t> pieceCount(FRecords.size(), 0);
    std::vector<uint64_t> kept(FRecords.size(), 0);
    for (const TPiece& piece : pieces) {
        ++pieceCount[piece.Index];
        kept[piece.Index] += piece.End - piece.First;
    }
    for (size_t i = 0; i < FRecords.size(); ++i) {
        if (pieceCount[i] == 0) {
            CountDrop(report, TDropReason::Overlapped, FRecords[i].Addresses());
        } else if (kept[i] < FRecords[i].Addresses()) {
            ++report.TrimmedRecords;
            if (pieceCount[i] > 1)
                ++report.SplitRecords;
        }
    }
}

// One block a piece, or fewer when merging joins neighbours.
void TDatabaseBuilder::MakeBlocks(const std::vector<TPiece>& pieces, TDatabaseImage& image,
                                  TBuildReport& report) const {
    image.Blocks.reserve(pieces.size());
    constexpr uint64_t MaxCount = 0xFFFFFFFFu;
    for (const TPiece& piece : pieces) {
        const TBuildRecord& record = FRecords[piece.Index];
        const uint64_t first = piece.First;
        if (FOptions.Tag == TDatabaseTag::Text && first == 0xFFFFFFFFu) {
            CountDrop(report, TDropReason::TextAddress, 1);
            continue;
        }
        if (FOptions.Merge && !image.Blocks.empty()) {
            TImageBlock& last = image.Blocks.back();
            if (uint64_t{last.StartIP} + last.Count == first && last.Code == record.Code && last.NIC == record.NIC &&
                uint64_t{last.Count} + (piece.End - first) <= MaxCount) {
                last.Count += static_cast<uint32_t>(piece.End - first);
                last.Date = std::max(last.Date, record.Date);
                ++report.MergedSegments;
                continue;
            }
        }
        // Only a record of the whole address space is too large for one segment: it becomes two halves.
        const uint64_t size = piece.End - first;
        const uint64_t head = size > MaxCount ? size / 2 : size;
        image.Blocks.push_back({static_cast<TIPv4>(first), static_cast<uint32_t>(head), record.Date, record.Code,
                                record.NIC, record.Assigned});
        if (head < size)
            image.Blocks.push_back({static_cast<TIPv4>(first + head), static_cast<uint32_t>(size - head), record.Date,
                                    record.Code, record.NIC, record.Assigned});
    }
    report.Segments = image.Blocks.size();
}

// Counts addresses, countries and registries of the blocks, and adds to the image the countries and
// registries beyond the built-in ones that the blocks name.
void TDatabaseBuilder::TallyCodes(TDatabaseImage& image, TBuildReport& report) const {
    std::vector<uint8_t> countryUsed(65536, 0);
    std::array<uint8_t, NicHighest + 1> registryUsed{};
    for (const TImageBlock& block : image.Blocks) {
        report.Addresses += block.Count;
        if (!countryUsed[block.Code]) {
            countryUsed[block.Code] = 1;
            ++report.Countries;
            if ((*FCodeKinds)[block.Code] == TCodeKind::Reference) {
                const std::string code = CodeText(block.Code);
                const TCountryRec* row = FindReferenceCountry(code);
                image.Countries.push_back({block.Code, row->Name, row->Capital, row->Region, row->Currency,
                                           row->Population < 0 ? 0 : row->Population});
            }
        }
        if (block.NIC <= NicHighest && !registryUsed[block.NIC]) {
            registryUsed[block.NIC] = 1;
            ++report.Registries;
        }
    }
    for (TNicCode code = NicBuiltInHighest + 1; code <= NicHighest; ++code)
        if (registryUsed[code])
            image.Centers.push_back({code, RegistryName(code)});
    std::sort(image.Countries.begin(), image.Countries.end(),
              [](const TImageCountry& a, const TImageCountry& b) { return a.Code < b.Code; });
    for (const TImageCountry& country : image.Countries)
        report.AddedCountries.push_back(country.Code);
    for (const TImageCenter& center : image.Centers)
        report.AddedRegistries.push_back(center.Code);
}
