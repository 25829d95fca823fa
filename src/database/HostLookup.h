#pragma once
// The lookup of one host name, as a value: the system's resolver (ResolveHost), or a fake in tests.

#include "IPv4Types.h"

#include <functional>
#include <string>

// The first IPv4 address of a name; raises Exception with the resolver's message.
using THostLookup = std::function<TIPv4(const std::string& name)>;
