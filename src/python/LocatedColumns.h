#pragma once
// The columns of located rows, built without one object per field: code, registry and country as
// category codes over their texts, first and last as one text pair per segment met, the date as
// numbers, and the address as one text per row only where it differs from the input. Every text is the one a
// tab-separated row of ornavo-cli locate carries. No Python here: the binding turns these into arrays.

#include "LoadedDatabase.h"
#include "database/AddressInput.h"
#include "database/LocateRow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Per row the index of its text in Categories, or -1 where the row has none.
struct TCategoryColumn {
    std::vector<int32_t> Codes;
    std::vector<std::string> Categories;
};

enum class TAddressSource : uint8_t {
    None,  // no address: the input is none, or missing
    Input, // the address's text is the input itself
    Own,   // the text is in AddressTexts
};

struct TLocatedColumns {
    std::vector<uint8_t> Located; // 1 or 0 per row
    std::vector<TAddressSource> AddressSource;
    std::string AddressTexts;         // the Own texts, one after another
    std::vector<uint64_t> AddressEnds; // per row, where its Own text ends in AddressTexts
    TCategoryColumn Code, Registry, Country;
    std::vector<int32_t> Segment; // per row its index in First and Last, or -1
    std::vector<std::string> First, Last;
    std::vector<uint32_t> Date; // 0 where not located (see Located)
};

// Gives the inputs start to start + count - 1: texts[k] what input start + k is (ClassifyInput of its
// text, an address, or Malformed for a missing input) and rows[k].Input its text; both come cleared.
using TInputChunk = std::function<void(size_t start, size_t count, TInputText* texts, TLocateRow* rows)>;

// Locates count inputs through the same lookup as ornavo-cli locate --no-resolve.
TLocatedColumns LocateColumns(const TLoadedDatabase& database, size_t count, const TInputChunk& fill);
