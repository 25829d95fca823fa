#include "IPv6Address.h"


#include <arpa/inet.h>
#include <array>
#include <cstring>

namespace {
// The longest text inet_pton accepts is 45 characters (eight groups, the last two as a dotted quad).
constexpr size_t LongestText = 63;
} // namespace

TIPv6 IPv6FromBytes(const unsigned char bytes[16]) {
    TIPv6 address;
    for (int i = 0; i < 8; ++i) {
        address.Hi = (address.Hi << 8) | bytes[i];
        address.Lo = (address.Lo << 8) | bytes[8 + i];
    }
    return address;
}

void IPv6ToBytes(TIPv6 address, unsigned char bytes[16]) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(address.Hi >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(address.Lo >> (56 - 8 * i));
    }
}

namespace {

// The value of each byte as a hexadecimal digit, or -1.
constexpr std::array<int8_t, 256> HexDigits = [] {
    std::array<int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    return digits;
}();

// The common form, hexadecimal groups with at most one "::", read without copying the text or the C
// library; empty for anything else (a dotted quad at the end, any fault), which inet_pton then decides.
// Whatever this accepts, inet_pton accepts with the same value.
std::optional<TIPv6> ReadPlainIPv6(std::string_view text) {
    const size_t n = text.size();
    if (n < 2 || n > 39)
        return std::nullopt;
    uint16_t groups[8];
    int count = 0;
    int gap = -1; // the number of groups before "::"
    size_t i = 0;
    if (text[0] == ':') {
        if (text[1] != ':')
            return std::nullopt;
        gap = 0;
        i = 2;
    }
    while (i < n) {
        unsigned value = 0;
        const size_t start = i;
        for (int digit; i < n && i - start < 5 && (digit = HexDigits[static_cast<unsigned char>(text[i])]) >= 0; ++i)
            value = (value << 4) | static_cast<unsigned>(digit);
        if (i == start || i - start > 4 || count == 8)
            return std::nullopt;
        groups[count++] = static_cast<uint16_t>(value);
        if (i == n)
            break;
        if (text[i] != ':')
            return std::nullopt;
        if (++i == n)
            return std::nullopt; // one ':' at the end
        if (text[i] == ':') {
            if (gap >= 0)
                return std::nullopt;
            gap = count;
            ++i;
        }
    }
    // Without "::" eight groups; with it, room for at least one zero group.
    if (gap < 0 ? count != 8 : count > 7)
        return std::nullopt;
    uint16_t full[8] = {};
    const int before = gap < 0 ? count : gap;
    for (int k = 0; k < before; ++k)
        full[k] = groups[k];
    for (int k = before; k < count; ++k)
        full[8 - count + k] = groups[k];
    TIPv6 address;
    for (int k = 0; k < 4; ++k) {
        address.Hi = (address.Hi << 16) | full[k];
        address.Lo = (address.Lo << 16) | full[4 + k];
    }
    return address;
}

} // namespace

std::optional<TIPv6> StrToIPv6(std::string_view text) {
    if (const std::optional<TIPv6> plain = ReadPlainIPv6(text))
        return plain;
    // inet_pton reads a NUL-ended text, so a NUL inside the view would cut it short unnoticed.
    if (text.size() > LongestText || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    char buffer[LongestText + 1];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, buffer, bytes) != 1)
        return std::nullopt;
    return IPv6FromBytes(bytes);
}

size_t WriteIPv6Text(TIPv6 address, char* out) {
    char* at = out;
    const auto put = [&at](const char* text) {
        while (*text)
            *at++ = *text++;
    };
    if (IsIPv4Mapped(address)) {
        put("::ffff:");
        const TIPv4 v4 = MappedIPv4(address);
        for (int shift = 24; shift >= 0; shift -= 8) {
            const unsigned octet = (v4 >> shift) & 0xFFu;
            if (octet >= 100)
                *at++ = static_cast<char>('0' + octet / 100);
            if (octet >= 10)
                *at++ = static_cast<char>('0' + octet / 10 % 10);
            *at++ = static_cast<char>('0' + octet % 10);
            if (shift)
                *at++ = '.';
        }
        return static_cast<size_t>(at - out);
    }
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = IPv6Group(address, i);
    // The longest run of zero groups; a later run must be strictly longer to win.
    int bestStart = -1, bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength < 2)
        bestStart = -1;

    static constexpr char Hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            *at++ = ':';
            *at++ = ':';
            i += bestLength - 1;
            continue;
        }
        if (i > 0 && i != bestStart + bestLength)
            *at++ = ':';
        const unsigned group = groups[i];
        // Hex digits without leading zeros: skip the zero nibbles at the top, keep at least one.
        int shift = 12;
        while (shift > 0 && (group >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            *at++ = Hex[(group >> shift) & 0xFu];
    }
    return static_cast<size_t>(at - out);
}

std::string IPv6ToStr(TIPv6 address) {
    char text[IPv6TextMax];
    return std::string(text, WriteIPv6Text(address, text));
}
