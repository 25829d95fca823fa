#pragma once
// The plain dotted quad "a.b.c.d" read without the C library: four decimal numbers of 0 to 255, no
// leading zeros, nothing else. The common form of every log line and address list, so bulk lookups read
// it first and leave the other forms (short, octal, hexadecimal) to the system's parser.
//
// The reader looks at the text's at most 15 bytes at once: a mask of the dots and one of the digits
// settle the shape, and each number is weighed from its first three bytes by its length. The numbers of
// an address list have random lengths, which makes a byte-by-byte reader mispredict at almost every one.

#include "IPv4Address.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DottedQuadDetail {

// Bytes 0..7 of the text in low and 8..14 in high, zero past the end; length is 7 to 15. Fixed-size
// reads that stay inside the text.
inline void LoadText(const char* text, size_t length, uint64_t& low, uint64_t& high) {
    if (length >= 8) {
        std::memcpy(&low, text, 8);
        std::memcpy(&high, text + length - 8, 8);
        high = (high >> (8 * (15 - length))) >> 8; // drops the bytes that low holds already
    } else {
        uint32_t head, tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + 3, 4);
        low = head | (uint64_t{tail} << 24); // byte 3 comes from both reads
        high = 0;
    }
}

// The 16 bytes less '0' into values, and the masks with bit i set where byte i is a dot or a decimal
// digit.
inline void Classify(uint64_t low, uint64_t high, unsigned char* values, unsigned& dots, unsigned& digits) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const __m128i less = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    // Unsigned bytes of at most 9 are those that the minimum with 9 leaves alone.
    digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(9)), less)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values), less);
#else
    dots = digits = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto byte = static_cast<unsigned char>((i < 8 ? low >> (8 * i) : high >> (8 * (i - 8))) & 0xFF);
        values[i] = static_cast<unsigned char>(byte - '0');
        dots |= static_cast<unsigned>(byte == '.') << i;
        digits |= static_cast<unsigned>(values[i] <= 9) << i;
    }
#endif
}

} // namespace DottedQuadDetail

// Reads a plain dotted quad into address; false for any other text. Exactly the texts that are the
// dotted form of their own address are read, so a text read is the address's text as IPv4ToStr writes
// it, and the system's inet_aton reads it as the same address.
inline bool ReadDottedQuad(std::string_view text, TIPv4& address) {
    const size_t length = text.size();
    if (length < 7 || length > 15)
        return false;
    uint64_t low, high;
    DottedQuadDetail::LoadText(text.data(), length, low, high);
    // Two bytes of zeros behind: a number's three weighed bytes may reach past the sixteenth.
    unsigned char values[18] = {};
    unsigned dots, digits;
    DottedQuadDetail::Classify(low, high, values, dots, digits);

    // Only digits and dots, and exactly three dots: the third lowest is set and is the highest.
    const unsigned inText = (1u << length) - 1;
    const unsigned afterFirst = dots & (dots - 1);
    const unsigned thirdDot = afterFirst & (afterFirst - 1);
    if (((dots | digits) & inText) != inText || thirdDot == 0 || (thirdDot & (thirdDot - 1)) != 0)
        return false;
    const auto first = static_cast<unsigned>(std::countr_zero(dots));
    const auto second = static_cast<unsigned>(std::countr_zero(afterFirst));
    const auto third = static_cast<unsigned>(std::countr_zero(thirdDot));

    // The weights of a number's first three bytes by its length (row 0: no valid length); bytes past the
    // number weigh nothing.
    static constexpr uint8_t Weights[4][3] = {{0, 0, 0}, {1, 0, 0}, {10, 1, 0}, {100, 10, 1}};
    bool bad = false;
    const auto number = [&](unsigned start, unsigned end) {
        const unsigned count = end - start; // 0 between two dots in a row
        const unsigned row = count <= 3 ? count : 0;
        const unsigned lead = values[start];
        const unsigned value =
            lead * Weights[row][0] + values[start + 1] * Weights[row][1] + values[start + 2] * Weights[row][2];
        // No empty number, none of four digits or over 255, and no leading zero (octal for inet_aton).
        bad |= (row == 0) | (value > 255) | ((lead == 0) & (count > 1));
        return value;
    };
    const TIPv4 read = number(0, first) << 24 | number(first + 1, second) << 16 | number(second + 1, third) << 8 |
                       number(third + 1, static_cast<unsigned>(length));
    address = read;
    return !bad;
}

// The host-order address of a plain dotted quad; empty for any other text (see ReadDottedQuad).
inline std::optional<TIPv4> ParseDottedQuad(std::string_view text) {
    TIPv4 address;
    if (!ReadDottedQuad(text, address))
        return std::nullopt;
    return address;
}
