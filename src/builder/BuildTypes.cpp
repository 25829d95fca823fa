/*
 * Gives each drop reason a fixed text for the summary. The switch has no default, so a compiler
 * that checks enum switches can point out a reason added without a text; Count_ is a bound, not a
 * reason, and leaves the switch.
 */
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
