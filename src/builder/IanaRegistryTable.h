#pragma once
// Which regional Internet registry administers each /8 of the IPv4 address space, after IANA's IPv4
// address space registry. IANA itself stands for reserved, private, loopback, multicast and future use.

#include "model/IPv4Types.h"

#include <cstdint>

// The registry code (1 IANA .. 6 AFRINIC) that administers the /8 whose first octet is given.
TNicCode IanaRegistryOfSlash8(uint8_t firstOctet);
inline TNicCode IanaRegistryOf(TIPv4 address) { return IanaRegistryOfSlash8(static_cast<uint8_t>(address >> 24)); }

// Calls emit(first, last, nic) for each run of first..last that one registry administers, in order:
// the range cut where the registry of its /8s changes.
template <typename TEmit>
void ForEachIanaRegistryRun(TIPv4 first, TIPv4 last, TEmit&& emit) {
    uint64_t runFirst = first;
    const uint64_t end = uint64_t{last} + 1;
    while (runFirst < end) {
        const TNicCode nic = IanaRegistryOf(static_cast<TIPv4>(runFirst));
        uint64_t runEnd = ((runFirst >> 24) + 1) << 24;
        while (runEnd < end && IanaRegistryOf(static_cast<TIPv4>(runEnd)) == nic)
            runEnd += uint64_t{1} << 24;
        if (runEnd > end)
            runEnd = end;
        emit(static_cast<TIPv4>(runFirst), static_cast<TIPv4>(runEnd - 1), nic);
        runFirst = runEnd;
    }
}
