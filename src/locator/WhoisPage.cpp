#include "WhoisPage.h"

namespace {

// The page's address up to the located address, which follows it unescaped.
const char* PageBefore(TNicCode nic) {
    switch (nic) {
    case 1: // IANA has no page of its own
    case 2:
        return "http://whois.arin.net/cgi-bin/whois.pl?queryinput=";
    case 3:
        return "http://www.ripe.net/perl/whois?searchtext=";
    case 4:
        return "http://wq.apnic.net/apnic-bin/whois.pl?searchtext=";
    case 5:
        return "http://lacnic.net/cgi-bin/lacnic/whois?qr=";
    case 6: // AFRINIC's RDAP answer, which a browser shows as it is
        return "https://rdap.afrinic.net/rdap/ip/";
    default:
        return nullptr;
    }
}

} // namespace

std::string WhoisURL(TNicCode nic, const std::string& address) {
    const char* before = PageBefore(nic);
    if (!before)
        return {};
    return before + address;
}
