/*
 * Converts between text and numbers for IPv4 addresses, integers and two-letter codes. Dotted-quad
 * reading hands each piece to the integer parser, so an octet may carry leading blanks, a sign or
 * a hexadecimal prefix. The octet table is built once at startup and then only read.
 */
#include "AddressText.h"

#include <cstdint>
#include <limits>

namespace {

// Gives -1 for a character that is no hexadecimal digit, which the caller takes as the end of a
// valid number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<int64_t> StrToInt64(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt; // no digit at all (this also covers the empty text)

    // The magnitude may reach 2^63 only when it is negated; anything larger does not fit 64 bits.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1u : 0u);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            return std::nullopt; // any character after the digits, a trailing blank too
        // Tests before multiplying, so the magnitude cannot wrap. For "9223372036854775808" the
        // last digit is 8: without a sign (limit - 8) / 10 is 922337203685477579, below the
        // magnitude 922337203685477580, so it is refused; with "-" the limit is one higher and it
        // passes.
        if (magnitude > (limit - static_cast<uint64_t>(digit)) / base)
            return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
    // Negation in unsigned arithmetic, so that 2^63 becomes the smallest int64 without overflow.
    return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

TIPv4 StrToIPv4(std::string_view text) {
    TIPv4 result = 0;
    size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        // After the last piece position is one past the end, where substr would throw; the piece
        // is then empty and fails to parse, so "1.2.3" gives IPv4None.
        const size_t dot = position < text.size() ? text.find('.', position) : std::string_view::npos;
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        const std::string_view piece = position < text.size() ? text.substr(position, end - position) : std::string_view();
        const std::optional<int64_t> value = StrToInt64(piece);
        if (!value || static_cast<uint32_t>(*value) > 255)
            return IPv4None;
        result = result * 256 + static_cast<uint32_t>(*value);
        position = end + 1; // past the "." or past the end
    }
    return result;
}

const std::array<TOctetText, 256> IPv4OctetTexts = [] {
    std::array<TOctetText, 256> texts{};
    for (unsigned n = 0; n < 256; ++n) {
        char* p = texts[n].Text;
        if (n >= 100)
            *p++ = static_cast<char>('0' + n / 100);
        if (n >= 10)
            *p++ = static_cast<char>('0' + n / 10 % 10);
        *p++ = static_cast<char>('0' + n % 10);
        // Taken before the dot is written, so 255 has Length 3 while "255." fills all four bytes.
        texts[n].Length = static_cast<uint8_t>(p - texts[n].Text);
        *p = '.';
    }
    return texts;
}();

std::string IPv4ToStr(TIPv4 address) {
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address >> shift) & 0xFFu);
        if (shift)
            text += '.';
    }
    return text;
}

// High byte first, undoing PackCode: 0x4445 gives "DE".
std::string CodeText(uint16_t code) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFFu)};
}
