#include "AddressResolver.h"

#include "DottedQuad.h"
#include "base/Exception.h"

#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct TAddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

int SocketFamily(TAddressFamily family) {
    switch (family) {
    case TAddressFamily::IPv4:
        return AF_INET;
    case TAddressFamily::IPv6:
        return AF_INET6;
    case TAddressFamily::Any:
        break;
    }
    return AF_UNSPEC;
}

TIPAddress EntryAddress(const addrinfo& entry) {
    if (entry.ai_family == AF_INET)
        return TIPAddress::FromIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr.s_addr));
    const auto* bytes = reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr.s6_addr;
    const TIPv6 address = IPv6FromBytes(bytes);
    return IsIPv4Mapped(address) ? TIPAddress::FromIPv4(MappedIPv4(address)) : TIPAddress::FromIPv6(address);
}

} // namespace

std::optional<TIPv4> ParseAddress(std::string_view text) {
    if (const std::optional<TIPv4> quad = ParseDottedQuad(text))
        return quad; // the common form, without a copy or the C library
    const std::string zeroEnded(text); // inet_aton needs a NUL; an embedded NUL must not cut the text short
    if (zeroEnded.find('\0') != std::string::npos)
        return std::nullopt;
    in_addr address{};
    if (inet_aton(zeroEnded.c_str(), &address) == 0)
        return std::nullopt;
    return ntohl(address.s_addr);
}

TIPAddress ResolveHost(const std::string& name, TAddressFamily family) {
    addrinfo hints{};
    hints.ai_family = SocketFamily(family);
    hints.ai_socktype = SOCK_STREAM; // one entry per address rather than one per socket type
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (error != 0)
        throw Exception(gai_strerror(error));
    const std::unique_ptr<addrinfo, TAddrInfoDeleter> list(found);
    // The resolver may order IPv6 first; an IPv4 address wins wherever it stands.
    const addrinfo* firstIPv6 = nullptr;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr)
            continue;
        if (entry->ai_family == AF_INET && family != TAddressFamily::IPv6)
            return EntryAddress(*entry);
        if (entry->ai_family == AF_INET6 && family != TAddressFamily::IPv4 && firstIPv6 == nullptr)
            firstIPv6 = entry;
    }
    if (firstIPv6 != nullptr)
        return EntryAddress(*firstIPv6);
    throw Exception(gai_strerror(EAI_NONAME));
}
