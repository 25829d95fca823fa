#include "LocatedColumns.h"

#include "database/AddressLocator.h"
#include "database/AddressText.h"
#include "database/RowFieldText.h"

#include <string>
#include <unordered_map>

namespace {

// The output WriteRowField writes to: a string.
struct TTextOut {
    std::string& Text;

    void Put(char c) { Text += c; }
    void Append(std::string_view text) { Text.append(text); }
    void AppendAddress(TIPv4 address) { Text += IPv4ToStr(address); }
    void AppendIPv6(TIPv6 address) {
        char text[IPv6TextMax];
        Text.append(text, WriteIPv6Text(address, text));
    }
    void AppendNumber(uint64_t value) { Text += std::to_string(value); }
};

std::string FieldText(const TLocateRow& row, TRowField field) {
    std::string text;
    TTextOut out{text};
    WriteRowField<TTsvText>(out, row, field);
    return text;
}

// Gives each distinct text its category code, in the order they are met.
class TCategories {
public:
    explicit TCategories(TCategoryColumn& column) : FColumn(column) {}

    int32_t CodeOf(std::string text) {
        const auto [at, added] = FCodes.try_emplace(text, static_cast<int32_t>(FColumn.Categories.size()));
        if (added)
            FColumn.Categories.push_back(std::move(text));
        return at->second;
    }

private:
    TCategoryColumn& FColumn;
    std::unordered_map<std::string, int32_t> FCodes;
};

// The category codes of one segment met, found once per segment rather than once per row.
struct TSegmentCodes {
    int32_t Code, Registry, Country, Range; // Range: of First and Last alike
    uint32_t Date;
};

class TSegmentTable {
public:
    TSegmentTable(const TIPv4Database& database, TLocatedColumns& columns)
        : FDatabase(database), FCodes(columns.Code), FRegistries(columns.Registry), FCountries(columns.Country),
          FColumns(columns),
          FSlotOfBlock(static_cast<size_t>(database.BlockCount()), -1),
          FSlotOfSegment(database.IPv6().Segments().size(), -1) {}

    const TSegmentCodes& Of(const TLocateRow& row) {
        int32_t& slot = row.Block != nullptr
                            ? FSlotOfBlock[static_cast<size_t>(row.Block - &FDatabase.Blocks()[0])]
                            : FSlotOfSegment[static_cast<size_t>(row.Segment - FDatabase.IPv6().Segments().data())];
        if (slot < 0) {
            slot = static_cast<int32_t>(FSegments.size());
            const int32_t range = static_cast<int32_t>(FColumns.First.Categories.size());
            FColumns.First.Categories.push_back(FieldText(row, TRowField::First));
            FColumns.Last.Categories.push_back(FieldText(row, TRowField::Last));
            FSegments.push_back({FCodes.CodeOf(FieldText(row, TRowField::Code)),
                                 FRegistries.CodeOf(FieldText(row, TRowField::Registry)),
                                 FCountries.CodeOf(FieldText(row, TRowField::Country)), range,
                                 SegmentOf(row).Date});
        }
        return FSegments[static_cast<size_t>(slot)];
    }

private:
    const TIPv4Database& FDatabase;
    TCategories FCodes, FRegistries, FCountries;
    TLocatedColumns& FColumns;
    std::vector<int32_t> FSlotOfBlock;   // per block of the database, its slot in FSegments or -1
    std::vector<int32_t> FSlotOfSegment; // per IPv6 segment, likewise
    std::vector<TSegmentCodes> FSegments;
};

} // namespace

TLocatedColumns LocateColumns(const TLoadedDatabase& loaded, const std::vector<std::string_view>& inputs,
                              const std::vector<TInputText>& texts) {
    const size_t count = inputs.size();
    std::vector<TLocateRow> rows(count);
    for (size_t i = 0; i < count; ++i)
        rows[i].Input = inputs[i];
    const TIPv4Database& database = loaded.Database();
    LocateAddresses(database, loaded.Index(), [&loaded]() -> const TIPv6Index& { return loaded.IPv6Index(); },
                    texts.data(), rows.data(), count);

    TLocatedColumns columns;
    columns.Located.resize(count);
    columns.AddressSource.resize(count);
    columns.AddressEnds.resize(count);
    columns.Date.resize(count);
    for (TCategoryColumn* column : {&columns.Code, &columns.Registry, &columns.Country, &columns.First, &columns.Last})
        column->Codes.assign(count, -1);
    TSegmentTable segments(database, columns);
    std::string address;
    for (size_t i = 0; i < count; ++i) {
        const TLocateRow& row = rows[i];
        if (row.HasAddress) {
            address.clear();
            TTextOut out{address};
            WriteRowField<TTsvText>(out, row, TRowField::Address);
            if (address == row.Input) {
                columns.AddressSource[i] = TAddressSource::Input;
            } else {
                columns.AddressSource[i] = TAddressSource::Own;
                columns.AddressTexts += address;
            }
        }
        columns.AddressEnds[i] = columns.AddressTexts.size();
        if (!row.Located())
            continue;
        const TSegmentCodes& codes = segments.Of(row);
        columns.Located[i] = 1;
        columns.Code.Codes[i] = codes.Code;
        columns.Registry.Codes[i] = codes.Registry;
        columns.Country.Codes[i] = codes.Country;
        columns.First.Codes[i] = codes.Range;
        columns.Last.Codes[i] = codes.Range;
        columns.Date[i] = codes.Date;
    }
    return columns;
}
