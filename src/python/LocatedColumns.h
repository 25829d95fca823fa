#pragma once
// The columns of located rows, built without one object per field: code, registry and country as
// category codes over their texts, the date as numbers, and by the form of the input either texts
// (the address only where it differs from the input, first and last once per segment met) or numbers
// (IPv4 addresses in host order). Every text is the one a tab-separated row of ornavo-cli locate
// carries. No Python here: the binding turns these into arrays.

#include "ColumnMemory.h"
#include "LoadedDatabase.h"
#include "TextList.h"
#include "address/AddressInput.h"
#include "lookup/LocateRow.h"

#include <cstdint>
#include <functional>
#include <vector>

// A column of one value per row, on memory that the next call may take over (ColumnMemory.h).
template <typename T>
using TRowVector = std::vector<T, TColumnAllocator<T>>;

// Per row the index of its text in the database's fixed categories of the column (FixedCategories.h),
// or -1 where the row has none: in Narrow, or in Wide when the database has more categories than 16
// bits count (pandas keeps the codes of a few hundred categories in 16 bits, and would convert wider
// ones).
struct TCategoryColumn {
    TRowVector<int16_t> Narrow;
    TRowVector<int32_t> Wide;
};

// What the input is, and so the form of the address, first and last columns.
enum class TColumnForm : uint8_t {
    Texts,   // texts in, texts out
    Numbers, // IPv4 addresses as numbers in, numbers out
};

enum class TAddressSource : uint8_t {
    None,  // no address: the input is none, or missing
    Input, // the address's text is the input itself
    Own,   // the text is the next one of OwnAddresses
};

struct TLocatedColumns {
    TRowVector<uint8_t> Located; // 1 or 0 per row
    TCategoryColumn Code, Registry, Country;
    TRowVector<uint32_t> Date; // 0 where not located (see Located)

    // Texts form.
    TRowVector<TAddressSource> AddressSource;
    TTextList OwnAddresses;      // the Own texts, in row order
    TRowVector<int32_t> Segment; // per row its index in First and Last, or -1
    TTextList First, Last;

    // Numbers form: the address and its segment's first and last address, 0 where not located.
    TRowVector<uint32_t> AddressNumber, FirstNumber, LastNumber;
};

// Gives the inputs start to start + count - 1: texts[k] what input start + k is (ClassifyInput of its
// text, an address, or Malformed for a missing input) and rows[k].Input its text; both come cleared.
// In the Numbers form every input is an IPv4 address.
using TInputChunk = std::function<void(size_t start, size_t count, TInputText* texts, TLocateRow* rows)>;

// Locates count inputs through the same lookup as ornavo-cli locate --no-resolve.
TLocatedColumns LocateColumns(const TLoadedDatabase& database, size_t count, TColumnForm form, const TInputChunk& fill);
