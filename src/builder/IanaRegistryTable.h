#pragma once
// Which regional Internet registry administers each /8 of the IPv4 address space, after IANA's IPv4
// address space registry. IANA itself stands for reserved, private, loopback, multicast and future use.

#include "database/IPv4Types.h"

#include <cstdint>

// The registry code (1 IANA .. 6 AFRINIC) that administers the /8 whose first octet is given.
TNicCode IanaRegistryOfSlash8(uint8_t firstOctet);
inline TNicCode IanaRegistryOf(TIPv4 address) { return IanaRegistryOfSlash8(static_cast<uint8_t>(address >> 24)); }
