#pragma once
// A database file loaded whole for a Python process, with its lookup indexes built at once. After the
// constructor nothing changes: every query reads through const references, there is no lazily built
// part, so one object serves any number of threads without a lock.

#include "FixedCategories.h"
#include "lookup/BlockIndex.h"
#include "model/IPv4Database.h"
#include "lookup/IPv6Index.h"

#include <memory>
#include <string>

class TLoadedDatabase {
public:
    // Raises the loader's exception when the file cannot be read.
    explicit TLoadedDatabase(const std::string& path);

    const std::string& Path() const { return FPath; }
    const TIPv4Database& Database() const { return *FDatabase; }
    const TBlockIndex& Index() const { return *FIndex; }
    const TIPv6Index& IPv6Index() const { return *FIPv6Index; }
    // The texts the code, registry and country columns can hold.
    const TDatabaseCategories& Categories() const { return *FCategories; }

private:
    std::string FPath;
    std::unique_ptr<const TIPv4Database> FDatabase;
    std::unique_ptr<const TBlockIndex> FIndex;
    std::unique_ptr<const TIPv6Index> FIPv6Index;
    std::unique_ptr<const TDatabaseCategories> FCategories;
};
