#include "LoadedDatabase.h"

namespace {

// Per-country lists (for listing) and the IPv6 section are read now, so nothing is left to load later.
std::unique_ptr<TIPv4Database> Load(const std::string& path) {
    auto database = std::make_unique<TIPv4Database>();
    database->LoadFromFile(path, TLinkScope::Full, TIPv6Loading::Now);
    return database;
}

} // namespace

TLoadedDatabase::TLoadedDatabase(const std::string& path)
    : FPath(path), FDatabase(Load(path)),
      FEngine(std::make_unique<const TLookupEngine>(*FDatabase, TEnginePreparation::Now)),
      FCategories(std::make_unique<const TDatabaseCategories>(*FDatabase)) {}
