#pragma once
// The system's reading of the numeric IPv4 forms, and host names resolved to an address of either
// family. POSIX only, so the window and the command line share it; ClassifyInput (AddressInput.h) tells
// which of the two a text needs.

#include "IPv4Address.h"
#include "IPv6Address.h"

#include <optional>
#include <string>
#include <string_view>

// Which addresses a host name may resolve to: the first IPv4 address, or the first IPv6 address when
// the name has no IPv4 address (Any); or only those of one family.
enum class TAddressFamily { Any, IPv4, IPv6 };

// An IPv4 or an IPv6 address.
struct TIPAddress {
    bool IsIPv6 = false;
    TIPv4 V4 = 0; // host order, when !IsIPv6
    TIPv6 V6;     // when IsIPv6

    static TIPAddress FromIPv4(TIPv4 address) { return {false, address, {}}; }
    static TIPAddress FromIPv6(TIPv6 address) { return {true, 0, address}; }
    friend bool operator==(const TIPAddress&, const TIPAddress&) = default;
};

// The numeric forms the system's address parser accepts ("10.1" is 10.0.0.1, "0x0A.1" too), in host
// order; empty when the text is no address.
std::optional<TIPv4> ParseAddress(std::string_view text);
// The first address of a host name of the family: for Any the first IPv4 address, or the first IPv6
// address when there is none. Raises Exception with the resolver's message.
TIPAddress ResolveHost(const std::string& name, TAddressFamily family);
