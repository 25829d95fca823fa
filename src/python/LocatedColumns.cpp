#include "LocatedColumns.h"

#include "database/AddressLocator.h"
#include "database/AddressText.h"
#include "database/RowFieldText.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The output WriteRowField writes to: a string.
struct TTextOut {
    std::string& Text;

    void Put(char c) { Text += c; }
    void Append(std::string_view text) { Text.append(text); }
    void AppendAddress(TIPv4 address) {
        char text[16];
        Text.append(text, WriteIPv4Text(address, text));
    }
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

// Gives each distinct text its category code, in the order they are met. The text of a key (a country,
// a registry, a code) is formed once; two keys with the same text share its code.
class TCategories {
public:
    explicit TCategories(TCategoryColumn& column) : FColumn(column) {}

    template <typename TTextOf>
    int32_t CodeOf(uintptr_t key, TTextOf&& textOf) {
        const auto known = FByKey.find(key);
        if (known != FByKey.end())
            return known->second;
        std::string text = textOf();
        const auto [at, added] = FByText.try_emplace(text, static_cast<int32_t>(FColumn.Categories.size()));
        if (added)
            FColumn.Categories.push_back(std::move(text));
        FByKey.emplace(key, at->second);
        return at->second;
    }

private:
    TCategoryColumn& FColumn;
    std::unordered_map<uintptr_t, int32_t> FByKey;
    std::unordered_map<std::string, int32_t> FByText;
};

// The category codes of one segment met, found once per segment rather than once per row.
struct TSegmentCodes {
    int32_t Code, Registry, Country, Segment; // Segment: its index in First and Last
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
            FColumns.First.push_back(FieldText(row, TRowField::First));
            FColumns.Last.push_back(FieldText(row, TRowField::Last));
            const TRowSegment segment = SegmentOf(row);
            FSegments.push_back({FCodes.CodeOf(segment.Code, [&] { return FieldText(row, TRowField::Code); }),
                                 FRegistries.CodeOf(reinterpret_cast<uintptr_t>(segment.Center),
                                                    [&] { return FieldText(row, TRowField::Registry); }),
                                 FCountries.CodeOf(reinterpret_cast<uintptr_t>(segment.Country),
                                                   [&] { return FieldText(row, TRowField::Country); }),
                                 slot, segment.Date});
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

TLocatedColumns LocateColumns(const TLoadedDatabase& loaded, size_t count, const TInputChunk& fill) {
    const TIPv4Database& database = loaded.Database();
    const TIPv4IndexSource ipv4 = [&loaded]() -> const TBlockIndex& { return loaded.Index(); };
    const TIPv6IndexSource ipv6 = [&loaded]() -> const TIPv6Index& { return loaded.IPv6Index(); };
    TLocatedColumns columns;
    columns.Located.resize(count);
    columns.AddressSource.resize(count);
    columns.AddressEnds.resize(count);
    columns.Date.resize(count);
    for (TCategoryColumn* column : {&columns.Code, &columns.Registry, &columns.Country})
        column->Codes.assign(count, -1);
    columns.Segment.assign(count, -1);
    TSegmentTable segments(database, columns);
    // A chunk at a time, so that the rows of a large call stay in the cache and take little memory.
    constexpr size_t ChunkSize = 1024;
    std::vector<TInputText> texts(ChunkSize);
    std::vector<TLocateRow> rows(ChunkSize);
    for (size_t start = 0; start < count; start += ChunkSize) {
        const size_t chunk = std::min(ChunkSize, count - start);
        std::fill_n(texts.begin(), chunk, TInputText{});
        std::fill_n(rows.begin(), chunk, TLocateRow{});
        fill(start, chunk, texts.data(), rows.data());
        LocateAddresses(database, ipv4, ipv6, texts.data(), rows.data(), chunk);
        if (start == ChunkSize) // room for the texts of the rest, at the rate of the first chunk
            columns.AddressTexts.reserve(columns.AddressTexts.size() * (count / ChunkSize + 1) * 9 / 8);
        for (size_t k = 0; k < chunk; ++k) {
            const TLocateRow& row = rows[k];
            const size_t i = start + k;
            if (row.AsWritten) {
                columns.AddressSource[i] = TAddressSource::Input; // the input is the address's own text
            } else if (row.HasAddress) {
                // Written in place; taken back when it is the input's own text.
                const size_t from = columns.AddressTexts.size();
                TTextOut out{columns.AddressTexts};
                WriteRowField<TTsvText>(out, row, TRowField::Address);
                if (std::string_view(columns.AddressTexts).substr(from) == row.Input) {
                    columns.AddressTexts.resize(from);
                    columns.AddressSource[i] = TAddressSource::Input;
                } else {
                    columns.AddressSource[i] = TAddressSource::Own;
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
            columns.Segment[i] = codes.Segment;
            columns.Date[i] = codes.Date;
        }
    }
    return columns;
}
