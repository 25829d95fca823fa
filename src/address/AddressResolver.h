#pragma once
// Turns what a user types (a dotted address, a short numeric form, an IPv6 address or a host name) into
// an address. POSIX only, so the window and the command line share it.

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
// Any IPv6 text that inet_pton accepts; an IPv4-mapped address (::ffff:a.b.c.d) is the IPv4 address it
// holds. Empty for any other text.
std::optional<TIPAddress> ParseIPv6Address(std::string_view text);
// ParseAddress, or else any IPv6 text that inet_pton accepts. An IPv4-mapped address (::ffff:a.b.c.d)
// is the IPv4 address it holds. Empty when the text is neither.
std::optional<TIPAddress> ParseIPAddress(std::string_view text);
// The first IPv4 address of a host name, in host order. Raises Exception with the resolver's message.
TIPv4 ResolveHost(const std::string& name);
// The first address of a host name of the family: for Any the first IPv4 address, or the first IPv6
// address when there is none. Raises Exception with the resolver's message.
TIPAddress ResolveHost(const std::string& name, TAddressFamily family);
// ParseAddress, and ResolveHost for a text that is no address.
TIPv4 AddressOrHost(const std::string& text);
// ParseIPAddress, and ResolveHost with the family for a text that is no address. The family restricts
// host names only: an address is taken as written.
TIPAddress IPAddressOrHost(const std::string& text, TAddressFamily family = TAddressFamily::Any);
// A dotted quad, or the RFC 5952 text of an IPv6 address.
std::string IPAddressText(const TIPAddress& address);
