#pragma once
// Segments, countries and registries of the IPv4 country database.
// Texts are single-byte ISO 8859-1 strings; they become Unicode only where they are shown.

#include "address/AddressText.h"
#include "base/HugePages.h"
#include "address/IPv4Address.h"

#include <cstdint>
#include <string>
#include <vector>

class TStream;
class TIPv4Country;
class TIPv4Center;

using TCountryCode = uint16_t; // first letter * 256 + second letter
using TNicCode = uint16_t;  // a registry of Registries.h

// One delegated segment. Country and Center are plain references set when the database links.
struct TIPv4Block {
    TIPv4 StartIP = 0;
    uint32_t Count = 0;
    uint32_t Date = 0; // YYYYMMDD as a number, 0 when unknown
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    TIPv4Country* Country = nullptr;
    TIPv4Center* Center = nullptr;

    // Fills the block from one 16-byte record of a binary body.
    void ReadFromStream(TStream& stream);
};

// Every segment of a database, by value, in one array.
using TBlockList = std::vector<TIPv4Block, THugePageAllocator<TIPv4Block>>;
// Block records as a binary body stores them, 16 bytes each (BinaryBody.h reads them).
using TBlockRecords = TLargeBuffer;

class TIPv4Country {
public:
    TCountryCode Code = 0;
    std::string Name;
    std::string Domain; // empty for a country read from a binary body
    std::string Capital;
    std::string Region;
    std::string Currency;
    double Population = 0;
    std::vector<TIPv4Block*> Blocks; // not owning; ascending StartIP once linked

    void ReadFromStream(TStream& stream);
};

class TIPv4Center {
public:
    TNicCode Code = 0;
    std::string Name;
    std::vector<TIPv4Block*> Blocks; // not owning; ascending StartIP once linked

    void ReadFromStream(TStream& stream);
};

inline std::string CodeText(const TIPv4Block& block) { return CodeText(block.Code); }
