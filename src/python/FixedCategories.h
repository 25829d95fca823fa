#pragma once
// The whole category set of the code, registry and country columns over one database: every text those
// columns can hold, sorted, made once when the database is loaded. Every call then answers with the same
// categories, so that the frames of separate calls (and of Dask partitions) concatenate as categorical,
// and no call pays for forming texts.

#include "TextList.h"
#include "model/IPv4Database.h"

#include <cstdint>
#include <unordered_map>

// One column: its texts, and the category code of each key a located row presents (a country code,
// a registry, a country); keys with the same text share a code.
class TFixedCategory {
public:
    const TTextList& Texts() const { return FTexts; }
    // -1 for a key the database does not have.
    int32_t CodeOf(uintptr_t key) const {
        const auto found = FByKey.find(key);
        return found == FByKey.end() ? -1 : found->second;
    }

private:
    friend struct TDatabaseCategories;
    TTextList FTexts;
    std::unordered_map<uintptr_t, int32_t> FByKey;
};

struct TDatabaseCategories {
    explicit TDatabaseCategories(const TIPv4Database& database);

    // The keys a column's CodeOf takes for a located row.
    static uintptr_t CodeKey(TCountryCode code) { return code; }
    static uintptr_t RegistryKey(const TIPv4Center* center) { return reinterpret_cast<uintptr_t>(center); }
    static uintptr_t CountryKey(const TIPv4Country* country) { return reinterpret_cast<uintptr_t>(country); }

    TFixedCategory Code, Registry, Country;
};
