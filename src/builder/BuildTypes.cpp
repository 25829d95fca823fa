#include "BuildTypes.h"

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
