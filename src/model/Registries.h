#pragma once
// The registries a database names: their codes, the names a database shows, the names delegation files
// use and the whois page of each. One table for the loader, the builder and both front ends.

#include "IPv4Types.h"

#include <span>
#include <string_view>

inline constexpr TNicCode NicIana = 1;
inline constexpr TNicCode NicArin = 2;
inline constexpr TNicCode NicRipe = 3;
inline constexpr TNicCode NicApnic = 4;
inline constexpr TNicCode NicLacnic = 5;
inline constexpr TNicCode NicAfrinic = 6;
// Every database has the first five; AFRINIC exists only in a binary body that adds it.
inline constexpr TNicCode NicBuiltInHighest = NicLacnic;
inline constexpr TNicCode NicHighest = NicAfrinic;

// Where a registry answers whois queries on the web: http://Host Path?Key=address, or with Key nullptr
// Scheme://Host Path address, the address as the last step of the path (an RDAP address).
struct TWhoisPage {
    const char* Host;
    const char* Path;
    const char* Key;
    const char* Scheme = "http";
};

struct TRegistry {
    TNicCode Code;
    const char* Name;        // "RIPE": the name in a database
    const char* StatsName;   // "ripencc": how delegation files name it
    const TWhoisPage* Whois; // nullptr when there is none
};

// The registries 1 to NicHighest, in code order.
std::span<const TRegistry> Registries();
// The registry of a code; nullptr outside 1 to NicHighest.
const TRegistry* FindRegistry(TNicCode code);
// "IANA", "ARIN", "RIPE", "APNIC", "LACNIC", "AFRINIC"; empty for an unknown code.
const char* RegistryName(TNicCode code);
// "iana", "arin", "ripencc", "apnic", "lacnic", "afrinic"; empty for an unknown code.
const char* RegistryStatsName(TNicCode code);
// The registry whose delegation-file name this is, compared without regard to ASCII case, among the
// codes 1 to highest; 0 when none.
TNicCode RegistryFromStatsName(std::string_view name, TNicCode highest = NicHighest);
