/*
 * Turns address ranges into prefix texts by way of the header's ForEachCidrBlock, and leaves
 * joining to SortAndJoinRanges.
 */
#include "CidrCover.h"

#include "address/AddressText.h"

#include <bit>
#include <utility>

int CidrPrefixLength(TIPv4 first, TIPv4 last) {
    // Widened to 64 bits so the whole space gives 2^32 and length 0; 256 addresses have 8 trailing
    // zero bits, giving 24.
    const uint64_t size = uint64_t{last} - first + 1;
    return 32 - std::countr_zero(size);
}

std::string CidrText(TIPv4 first, TIPv4 last) {
    return IPv4ToStr(first) + '/' + std::to_string(CidrPrefixLength(first, last));
}

std::vector<std::string> CidrCover(TIPv4 first, TIPv4 last) {
    std::vector<std::string> texts;
    ForEachCidrBlock(first, last, [&](TIPv4 blockFirst, TIPv4 blockLast) { texts.push_back(CidrText(blockFirst, blockLast)); });
    return texts;
}

std::vector<TAddressRange> MergeRanges(std::vector<TAddressRange> ranges) { return SortAndJoinRanges(std::move(ranges)); }
