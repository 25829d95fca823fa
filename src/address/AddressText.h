#pragma once
// Address and code text: dotted quads, byte order, two-letter codes and the integer text conversion.

#include "IPv4Address.h"

#include <cstdint>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The failure value of StrToIPv4; also the value of 255.255.255.255.
inline constexpr TIPv4 IPv4None = 0xFFFFFFFFu;

// Dotted-quad text to a host-order address; IPv4None on failure. Whatever follows a fourth "." is ignored.
TIPv4 StrToIPv4(std::string_view text);
// Integer text: leading blanks, optional sign, "$", "x", "X", "0x" or "0X" for hexadecimal, nothing after
// the digits, must fit 64 bits. Empty when the text is no such number.
std::optional<int64_t> StrToInt64(std::string_view text);
// Reverses the four bytes: network order to host order and back.
constexpr uint32_t SwapIPv4(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}
// "10.1.2.3" for a host-order address.
std::string IPv4ToStr(TIPv4 address);

// The decimal text of each octet followed by '.', padded to four bytes, with its length without the dot.
struct TOctetText {
    char Text[4];
    uint8_t Length;
};
extern const std::array<TOctetText, 256> IPv4OctetTexts;

// Writes the text of IPv4ToStr at out, which has room for 16 bytes, and gives its length (at most 15):
// four copies of four bytes from a table, each octet's dot overwritten by the next or left outside.
inline size_t WriteIPv4Text(TIPv4 address, char* out) {
    char* p = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const TOctetText& text = IPv4OctetTexts[(address >> shift) & 0xFF];
        std::memcpy(p, text.Text, 4);
        p += text.Length + 1;
    }
    return static_cast<size_t>(p - out) - 1;
}
// Packs two characters as first * 256 + second, unchanged: a country code (TCountryCode).
constexpr uint16_t PackCode(char first, char second) {
    return static_cast<uint16_t>((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second));
}
// The two letters of a country code.
std::string CodeText(uint16_t code);
