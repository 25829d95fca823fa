#include "WhoisPage.h"

#include "database/Registries.h"

std::string WhoisURL(TNicCode nic, const std::string& address) {
    const TRegistry* registry = FindRegistry(nic);
    if (!registry || !registry->Whois)
        return {};
    const TWhoisPage& page = *registry->Whois;
    return std::string("http://") + page.Host + page.Path + "?" + page.Key + "=" + address;
}
