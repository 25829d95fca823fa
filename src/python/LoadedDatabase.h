#pragma once
// A database file loaded whole for a Python process, with its lookup engine prepared at once. After the
// constructor nothing changes: every query reads through const references, there is no lazily built
// part, so one object serves any number of threads without a lock.

#include "FixedCategories.h"
#include "model/IPv4Database.h"
#include "lookup/LookupEngine.h"

#include <memory>
#include <string>

class TLoadedDatabase {
public:
    // Raises the loader's exception when the file cannot be read.
    explicit TLoadedDatabase(const std::string& path);

    const std::string& Path() const { return FPath; }
    const TIPv4Database& Database() const { return *FDatabase; }
    // Prepared at once: its const lookups change nothing.
    const TLookupEngine& Engine() const { return *FEngine; }
    // The texts the code, registry and country columns can hold.
    const TDatabaseCategories& Categories() const { return *FCategories; }

private:
    std::string FPath;
    std::unique_ptr<TIPv4Database> FDatabase; // changed by nothing after the constructor
    std::unique_ptr<const TLookupEngine> FEngine;
    std::unique_ptr<const TDatabaseCategories> FCategories;
};
