/*
 * Gathers records through the sink methods and turns them into a database image in Build. Each
 * record passes RefusalOf on arrival, so one that the file cannot name is counted as dropped and
 * never takes addresses from another. Build resolves the IPv4 overlaps and makes the blocks, has
 * the IPv6 prefixes built, and tallies codes last, because the tally needs both lists. FRecords
 * and FRecords6 keep the order of arrival, which decides who wins an overlap.
 */
#include "DatabaseBuilder.h"

#include "address/AddressText.h"
#include "model/CountryTable.h"
#include "ReferenceCountries.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// The date in UTC, as system_clock counts it, so around midnight it can differ from the local one.
uint32_t TodayDate() {
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    return static_cast<uint32_t>(static_cast<int>(today.year())) * 10000 + static_cast<unsigned>(today.month()) * 100 +
           static_cast<unsigned>(today.day());
}

// The length is tested first, so code[1] is read only when it exists. Table rows that fail this
// test are passed over by the constructor.
bool IsTwoLetterCode(const char* code) {
    return std::strlen(code) == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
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
            // A code in both tables stays BuiltIn: a text body may then name it, and a binary body
            // need not add it.
            if (kind == TCodeKind::Unknown)
                kind = TCodeKind::Reference;
        }
}

TDatabaseBuilder::~TDatabaseBuilder() = default;

TInputSummary TDatabaseBuilder::AddInput(const std::string& path, const TInputProgressCallback& progress) {
    return ReadInput(path, *this, progress);
}

// Tests the country's reference data first, then, for a text body only, the registry and the
// built-in table; the first failure is the reason given. It also notes refused codes in the
// report, so it is more than a query.
std::optional<TDropReason> TDatabaseBuilder::RefusalOf(TCountryCode code, TNicCode nic) {
    const TCodeKind kind = (*FCodeKinds)[code];
    if (kind == TCodeKind::Unknown) {
        // The flag lets each code into the list once, however many records carry it.
        if (!(*FUnknownSeen)[code]) {
            (*FUnknownSeen)[code] = true;
            FReport.UnknownCodes.push_back(code);
        }
        return TDropReason::UnknownCountry;
    }
    if (FOptions.Tag == TDatabaseTag::Text) {
        if (nic < NicIana || nic > NicBuiltInHighest)
            return TDropReason::TextRegistry;
        if (kind != TCodeKind::BuiltIn) {
            if (!(*FTextSeen)[code]) {
                (*FTextSeen)[code] = true;
                FReport.TextCodes.push_back(code);
            }
            return TDropReason::TextCountry;
        }
    }
    return std::nullopt;
}

// A refused record takes the same way as one that a reader drops itself, so both are counted in
// one place.
void TDatabaseBuilder::AddRecord(const TBuildRecord& record) {
    if (const auto refusal = RefusalOf(record.Code, record.NIC))
        DropRecord(*refusal, record);
    else
        FRecords.push_back(record);
}

void TDatabaseBuilder::AddRecord6(const TBuildRecord6& record) {
    if (const auto refusal = RefusalOf(record.Code, record.NIC))
        DropRecord6(*refusal, record);
    else
        FRecords6.push_back(record);
}

void TDatabaseBuilder::DropRecord6(TDropReason reason, const TBuildRecord6& record) {
    CountDrop(FReport.IPv6, reason, record.First, record.Last);
}

void TDatabaseBuilder::DropRecord(TDropReason reason, const TBuildRecord& record) {
    CountDrop(FReport, reason, record.First, record.Last);
}

void TDatabaseBuilder::StateDate(uint32_t date) {
    // YYYYMMDD numbers compare in calendar order. FNewestDate starts at 0, so a date of 0 never
    // gets past the first test.
    if (date > FNewestDate && IsValidDate(date))
        FNewestDate = date;
}

TBuildResult TDatabaseBuilder::Build() const {
    // Works on a copy of the report, so the counts gathered from the inputs stay as they were.
    TBuildResult result{{}, FReport};
    TBuildReport& report = result.Report;
    report.Records = FRecords.size();
    ChooseDate(report);
    const std::vector<TPiece> pieces = ResolveOverlaps(FRecords, report);
    CountOverlapEffects(FRecords, pieces, report);
    result.Image.Date = report.Date;
    MakeBlocks(pieces, result.Image, report);
    result.Image.IPv6 = BuildIPv6Segments(FRecords6, FOptions.Merge, report.IPv6);
    TallyCodes(result.Image, report);
    // The codes were noted in order of arrival; sorting makes the list independent of the order of
    // the inputs.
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

// One block a piece, or fewer when merging joins neighbours.
void TDatabaseBuilder::MakeBlocks(const std::vector<TPiece>& pieces, TDatabaseImage& image,
                                  TBuildReport& report) const {
    image.Blocks.reserve(pieces.size());
    constexpr uint64_t MaxCount = 0xFFFFFFFFu;
    // A view, so the last piece can be left out below without copying the vector.
    std::span<const TPiece> kept(pieces);
    // A text line cannot name a segment that starts at the last address; such a piece can only be the last.
    if (FOptions.Tag == TDatabaseTag::Text && !kept.empty() && kept.back().First == 0xFFFFFFFFu) {
        CountDrop(report, TDropReason::TextAddress, kept.back().First, kept.back().Last);
        kept = kept.first(kept.size() - 1);
    }
    uint64_t runs = 0;
    // The condition keeps merging from making a run whose size does not fit the 32-bit count. The
    // sum is done in 64 bits, since in 32 bits the whole address space would wrap to 0.
    ForEachMergedRun(
        FRecords, kept, FOptions.Merge, [](TIPv4 first, TIPv4 last) { return uint64_t{last} - first + 1 <= MaxCount; },
        [&](TIPv4 first, TIPv4 last, const TBuildRecord& record, uint32_t date) {
            ++runs;
            // Only a record of the whole address space is too large for one segment: it becomes two halves.
            const uint64_t size = uint64_t{last} - first + 1;
            // The whole space has 4294967296 addresses, one more than the count can hold: head
            // becomes 2147483648, and a second block of the same size starts at address
            // 2147483648.
            const uint64_t head = size > MaxCount ? size / 2 : size;
            image.Blocks.push_back(
                {first, static_cast<uint32_t>(head), date, record.Code, record.NIC, record.Assigned});
            if (head < size)
                image.Blocks.push_back({static_cast<TIPv4>(first + head), static_cast<uint32_t>(size - head), date,
                                        record.Code, record.NIC, record.Assigned});
        });
    // Counts runs, not blocks: one piece of the whole space gives one run but two blocks, and
    // subtracting the blocks would wrap below zero.
    report.MergedSegments = kept.size() - runs;
    report.Segments = image.Blocks.size();
}

// Counts addresses, countries and registries of the blocks, and adds to the image the countries and
// registries beyond the built-in ones that the blocks or the IPv6 segments name.
void TDatabaseBuilder::TallyCodes(TDatabaseImage& image, TBuildReport& report) const {
    std::vector<uint8_t> countryUsed(65536, 0);
    std::array<uint8_t, NicHighest + 1> registryUsed{};
    // True only the first time a code is seen, so adding the result to a counter counts distinct
    // codes. On that first sight a Reference code also gets its country entry in the image, with a
    // negative population stored as 0. For a text body the entries stay empty, as RefusalOf lets
    // no Reference code through.
    const auto useCountry = [&](TCountryCode code) {
        if (countryUsed[code])
            return false;
        countryUsed[code] = 1;
        if ((*FCodeKinds)[code] == TCodeKind::Reference) {
            const TCountryRec* row = FindReferenceCountry(CodeText(code));
            image.Countries.push_back(
                {code, row->Name, row->Capital, row->Region, row->Currency, row->Population < 0 ? 0 : row->Population});
        }
        return true;
    };
    const auto useRegistry = [&](TNicCode nic) {
        // The bound is tested before the array is indexed; a registry above NicHighest is not
        // counted.
        if (nic > NicHighest || registryUsed[nic])
            return false;
        registryUsed[nic] = 1;
        return true;
    };
    for (const TImageBlock& block : image.Blocks) {
        report.Addresses += block.Count;
        report.Countries += useCountry(block.Code);
        report.Registries += useRegistry(block.NIC);
    }
    // Called only to add countries and registries; the results are dropped, as the IPv6 report has
    // counts of its own. This loop must follow the IPv4 one, or its flags would hide shared codes
    // from the IPv4 counts.
    for (const TImageIPv6Segment& segment : image.IPv6) {
        useCountry(segment.Code);
        useRegistry(segment.NIC);
    }
    // Runs in ascending order, so the registries need no sorting, unlike the countries, which were
    // added as they were met.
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
