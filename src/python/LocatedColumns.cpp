#include "LocatedColumns.h"

#include "address/AddressText.h"
#include "model/CountryRanges.h"
#include "rows/RowFieldText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <unordered_map>

namespace {

// Appends the field's text to texts as its next one.
void AddFieldText(TTextList& texts, const TLocateRow& row, TRowField field) {
    TRowTextOut out(texts.Buffer());
    WriteRowField<TTsvText>(out, row, field);
    texts.End();
}

// The category code of a row's key, from the database's fixed categories. Every located row asks, so
// the answer for a key comes from a small table first: a set of four keys in one cache line, chosen by
// the key's hash. A database has a few hundred countries, which such a table holds all but never
// evicting, where one key a slot would keep evicting the keys that share one. A small call takes a
// small table, so that its setting up costs little.
class TCategories {
public:
    TCategories(const TFixedCategory& fixed, size_t rows)
        : FFixed(fixed), FSetBits(rows >= 4096 ? 8 : rows >= 256 ? 6 : 2), FSets(size_t{1} << FSetBits) {}

    __attribute__((always_inline)) int32_t CodeOf(uintptr_t key) {
        TSet& set = FSets[(key * 0x9E3779B97F4A7C15u) >> (64 - FSetBits)];
        for (size_t way = 0; way < Ways; ++way)
            if (set.Codes[way] >= 0 && set.Keys[way] == key)
                return set.Codes[way];
        const int32_t code = Find(key);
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
    static constexpr size_t Ways = 4;
    struct alignas(64) TSet {
        uintptr_t Keys[Ways] = {};
        int32_t Codes[Ways] = {-1, -1, -1, -1};
    };

    __attribute__((noinline)) int32_t Find(uintptr_t key) const {
        const int32_t code = FFixed.CodeOf(key);
        // Never met: the fixed categories hold every country, registry and code of the database.
        if (code < 0)
            throw std::logic_error("a located row names a country or registry the database does not list");
        return code;
    }

    const TFixedCategory& FFixed;
    const unsigned FSetBits;
    std::vector<TSet> FSets;
};

// The index in First and Last of the segment of a located row: its texts are written once per segment
// met rather than once per row.
class TSegmentTexts {
public:
    // A call of few rows keeps the slots of the segments it meets in a map; a larger one in a table of
    // every segment, read without hashing.
    TSegmentTexts(const TIPv4Database& database, TLocatedColumns& columns, size_t rows)
        : FDatabase(database), FColumns(columns),
          FDense(rows * 16 >= static_cast<size_t>(database.BlockCount()) + database.IPv6().Segments().size()) {
        if (FDense) {
            FSlotOfBlock.assign(static_cast<size_t>(database.BlockCount()), -1);
            FSlotOfSegment.assign(database.IPv6().Segments().size(), -1);
        } else {
            size_t entries = 16;
            while (entries < rows * 2)
                entries *= 2;
            FSparseKeys.assign(entries, 0);
            FSparseSlots.assign(entries, -1);
        }
    }

    // The slot tables are larger than the cache and read at random: a chunk's rows ask for theirs ahead,
    // so that the misses overlap.
    void Prefetch(const TLocateRow& row) {
        if (FDense)
            __builtin_prefetch(&DenseSlot(row));
    }

    int32_t SlotOf(const TLocateRow& row) {
        int32_t& slot = FDense ? DenseSlot(row) : SparseSlot(row);
        if (slot < 0) {
            slot = static_cast<int32_t>(FColumns.First.Size());
            AddFieldText(FColumns.First, row, TRowField::First);
            AddFieldText(FColumns.Last, row, TRowField::Last);
        }
        return slot;
    }

private:
    int32_t& DenseSlot(const TLocateRow& row) {
        return row.Block != nullptr
                   ? FSlotOfBlock[static_cast<size_t>(row.Block - &FDatabase.Blocks()[0])]
                   : FSlotOfSegment[static_cast<size_t>(row.Segment - FDatabase.IPv6().Segments().data())];
    }
    // Open addressing over twice as many entries as the call has rows: no allocation per segment met.
    int32_t& SparseSlot(const TLocateRow& row) {
        const uintptr_t key = row.Block != nullptr ? reinterpret_cast<uintptr_t>(row.Block)
                                                   : reinterpret_cast<uintptr_t>(row.Segment);
        const size_t mask = FSparseKeys.size() - 1;
        size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & mask;
        while (FSparseKeys[at] != 0 && FSparseKeys[at] != key)
            at = (at + 1) & mask;
        FSparseKeys[at] = key;
        return FSparseSlots[at];
    }

    const TIPv4Database& FDatabase;
    TLocatedColumns& FColumns;
    const bool FDense;
    TRowVector<int32_t> FSlotOfBlock;   // per block of the database, its slot or -1
    TRowVector<int32_t> FSlotOfSegment; // per IPv6 segment, likewise
    std::vector<uintptr_t> FSparseKeys; // a segment's address, 0 for a free entry
    std::vector<int32_t> FSparseSlots;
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
        TRowTextOut out(columns.OwnAddresses.Buffer());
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
    TColumnWriter(const TLoadedDatabase& loaded, TLocatedColumns& columns, TColumnForm form, size_t rows)
        : FColumns(columns), FCodes(loaded.Categories().Code, rows), FRegistries(loaded.Categories().Registry, rows),
          FCountries(loaded.Categories().Country, rows), FLocated(columns.Located.data()),
          FCode(CodesOf<TCode>(columns.Code).data()), FRegistry(CodesOf<TCode>(columns.Registry).data()),
          FCountry(CodesOf<TCode>(columns.Country).data()), FDate(columns.Date.data()) {
        if (form == TColumnForm::Texts)
            FSegments.emplace(loaded.Database(), columns, rows);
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
        FCode[i] = static_cast<TCode>(FCodes.CodeOf(TDatabaseCategories::CodeKey(segment.Code)));
        FRegistry[i] = static_cast<TCode>(FRegistries.CodeOf(TDatabaseCategories::RegistryKey(segment.Center)));
        FCountry[i] = static_cast<TCode>(FCountries.CodeOf(TDatabaseCategories::CountryKey(segment.Country)));
        FDate[i] = segment.Date;
    }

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
    const TLookupEngine& engine = loaded.Engine();
    TLocatedColumns columns;
    SizeColumns<TCode>(columns, count, form);
    TColumnWriter<TCode> writer(loaded, columns, form, count);
    // A chunk at a time, so that the rows of a large call stay in the cache and take little memory.
    constexpr size_t ChunkSize = 256;
    std::vector<TInputText> inputs(std::min(ChunkSize, count));
    std::vector<TLocateRow> rows(std::min(ChunkSize, count));
    for (size_t start = 0; start < count; start += ChunkSize) {
        const size_t chunk = std::min(ChunkSize, count - start);
        std::fill_n(inputs.begin(), chunk, TInputText{});
        std::fill_n(rows.begin(), chunk, TLocateRow{});
        fill(start, chunk, inputs.data(), rows.data());
        engine.LocateMany(inputs.data(), rows.data(), chunk);
        writer.Add(rows.data(), start, chunk);
    }
    return columns;
}

} // namespace

TLocatedColumns LocateColumns(const TLoadedDatabase& loaded, size_t count, TColumnForm form, const TInputChunk& fill) {
    const TDatabaseCategories& categories = loaded.Categories();
    const size_t narrow = std::numeric_limits<int16_t>::max();
    if (categories.Code.Texts().Size() <= narrow && categories.Registry.Texts().Size() <= narrow &&
        categories.Country.Texts().Size() <= narrow)
        return LocateInCodes<int16_t>(loaded, count, form, fill);
    return LocateInCodes<int32_t>(loaded, count, form, fill);
}
