/*
 * Holds a database's countries, registries and IPv4 segments and finds them by bisection. The
 * constructor fills the countries from the built-in table and the registries from Registries(),
 * then sorts both by code, as FindCountry and FindCenter need. AddCountry, AddCenter and AddBlock
 * only append, so a caller must keep or restore the order before searching; FindBlock likewise
 * needs segments ascending without overlaps. The getters check their index and throw EListError
 * for a bad one.
 */
#include "IPv4Database.h"


#include "address/AddressText.h"
#include "CountryTable.h"
#include "Registries.h"
#include "base/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

// A fixed character field of the table as text: its characters up to the first NUL.
std::string FixedText(const char* field, std::size_t size) {
    // The size bounds the scan, so a field without a NUL is not read past its end.
    return std::string(field, strnlen(field, size));
}

// A null pointer must not reach the std::string constructor, so it becomes an empty text.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

[[noreturn]] void ListIndexError(int index) {
    throw EListError(Format("List index out of bounds (%d)", index));
}

template <typename List>
void CheckIndex(const List& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        ListIndexError(index);
}

// The bisection shared by the code lookups: the first entry with an equal code that it meets.
template <typename List, typename Key>
int FindByCode(const List& list, Key key) {
    int lo = 0;
    // An empty list makes this -1, so the loop is skipped and the answer is -1.
    int hi = static_cast<int>(list.size()) - 1;
    while (lo <= hi) {
        // Among equal codes the position decides: for 5, 7, 7, 7, 9 the first mid is 2, so a
        // search for 7 gives index 2, not 1.
        const int mid = lo + (hi - lo) / 2;
        const Key code = list[static_cast<std::size_t>(mid)]->Code;
        if (code < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (code == key)
                return mid;
        }
    }
    return -1;
}

} // namespace

TIPv4Database::TIPv4Database() {
    FCountries.reserve(CountryTableSize);
    for (const TCountryRec& row : CountryTable)
        AddCountry(FixedText(row.Code, sizeof row.Code), Text(row.Name), FixedText(row.Domain, sizeof row.Domain),
                   Text(row.Capital), Text(row.Region), Text(row.Currency), row.Population);
    // std::sort is not stable: countries sharing a code end up in no promised order among
    // themselves.
    std::sort(FCountries.begin(), FCountries.end(),
              [](const auto& a, const auto& b) { return CompareCountries(*a, *b) < 0; });

    for (const TRegistry& registry : Registries())
        if (registry.Code <= NicBuiltInHighest)
            AddCenter(registry.Code, registry.Name);
    std::sort(FCenters.begin(), FCenters.end(),
              [](const auto& a, const auto& b) { return CompareCenters(*a, *b) < 0; });
}

// Members are destroyed in reverse order of declaration: countries, then registries, then the blocks.
TIPv4Database::~TIPv4Database() = default;

TIPv4Block& TIPv4Database::GetBlock(int index) {
    CheckIndex(FBlocks, index);
    return FBlocks[static_cast<std::size_t>(index)];
}

const TIPv4Block& TIPv4Database::GetBlock(int index) const {
    CheckIndex(FBlocks, index);
    return FBlocks[static_cast<std::size_t>(index)];
}

// Constness does not pass through the held pointer, so even a const database hands out a registry
// that can be changed.
TIPv4Center& TIPv4Database::GetCenter(int index) const {
    CheckIndex(FCenters, index);
    return *FCenters[static_cast<std::size_t>(index)];
}

TIPv4Country& TIPv4Database::GetCountry(int index) const {
    CheckIndex(FCountries, index);
    return *FCountries[static_cast<std::size_t>(index)];
}

void TIPv4Database::AddCenter(TNicCode code, std::string name) {
    auto center = std::make_unique<TIPv4Center>();
    center->Code = code;
    center->Name = std::move(name);
    FCenters.push_back(std::move(center));
}

void TIPv4Database::AddCountry(std::string_view code, std::string name, std::string domain, std::string capital,
                               std::string region, std::string currency, double population) {
    // A code that is not exactly two characters adds no country and raises no error.
    if (code.size() != 2)
        return;
    auto country = std::make_unique<TIPv4Country>();
    country->Code = PackCode(code[0], code[1]);
    country->Name = std::move(name);
    country->Domain = std::move(domain);
    country->Capital = std::move(capital);
    country->Region = std::move(region);
    country->Currency = std::move(currency);
    country->Population = population;
    FCountries.push_back(std::move(country));
}

// Neither checks the order nor enters the segment in its country's list.
TIPv4Block& TIPv4Database::AddBlock(const TIPv4Block& block) {
    FBlocks.push_back(block);
    return FBlocks.back();
}

int TIPv4Database::FindBlock(TIPv4 address) const {
    int lo = 0;
    int hi = static_cast<int>(FBlocks.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TIPv4Block& block = FBlocks[static_cast<std::size_t>(mid)];
        // The offset from the start is compared with the count, never start + count with the address,
        // so a segment that ends at 255.255.255.255 does not wrap around.
        if (address >= block.StartIP && address - block.StartIP >= block.Count)
            lo = mid + 1;
        else if (address < block.StartIP)
            hi = mid - 1;
        else
            return mid;
    }
    // The address lies in a gap between segments, or outside them all.
    return -1;
}

int TIPv4Database::FindCenter(TNicCode code) const { return FindByCode(FCenters, code); }

int TIPv4Database::FindCountry(TCountryCode code) const { return FindByCode(FCountries, code); }

// Null means the code is unknown; a known country without segments gives an empty list instead.
const std::vector<TIPv4Block*>* TIPv4Database::CountryBlocks(TCountryCode code) const {
    const int index = FindCountry(code);
    return index < 0 ? nullptr : &FCountries[static_cast<std::size_t>(index)]->Blocks;
}

namespace {
template <typename T>
int CompareKeys(T a, T b) {
    // Compared rather than subtracted, since the difference of two unsigned 32-bit addresses may
    // not fit an int.
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int CompareBlocks(const TIPv4Block& a, const TIPv4Block& b) { return CompareKeys(a.StartIP, b.StartIP); }

int CompareCenters(const TIPv4Center& a, const TIPv4Center& b) { return CompareKeys(a.Code, b.Code); }

int CompareCountries(const TIPv4Country& a, const TIPv4Country& b) { return CompareKeys(a.Code, b.Code); }
