#pragma once
// Strict field parsing for the builder's inputs: no allocation, no locale, every character checked.

#include "model/IPv4Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Splits at separator into at most N fields; gives how many the line had (may exceed N: the rest is
// left in the last stored field).
template <size_t N>
size_t SplitFields(std::string_view line, char separator, std::array<std::string_view, N>& fields) {
    size_t count = 0, begin = 0;
    for (;;) {
        const size_t at = line.find(separator, begin);
        if (count + 1 < N)
            fields[count] = line.substr(begin, at == std::string_view::npos ? at : at - begin);
        else if (count + 1 == N)
            fields[count] = line.substr(begin);
        ++count;
        if (at == std::string_view::npos)
            return count;
        begin = at + 1;
    }
}

// Decimal digits only, at most the given maximum.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t maximum);
// Four decimal parts of 0 to 255, nothing else; a leading zero is still decimal, as the delegation
// text reader reads it.
std::optional<TIPv4> ParseDecimalQuad(std::string_view text);
// Two ASCII letters, upper-cased; "UK" becomes "GB" as the delegation text reader reads it.
std::optional<TCountryCode> ParseCountryCode(std::string_view text);
