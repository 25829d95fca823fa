#pragma once
// The lookup of one host name, as a value: the system's resolver (ResolveHost), or a fake in tests.

#include "AddressResolver.h"

#include <functional>
#include <string>

// The address of a name in the family asked for (IPv4 first for Any, as ResolveHost); raises Exception
// with the resolver's message.
using THostLookup = std::function<TIPAddress(const std::string& name, TAddressFamily family)>;
