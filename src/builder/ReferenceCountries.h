#pragma once
// Reference data by ISO 3166-1 alpha-2 code, for writing countries that the built-in table does not
// carry under that code: current codes (RS, ME, SS, CW, ...), the ones the built-in table keeps only
// under "--" (GG, IM, JE), a few former ones (AN, CS, YU) and the region entries AP and EU.
// Every record has a name, a Region of the fixed region texts and a Population of 0 or more.
// Texts are ISO 8859-1, as in the built-in table.

#include "model/CountryTable.h"

#include <cstddef>
#include <string_view>
#include <vector>

// Rows for codes the built-in table lacks, and for codes whose built-in row keeps a placeholder
// (an empty region or capital, an unknown population). Sorted by Code; Domain equals Code.
inline constexpr std::size_t ExtraCountryTableSize = 20;
extern const TCountryRec ExtraCountryTable[ExtraCountryTableSize];

// The record for a two-letter code in either case: the extra row if there is one, else the built-in
// row that carries the code as its Code; nullptr for any other text ("UK", "--", "ZZ", "").
const TCountryRec* FindReferenceCountry(std::string_view code);

// Every code's record once, in alphabetical order of Code.
std::vector<const TCountryRec*> ReferenceCountries();
