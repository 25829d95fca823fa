/*
 * Builds the whois link from the registry's scheme, host and path; a page without a key takes the
 * address directly after its path.
 */
#include "WhoisPage.h"

#include "model/Registries.h"

std::string WhoisURL(TNicCode nic, const std::string& address) {
    const TRegistry* registry = FindRegistry(nic);
    if (!registry || !registry->Whois)
        return {};
    const TWhoisPage& page = *registry->Whois;
    const std::string site = std::string(page.Scheme) + "://" + page.Host + page.Path;
    return page.Key ? site + "?" + page.Key + "=" + address : site + address;
}
