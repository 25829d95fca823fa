#include "LocatedColumns.h"

#include "database/AddressLocator.h"
#include "database/AddressText.h"
#include "database/CountryRanges.h"
#include "database/RowFieldText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <type_traits>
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

// Appends the field's text to texts as its next one.
void AddFieldText(TTextList& texts, const TLocateRow& row, TRowField field) {
    TTextOut out{texts.Buffer()};
    WriteRowField<TTsvText>(out, row, field);
    texts.End();
}

// Gives each distinct text of a field its category code, in the order they are met. The text of a key
// (a country, a registry, a code) is formed once; two keys with the same text share its code. Every
// located row asks, so the answer for a key comes from a small table first: a set of four keys in one
// cache line, chosen by the key's hash. A database has a few hundred countries, which such a table
// holds all but never evicting, where one key a slot would keep evicting the keys that share one.
class TCategories {
public:
    // maxCode: the greatest code the column holds.
    TCategories(TCategoryColumn& column, TRowField field, int32_t maxCode)
        : FColumn(column), FField(field), FMaxCode(maxCode) {}

    __attribute__((always_inline)) int32_t CodeOf(uintptr_t key, const TLocateRow& row) {
        TSet& set = FSets[(key * 0x9E3779B97F4A7C15u) >> (64 - SetBits)];
        for (size_t way = 0; way < Ways; ++way)
            if (set.Codes[way] >= 0 && set.Keys[way] == key)
                return set.Codes[way];
        const int32_t code = Find(key, row);
        size_t way = 0;
        while (way + 1 < Ways && set.Codes[way] >= 0)
            ++way;
        // A full set gives up the way its key's bits choose, so that no single key is always the one out.
        if (set.Codes[way] >= 0)
            way = static_cast<size_t>(key >> 4) % Ways;
        set.Keys[way] = key;
        set.Codes[way] = code;
        return code;
    }

private:
    static constexpr unsigned SetBits = 8;
    static constexpr size_t Ways = 4;
    struct alignas(64) TSet {
        uintptr_t Keys[Ways] = {};
        int32_t Codes[Ways] = {-1, -1, -1, -1};
    };

    __attribute__((noinline)) int32_t Find(uintptr_t key, const TLocateRow& row) {
        const auto known = FByKey.find(key);
        if (known != FByKey.end())
            return known->second;
        std::string text;
        TTextOut out{text};
        WriteRowField<TTsvText>(out, row, FField);
        const auto [at, added] = FByText.try_emplace(text, static_cast<int32_t>(FColumn.Categories.Size()));
        // Never met: a column has no more texts than the database has countries or registries.
        if (added && at->second > FMaxCode)
            throw std::length_error("more than " + std::to_string(FMaxCode) + " distinct texts in a column");
        if (added) {
            FColumn.Categories.Buffer().append(text);
            FColumn.Categories.End();
        }
        FByKey.emplace(key, at->second);
        return at->second;
    }

    TCategoryColumn& FColumn;
    const TRowField FField;
    const int32_t FMaxCode;
    std::vector<TSet> FSets = std::vector<TSet>(size_t{1} << SetBits);
    std::unordered_map<uintptr_t, int32_t> FByKey;
    std::unordered_map<std::string, int32_t> FByText;
};

// The index in First and Last of the segment of a located row: its texts are written once per segment
// met rather than once per row.
class TSegmentTexts {
public:
    TSegmentTexts(const TIPv4Database& database, TLocatedColumns& columns)
        : FDatabase(database), FColumns(columns), FSlotOfBlock(static_cast<size_t>(database.BlockCount()), -1),
          FSlotOfSegment(database.IPv6().Segments().size(), -1) {}

    // The slot tables are larger than the cache and read at random: a chunk's rows ask for theirs ahead,
    // so that the misses overlap.
    void Prefetch(const TLocateRow& row) { __builtin_prefetch(&SlotRef(row)); }

    int32_t SlotOf(const TLocateRow& row) {
        int32_t& slot = SlotRef(row);
        if (slot < 0) {
            slot = static_cast<int32_t>(FColumns.First.Size());
            AddFieldText(FColumns.First, row, TRowField::First);
            AddFieldText(FColumns.Last, row, TRowField::Last);
        }
        return slot;
    }

private:
    int32_t& SlotRef(const TLocateRow& row) {
        return row.Block != nullptr
                   ? FSlotOfBlock[static_cast<size_t>(row.Block - &FDatabase.Blocks()[0])]
                   : FSlotOfSegment[static_cast<size_t>(row.Segment - FDatabase.IPv6().Segments().data())];
    }

    const TIPv4Database& FDatabase;
    TLocatedColumns& FColumns;
    TRowVector<int32_t> FSlotOfBlock;   // per block of the database, its slot or -1
    TRowVector<int32_t> FSlotOfSegment; // per IPv6 segment, likewise
};

// The codes of a category column in the width TCode.
template <typename TCode>
TRowVector<TCode>& CodesOf(TCategoryColumn& column) {
    if constexpr (std::is_same_v<TCode, int16_t>)
        return column.Narrow;
    else
        return column.Wide;
}

// The columns of every form, for count rows.
template <typename TCode>
void SizeColumns(TLocatedColumns& columns, size_t count, TColumnForm form) {
    columns.Located.resize(count);
    columns.Date.resize(count);
    for (TCategoryColumn* column : {&columns.Code, &columns.Registry, &columns.Country})
        CodesOf<TCode>(*column).assign(count, -1);
    if (form == TColumnForm::Texts) {
        columns.AddressSource.resize(count);
        columns.Segment.assign(count, -1);
    } else {
        columns.AddressNumber.resize(count);
        columns.FirstNumber.resize(count);
        columns.LastNumber.resize(count);
    }
}

// The address of a row of texts: the input itself wherever its text is the one written.
void AddAddressText(TLocatedColumns& columns, const TLocateRow& row, size_t i) {
    if (row.AsWritten) {
        columns.AddressSource[i] = TAddressSource::Input;
    } else if (row.HasAddress) {
        // Written in place; taken back when it is the input's own text.
        const size_t from = columns.OwnAddresses.Buffer().size();
        TTextOut out{columns.OwnAddresses.Buffer()};
        WriteRowField<TTsvText>(out, row, TRowField::Address);
        if (std::string_view(columns.OwnAddresses.Buffer()).substr(from) == row.Input) {
            columns.OwnAddresses.DropOpen();
            columns.AddressSource[i] = TAddressSource::Input;
        } else {
            columns.OwnAddresses.End();
            columns.AddressSource[i] = TAddressSource::Own;
        }
    }
}

// Writes located rows into sized columns. The per-row columns are written through pointers taken once:
// a store through the byte column may alias anything, which would make the compiler read every vector's
// pointer again at each row.
template <typename TCode>
class TColumnWriter {
public:
    TColumnWriter(const TIPv4Database& database, TLocatedColumns& columns, TColumnForm form)
        : FColumns(columns), FCodes(columns.Code, TRowField::Code, MaxCode),
          FRegistries(columns.Registry, TRowField::Registry, MaxCode),
          FCountries(columns.Country, TRowField::Country, MaxCode), FLocated(columns.Located.data()),
          FCode(CodesOf<TCode>(columns.Code).data()), FRegistry(CodesOf<TCode>(columns.Registry).data()),
          FCountry(CodesOf<TCode>(columns.Country).data()), FDate(columns.Date.data()) {
        if (form == TColumnForm::Texts)
            FSegments.emplace(database, columns);
    }

    // rows[k] is row start + k.
    void Add(const TLocateRow* rows, size_t start, size_t count) {
        if (FSegments)
            AddTexts(rows, start, count);
        else
            AddNumbers(rows, start, count);
    }

private:
    void AddTexts(const TLocateRow* rows, size_t start, size_t count) {
        for (size_t k = 0; k < count; ++k)
            if (rows[k].Located())
                FSegments->Prefetch(rows[k]);
        int32_t* const segment = FColumns.Segment.data() + start;
        for (size_t k = 0; k < count; ++k) {
            const TLocateRow& row = rows[k];
            AddAddressText(FColumns, row, start + k);
            if (row.Located()) {
                AddSegment(row, start + k);
                segment[k] = FSegments->SlotOf(row);
            }
        }
    }

    void AddNumbers(const TLocateRow* rows, size_t start, size_t count) {
        uint32_t* const address = FColumns.AddressNumber.data() + start;
        uint32_t* const first = FColumns.FirstNumber.data() + start;
        uint32_t* const last = FColumns.LastNumber.data() + start;
        for (size_t k = 0; k < count; ++k) {
            const TLocateRow& row = rows[k];
            address[k] = row.Address;
            if (row.Block != nullptr) {
                AddSegment(row, start + k);
                const TAddressRange range = BlockRange(row.Block);
                first[k] = range.First;
                last[k] = range.Last;
            }
        }
    }

    __attribute__((always_inline)) void AddSegment(const TLocateRow& row, size_t i) {
        const TRowSegment segment = SegmentOf(row);
        FLocated[i] = 1;
        FCode[i] = static_cast<TCode>(FCodes.CodeOf(segment.Code, row));
        FRegistry[i] = static_cast<TCode>(FRegistries.CodeOf(reinterpret_cast<uintptr_t>(segment.Center), row));
        FCountry[i] = static_cast<TCode>(FCountries.CodeOf(reinterpret_cast<uintptr_t>(segment.Country), row));
        FDate[i] = segment.Date;
    }

    static constexpr int32_t MaxCode = std::numeric_limits<TCode>::max();

    TLocatedColumns& FColumns;
    TCategories FCodes, FRegistries, FCountries;
    std::optional<TSegmentTexts> FSegments; // for texts only: numbers take the bounds from the row
    uint8_t* const FLocated;
    TCode* const FCode;
    TCode* const FRegistry;
    TCode* const FCountry;
    uint32_t* const FDate;
};

} // namespace

namespace {

template <typename TCode>
TLocatedColumns LocateInCodes(const TLoadedDatabase& loaded, size_t count, TColumnForm form, const TInputChunk& fill) {
    const TIPv4Database& database = loaded.Database();
    const TIPv4BlockFinder ipv4 = [&loaded](const TIPv4* addresses, const TIPv4Block** found, size_t count) {
        loaded.Index().FindMany(addresses, found, count);
    };
    const TIPv6IndexSource ipv6 = [&loaded]() -> const TIPv6Index& { return loaded.IPv6Index(); };
    TLocatedColumns columns;
    SizeColumns<TCode>(columns, count, form);
    TColumnWriter<TCode> writer(database, columns, form);
    // A chunk at a time, so that the rows of a large call stay in the cache and take little memory.
    constexpr size_t ChunkSize = 256;
    std::vector<TInputText> inputs(ChunkSize);
    std::vector<TLocateRow> rows(ChunkSize);
    for (size_t start = 0; start < count; start += ChunkSize) {
        const size_t chunk = std::min(ChunkSize, count - start);
        std::fill_n(inputs.begin(), chunk, TInputText{});
        std::fill_n(rows.begin(), chunk, TLocateRow{});
        fill(start, chunk, inputs.data(), rows.data());
        LocateAddresses(database, ipv4, ipv6, inputs.data(), rows.data(), chunk);
        writer.Add(rows.data(), start, chunk);
    }
    return columns;
}

} // namespace

TLocatedColumns LocateColumns(const TLoadedDatabase& loaded, size_t count, TColumnForm form, const TInputChunk& fill) {
    // The texts of a column are at most the database's countries (codes, names) or registries.
    const TIPv4Database& database = loaded.Database();
    const int narrow = std::numeric_limits<int16_t>::max();
    if (database.CountryCount() <= narrow && database.CenterCount() <= narrow)
        return LocateInCodes<int16_t>(loaded, count, form, fill);
    return LocateInCodes<int32_t>(loaded, count, form, fill);
}
