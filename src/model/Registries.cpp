/*
 * Keeps one constant table of registries and answers from it by code or by delegation-file name. A
 * code leads straight to its entry, while a name is compared entry by entry.
 */
#include "Registries.h"

#include "base/Latin1.h"

namespace {

constexpr TWhoisPage ArinPage{"whois.arin.net", "/cgi-bin/whois.pl", "queryinput"};
constexpr TWhoisPage RipePage{"www.ripe.net", "/perl/whois", "searchtext"};
constexpr TWhoisPage ApnicPage{"wq.apnic.net", "/apnic-bin/whois.pl", "searchtext"};
constexpr TWhoisPage LacnicPage{"lacnic.net", "/cgi-bin/lacnic/whois", "qr"};
// AFRINIC's RDAP answer, which every browser shows.
constexpr TWhoisPage AfrinicPage{"rdap.afrinic.net", "/rdap/ip/", nullptr, "https"};

// IANA has no page of its own: its addresses are looked up at ARIN.
constexpr TRegistry Table[NicHighest] = {
    {NicIana, "IANA", "iana", &ArinPage},
    {NicArin, "ARIN", "arin", &ArinPage},
    {NicRipe, "RIPE", "ripencc", &RipePage},
    {NicApnic, "APNIC", "apnic", &ApnicPage},
    {NicLacnic, "LACNIC", "lacnic", &LacnicPage},
    {NicAfrinic, "AFRINIC", "afrinic", &AfrinicPage},
};

} // namespace

// The table has static storage, so the span stays valid throughout the run.
std::span<const TRegistry> Registries() { return Table; }

const TRegistry* FindRegistry(TNicCode code) {
    // Entry code - 1 must hold that code, so the table stays in code order without gaps: 3 gives
    // Table[2], RIPE. Testing for 1 first keeps code 0 from reaching index -1.
    return code >= 1 && code <= NicHighest ? &Table[code - 1] : nullptr;
}

const char* RegistryName(TNicCode code) {
    const TRegistry* registry = FindRegistry(code);
    return registry ? registry->Name : "";
}

const char* RegistryStatsName(TNicCode code) {
    const TRegistry* registry = FindRegistry(code);
    return registry ? registry->StatsName : "";
}

TNicCode RegistryFromStatsName(std::string_view name, TNicCode highest) {
    // With highest at NicBuiltInHighest, "afrinic" is passed over and gives 0, which no registry
    // uses as its code.
    for (const TRegistry& registry : Table)
        if (registry.Code <= highest && EqualNoCase(name, registry.StatsName))
            return registry.Code;
    return 0;
}
