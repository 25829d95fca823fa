#pragma once
// What a lookup links a segment it found to: the country or registry of a code in a database, or null
// when the database has none of that code. Kept in a TCodeCache, which remembers the answers.

#include "IPv4Database.h"

#include <cstdint>

struct TCountryOfCode {
    const TIPv4Database* Database;
    TIPv4Country* operator()(uint16_t code) const {
        const int index = Database->FindCountry(code);
        return index < 0 ? nullptr : &Database->GetCountry(index);
    }
};

struct TCenterOfCode {
    const TIPv4Database* Database;
    TIPv4Center* operator()(uint16_t code) const {
        const int index = Database->FindCenter(code);
        return index < 0 ? nullptr : &Database->GetCenter(index);
    }
};
