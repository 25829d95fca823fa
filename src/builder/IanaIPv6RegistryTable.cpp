/*
 * Finds the registry for an IPv6 address by binary search in a constant table of blocks. The table
 * lists only assigned and special blocks; the gaps between them are worked out during the lookup
 * and go to IANA. Each answer reaches to the end of its block or gap, so a caller can step through
 * a range run by run.
 */
#include "IanaIPv6RegistryTable.h"

#include "model/Registries.h"

#include <algorithm>
#include <array>

namespace {
struct TBlock {
    uint64_t Hi; // the block's first address has a zero low half: every block is /64 or wider
    int PrefixLength;
    TNicCode NIC;
};

// In address order; no block lies inside another.
constexpr std::array<TBlock, 32> Blocks = {{
    {0x2001000000000000, 32, NicIana},    {0x2001020000000000, 23, NicApnic},   {0x2001040000000000, 23, NicArin},
    {0x2001060000000000, 23, NicRipe},    {0x2001080000000000, 22, NicRipe},    {0x20010C0000000000, 22, NicApnic},
    {0x2001100000000000, 22, NicLacnic},  {0x2001140000000000, 22, NicRipe},    {0x2001180000000000, 23, NicArin},
    {0x20011A0000000000, 23, NicRipe},    {0x20011C0000000000, 22, NicRipe},    {0x2001200000000000, 19, NicRipe},
    {0x2001400000000000, 23, NicRipe},    {0x2001420000000000, 23, NicAfrinic}, {0x2001440000000000, 23, NicApnic},
    {0x2001460000000000, 23, NicRipe},    {0x2001480000000000, 23, NicArin},    {0x20014A0000000000, 23, NicRipe},
    {0x20014C0000000000, 22, NicRipe},    {0x2001500000000000, 20, NicRipe},    {0x2001800000000000, 18, NicApnic},
    {0x2002000000000000, 16, NicIana},    {0x2003000000000000, 18, NicRipe},    {0x2400000000000000, 12, NicApnic},
    {0x2600000000000000, 12, NicArin},    {0x2610000000000000, 23, NicArin},    {0x2620000000000000, 23, NicArin},
    {0x2630000000000000, 12, NicArin},    {0x2800000000000000, 12, NicLacnic},  {0x2A00000000000000, 12, NicRipe},
    {0x2A10000000000000, 12, NicRipe},    {0x2C00000000000000, 12, NicAfrinic},
}};

constexpr TIPv6 FirstOf(const TBlock& block) { return {block.Hi, 0}; }
constexpr TIPv6 LastOf(const TBlock& block) { return PrefixLast(FirstOf(block), block.PrefixLength); }

// Runs at compile time. The lookup's binary search relies on ascending blocks that do not overlap,
// so an entry inserted in the wrong place stops the build.
constexpr bool InOrder() {
    for (size_t i = 1; i < Blocks.size(); ++i)
        if (!(LastOf(Blocks[i - 1]) < FirstOf(Blocks[i])) || !IsPrefixStart(FirstOf(Blocks[i]), Blocks[i].PrefixLength))
            return false;
    return true;
}
static_assert(InOrder(), "the blocks must be aligned, in order and apart");
} // namespace

// 2001:201:: lies in 2001:200::/23 and gives APNIC up to the end of 2001:3ff::/32.
TIanaIPv6Run IanaIPv6RegistryRun(TIPv6 address) {
    // The first block that ends at or after the address.
    const auto it = std::lower_bound(Blocks.begin(), Blocks.end(), address,
                                     [](const TBlock& block, TIPv6 a) { return LastOf(block) < a; });
    // Past the last block, as for 3000::, the gap runs to the top of the address space.
    if (it == Blocks.end())
        return {NicIana, IPv6Highest};
    if (FirstOf(*it) <= address)
        return {it->NIC, LastOf(*it)};
    // The block found starts after the address, so the address is in a gap: 2001:6000:: gives IANA
    // up to the address just before 2001:8000::.
    return {NicIana, PreviousIPv6(FirstOf(*it))};
}
