#include "ShrinkGuard.h"

#include "model/IPv4Database.h"

#include <cmath>

namespace {

// Whole percent, rounded down, so that 89.9% never shows as 90%.
template <typename T>
std::optional<std::string> FamilyText(T current, T next, const char* family) {
    // next < 90% of current, in exact integers: IPv4 counts fit 64 bits, so 10 times them fit 128;
    // IPv6 space in /64s fits 128 bits and is compared in long double, whose 64-bit mantissa is
    // exact enough for a tenth.
    bool shrinks;
    if constexpr (sizeof(T) == sizeof(uint64_t))
        shrinks = static_cast<unsigned __int128>(next) * 10 < static_cast<unsigned __int128>(current) * 9;
    else
        shrinks = static_cast<long double>(next) * 10 < static_cast<long double>(current) * 9;
    if (current == 0 || !shrinks)
        return std::nullopt;
    const auto percent = static_cast<int>(std::floor(static_cast<long double>(next) * 100 / static_cast<long double>(current)));
    return "the new database holds " + std::to_string(percent) + "% of the " + family + " addresses of the current one";
}

} // namespace

TCoverage CoverageOf(const TDatabaseImage& image) {
    TCoverage coverage;
    for (const TImageBlock& block : image.Blocks)
        coverage.IPv4 += block.Count;
    for (const TImageIPv6Segment& segment : image.IPv6)
        coverage.IPv6 += segment.PrefixLength >= 64 ? 1 : TSlash64s{1} << (64 - segment.PrefixLength);
    return coverage;
}

std::optional<TCoverage> CoverageOfFile(const std::string& path) {
    try {
        TIPv4Database database;
        database.LoadFromFile(path);
        return TCoverage{AddressCount(database), IPv6Space(database)};
    } catch (const std::exception&) {
        return std::nullopt; // absent or damaged: the new file replaces it whatever it holds
    }
}

std::optional<std::string> ShrinkText(const TCoverage& current, const TCoverage& next) {
    if (auto text = FamilyText(current.IPv4, next.IPv4, "IPv4"))
        return text;
    return FamilyText(current.IPv6, next.IPv6, "IPv6");
}
