#pragma once
// Which regional Internet registry answers for each block of IPv6 global unicast space, after IANA's IPv6
// global unicast address assignments. IANA itself stands for its special-purpose blocks (2001::/32
// Teredo, 2002::/16 6to4) and for all space not assigned to a registry.

#include "model/IPv4Types.h"
#include "address/IPv6Address.h"

// The registry that answers for address, and the last address from address on that it answers for
// without a break (the end of its block, or of the unassigned gap up to the next block).
struct TIanaIPv6Run {
    TNicCode NIC;
    TIPv6 Last;
};
TIanaIPv6Run IanaIPv6RegistryRun(TIPv6 address);

inline TNicCode IanaRegistryOfIPv6(TIPv6 address) { return IanaIPv6RegistryRun(address).NIC; }

// Calls emit(first, last, nic) for each run of first..last that one registry answers for, in order:
// neighbouring blocks of the same registry make one run.
template <typename TEmit>
void ForEachIanaIPv6Run(TIPv6 first, TIPv6 last, TEmit&& emit) {
    TIPv6 runFirst = first;
    for (;;) {
        TIanaIPv6Run run = IanaIPv6RegistryRun(runFirst);
        while (run.Last < last) {
            const TIanaIPv6Run next = IanaIPv6RegistryRun(NextIPv6(run.Last));
            if (next.NIC != run.NIC)
                break;
            run.Last = next.Last;
        }
        const TIPv6 runLast = run.Last < last ? run.Last : last;
        emit(runFirst, runLast, run.NIC);
        if (runLast == last)
            return;
        runFirst = NextIPv6(runLast);
    }
}
