#pragma once
// Numbers of IPv6 addresses, up to the whole space.

#include "address/IPv6Address.h"

#include <string>

// A number of IPv6 addresses. The whole space, 2^128, saturates at 2^128 - 1.
__extension__ typedef unsigned __int128 TIPv6Count;
std::string IPv6CountText(TIPv6Count count);
// last - first: the size less one, exact even for the whole space.
TIPv6Count IPv6Span(TIPv6 first, TIPv6 last);
// The addresses first..last.
TIPv6Count IPv6RangeSize(TIPv6 first, TIPv6 last);
// Adds without passing 2^128 - 1.
TIPv6Count AddIPv6Counts(TIPv6Count a, TIPv6Count b);
