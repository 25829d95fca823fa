#pragma once
// The plain dotted quad "a.b.c.d" read without the C library: four decimal numbers of 0 to 255, no
// leading zeros, nothing else. The common form of every log line and address list, so bulk lookups read
// it first and leave the other forms (short, octal, hexadecimal) to the system's parser.

#include "IPv4Types.h"

#include <optional>
#include <string_view>

// The host-order address of a plain dotted quad; empty for any other text. Every text it accepts, the
// system's inet_aton reads as the same address.
inline std::optional<TIPv4> ParseDottedQuad(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    TIPv4 address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.')
                return std::nullopt;
            ++p;
        }
        if (p == end || static_cast<unsigned char>(*p - '0') > 9)
            return std::nullopt;
        unsigned value = static_cast<unsigned>(*p++ - '0');
        // A leading zero makes the number octal for inet_aton: those texts go to the slow path.
        if (value == 0 && p != end && static_cast<unsigned char>(*p - '0') <= 9)
            return std::nullopt;
        for (int digits = 1; p != end && static_cast<unsigned char>(*p - '0') <= 9; ++digits) {
            if (digits == 3)
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
        }
        if (value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    if (p != end)
        return std::nullopt;
    return address;
}
