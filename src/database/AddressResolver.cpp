#include "AddressResolver.h"

#include "DottedQuad.h"
#include "streams/Exception.h"

#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct TAddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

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

TIPv4 ResolveHost(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address rather than one per socket type
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (error != 0)
        throw Exception(gai_strerror(error));
    const std::unique_ptr<addrinfo, TAddrInfoDeleter> list(found);
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next)
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
            return ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
    throw Exception(gai_strerror(EAI_NONAME));
}

TIPv4 AddressOrHost(const std::string& text) {
    if (const std::optional<TIPv4> address = ParseAddress(text))
        return *address;
    return ResolveHost(text);
}
