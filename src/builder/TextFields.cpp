/*
 * Converts single text fields into numbers, IPv4 addresses and country codes, answering malformed
 * text with an empty optional instead of an exception.
 */
#include "TextFields.h"

#include "address/AddressText.h"
#include "BuildTypes.h"

std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t maximum) {
    // Nineteen digits give at most 9999999999999999999, which fits in 64 bits, so the loop cannot
    // wrap before the maximum is tested.
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > maximum)
        return std::nullopt;
    return value;
}

std::optional<TIPv4> ParseDecimalQuad(std::string_view text) {
    TIPv4 address = 0;
    size_t begin = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part takes all the remaining text, so a fourth dot lands in it and fails
        // ParseDecimal's digit check.
        const size_t dot = part < 3 ? text.find('.', begin) : text.size();
        if (dot == std::string_view::npos || dot - begin > 3)
            return std::nullopt;
        const auto value = ParseDecimal(text.substr(begin, dot - begin), 255);
        if (!value)
            return std::nullopt;
        address = (address << 8) | static_cast<TIPv4>(*value);
        begin = dot + 1;
    }
    return address;
}

std::optional<TCountryCode> ParseCountryCode(std::string_view text) {
    if (text.size() != 2)
        return std::nullopt;
    const char first = UpperAscii(text[0]), second = UpperAscii(text[1]);
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z')
        return std::nullopt;
    if (first == 'U' && second == 'K')
        return PackCode('G', 'B');
    return PackCode(first, second);
}
