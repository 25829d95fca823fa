#include "BuildTypes.h"

namespace {
struct TRegistryNames {
    const char* Name;
    const char* StatsName;
};
constexpr TRegistryNames Registries[NicHighest] = {
    {"IANA", "iana"}, {"ARIN", "arin"}, {"RIPE", "ripencc"}, {"APNIC", "apnic"}, {"LACNIC", "lacnic"},
    {"AFRINIC", "afrinic"},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}
} // namespace

const char* RegistryName(TNicCode code) {
    return code >= 1 && code <= NicHighest ? Registries[code - 1].Name : "";
}

const char* RegistryStatsName(TNicCode code) {
    return code >= 1 && code <= NicHighest ? Registries[code - 1].StatsName : "";
}

TNicCode RegistryFromStatsName(std::string_view name) {
    for (TNicCode code = 1; code <= NicHighest; ++code)
        if (EqualNoCase(name, Registries[code - 1].StatsName))
            return code;
    return 0;
}

const char* DropReasonText(TDropReason reason) {
    switch (reason) {
    case TDropReason::Status:
        return "status neither allocated nor assigned";
    case TDropReason::NoCountry:
        return "no country named";
    case TDropReason::UnknownCountry:
        return "country code without reference data";
    case TDropReason::TextRegistry:
        return "registry AFRINIC cannot be named in an IPDB text body";
    case TDropReason::TextCountry:
        return "country code not in the built-in table, which an IPDB text body needs";
    case TDropReason::TextAddress:
        return "segment starts at 255.255.255.255, which an IPDB text body cannot name";
    case TDropReason::Overlapped:
        return "wholly covered by later records";
    case TDropReason::Count_:
        break;
    }
    return "";
}

bool IsValidDate(uint32_t date) {
    const uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr uint32_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= Days[month - 1] + (month == 2 && leap ? 1 : 0);
}
