#pragma once
// Turns what a user types (a dotted address, a short numeric form or a host name) into an address.
// POSIX only, so the window and the command line share it.

#include "IPv4Types.h"

#include <optional>
#include <string>
#include <string_view>

// The numeric forms the system's address parser accepts ("10.1" is 10.0.0.1, "0x0A.1" too), in host
// order; empty when the text is no address.
std::optional<TIPv4> ParseAddress(std::string_view text);
// The first IPv4 address of a host name, in host order. Raises Exception with the resolver's message.
TIPv4 ResolveHost(const std::string& name);
// ParseAddress, and ResolveHost for a text that is no address.
TIPv4 AddressOrHost(const std::string& text);
