#pragma once
// Writes a number in decimal without a locale or an allocation.

#include <cstddef>
#include <cstdint>

// The largest number takes 20 digits; gives the end of what was written at p.
inline char* WriteDecimal(char* p, uint64_t value) {
    char digits[20];
    std::size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (length > 0)
        *p++ = digits[--length];
    return p;
}
