#include "WhoisPage.h"

namespace {

struct TWhoisPage {
    const char* Host;
    const char* Path;
    const char* Key;
};

constexpr TWhoisPage ArinPage{"whois.arin.net", "/cgi-bin/whois.pl", "queryinput"};
constexpr TWhoisPage RipePage{"www.ripe.net", "/perl/whois", "searchtext"};
constexpr TWhoisPage ApnicPage{"wq.apnic.net", "/apnic-bin/whois.pl", "searchtext"};
constexpr TWhoisPage LacnicPage{"lacnic.net", "/cgi-bin/lacnic/whois", "qr"};

const TWhoisPage* PageOf(TNicCode nic) {
    switch (nic) {
    case 1: // IANA has no page of its own
    case 2:
        return &ArinPage;
    case 3:
        return &RipePage;
    case 4:
        return &ApnicPage;
    case 5:
        return &LacnicPage;
    default:
        return nullptr;
    }
}

} // namespace

std::string WhoisURL(TNicCode nic, const std::string& address) {
    const TWhoisPage* page = PageOf(nic);
    if (!page)
        return {};
    return std::string("http://") + page->Host + page->Path + "?" + page->Key + "=" + address;
}
