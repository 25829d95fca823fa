/*
 * Turns the table's text into inclusive address pairs, then draws from those pairs with a single
 * seeded generator, so adding or reordering draws changes the addresses that follow.
 */
#include "IPv6AddressMix.h"

#include <fstream>
#include <random>

std::vector<TGeoip6Range> ReadGeoip6Ranges(const std::string& path) {
    std::vector<TGeoip6Range> ranges;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const size_t comma = line.find(','), second = line.find(',', comma + 1);
        // With no comma at all, comma + 1 wraps to 0 and the second search also gives npos. The
        // size test guarantees both code letters: "a,b,DE" has second = 3 and needs 6 characters.
        if (line.empty() || line[0] == '#' || second == std::string::npos || line.size() < second + 3)
            continue;
        const auto first = StrToIPv6(std::string_view(line).substr(0, comma));
        const auto last = StrToIPv6(std::string_view(line).substr(comma + 1, second - comma - 1));
        if (first && last && *first <= *last)
            ranges.push_back({*first, *last, {line[second + 1], line[second + 2]}});
    }
    return ranges;
}

std::vector<TIPv6> IPv6AddressMix(const std::vector<TGeoip6Range>& ranges, size_t count, uint64_t seed) {
    __extension__ typedef unsigned __int128 TUInt128;
    std::mt19937_64 random(seed);
    std::vector<TIPv6> addresses;
    addresses.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i % 4 != 3) {
            const TGeoip6Range& range = ranges[random() % ranges.size()];
            // A uniform offset below the range's size (at most 2^128 - 1 apart).
            const TUInt128 lo = (TUInt128{range.First.Hi} << 64) | range.First.Lo;
            const TUInt128 span = ((TUInt128{range.Last.Hi} << 64) | range.Last.Lo) - lo;
            const TUInt128 draw = (TUInt128{random()} << 64) | random();
            // Last is inclusive, hence span + 1: a span of 3 gives offsets 0 to 3. For the full
            // space span + 1 would wrap to 0, a division by zero.
            const TUInt128 value = lo + (span == ~TUInt128{0} ? draw : draw % (span + 1));
            addresses.push_back(TIPv6{static_cast<uint64_t>(value >> 64), static_cast<uint64_t>(value)});
        } else {
            // The shift clears the top three bits, which the constant sets to 001.
            addresses.push_back(TIPv6{0x2000000000000000ull | (random() >> 3), random()});
        }
    }
    return addresses;
}
