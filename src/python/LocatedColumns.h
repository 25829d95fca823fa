#pragma once
// The columns of located rows, built without one object per field: the segment fields (code, registry,
// country, first, last) as category codes over the texts of the segments met, the date as numbers,
// and the address as one text per row only where it differs from the input. Every text is the one a
// tab-separated row of ornavo-cli locate carries. No Python here: the binding turns these into arrays.

#include "LoadedDatabase.h"
#include "database/AddressInput.h"

#include <cstdint>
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
    TCategoryColumn Code, Registry, Country, First, Last;
    std::vector<uint32_t> Date; // 0 where not located (see Located)
};

// Locates inputs (their texts, as ornavo-cli locate --no-resolve takes them) through the same lookup
// as the command line; texts[i] is ClassifyInput(inputs[i]), or Malformed for a missing input.
TLocatedColumns LocateColumns(const TLoadedDatabase& database, const std::vector<std::string_view>& inputs,
                              const std::vector<TInputText>& texts);
