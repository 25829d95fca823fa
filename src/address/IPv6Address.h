#pragma once
// IPv6 addresses: the 128-bit value, its prefix masks, its text in both directions, and the IPv4-mapped
// addresses (::ffff:a.b.c.d) that stand for IPv4 addresses in IPv6 notation.

#include "IPv4Address.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The address as two 64-bit halves, each in host order: Hi holds the first four groups of the text.
// Ordered as one unsigned 128-bit number.
struct TIPv6 {
    uint64_t Hi = 0;
    uint64_t Lo = 0;

    friend constexpr auto operator<=>(const TIPv6&, const TIPv6&) = default;
    friend constexpr bool operator==(const TIPv6&, const TIPv6&) = default;
};

// Group i (0..7) of the text, 16 bits.
constexpr uint16_t IPv6Group(TIPv6 address, int index) {
    const uint64_t half = index < 4 ? address.Hi : address.Lo;
    return static_cast<uint16_t>(half >> (16 * (3 - index % 4)));
}

// The low 128 - prefixLength bits set: the host part of a prefix of that length (0..128).
constexpr TIPv6 IPv6HostMask(int prefixLength) {
    if (prefixLength <= 0)
        return {~uint64_t{0}, ~uint64_t{0}};
    if (prefixLength >= 128)
        return {0, 0};
    if (prefixLength >= 64)
        return {0, ~uint64_t{0} >> (prefixLength - 64)};
    return {~uint64_t{0} >> prefixLength, ~uint64_t{0}};
}

constexpr TIPv6 operator|(TIPv6 a, TIPv6 b) { return {a.Hi | b.Hi, a.Lo | b.Lo}; }
constexpr TIPv6 operator&(TIPv6 a, TIPv6 b) { return {a.Hi & b.Hi, a.Lo & b.Lo}; }
constexpr TIPv6 operator~(TIPv6 a) { return {~a.Hi, ~a.Lo}; }

// The next address; wraps from ffff:...:ffff to ::.
constexpr TIPv6 NextIPv6(TIPv6 a) { return {a.Lo == ~uint64_t{0} ? a.Hi + 1 : a.Hi, a.Lo + 1}; }
// The previous address; wraps from :: to ffff:...:ffff.
constexpr TIPv6 PreviousIPv6(TIPv6 a) { return {a.Lo == 0 ? a.Hi - 1 : a.Hi, a.Lo - 1}; }

inline constexpr TIPv6 IPv6Highest{~uint64_t{0}, ~uint64_t{0}};

// Whether the address has no bit set after the first prefixLength bits, so it can start such a prefix.
constexpr bool IsPrefixStart(TIPv6 address, int prefixLength) {
    return (address & IPv6HostMask(prefixLength)) == TIPv6{};
}
// The last address of the prefix that starts at first.
constexpr TIPv6 PrefixLast(TIPv6 first, int prefixLength) { return first | IPv6HostMask(prefixLength); }

// ::ffff:0:0/96, the IPv4-mapped addresses.
constexpr bool IsIPv4Mapped(TIPv6 address) { return address.Hi == 0 && (address.Lo >> 32) == 0xFFFFu; }
// The IPv4 address of an IPv4-mapped address (its low 32 bits).
constexpr TIPv4 MappedIPv4(TIPv6 address) { return static_cast<TIPv4>(address.Lo); }
// ::ffff:a.b.c.d for a host-order IPv4 address.
constexpr TIPv6 IPv4MappedIPv6(TIPv4 address) { return {0, (uint64_t{0xFFFFu} << 32) | address}; }

// Every textual form that inet_pton(AF_INET6) accepts; empty for anything else (also for zone
// suffixes, surrounding blanks and embedded NUL bytes).
std::optional<TIPv6> StrToIPv6(std::string_view text);
// The same, and whether the text is exactly the address's RFC 5952 text (IPv6ToStr), so that bulk
// output can copy it rather than write it again.
std::optional<TIPv6> StrToIPv6(std::string_view text, bool& canonical);
// The same into address, for bulk input: false for a text that is no address (address is then left
// unspecified).
bool StrToIPv6(std::string_view text, TIPv6& address, bool& canonical);
// RFC 5952 text: lower case, no leading zeros, the longest run of two or more zero groups as "::"
// (the first on ties), and IPv4-mapped addresses as ::ffff:a.b.c.d.
std::string IPv6ToStr(TIPv6 address);
// The longest such text: six groups and a dotted quad.
inline constexpr size_t IPv6TextMax = 45;
// Writes the text of IPv6ToStr to out, which has room for IPv6TextMax bytes, and gives its length; no
// allocation and no C library, for bulk output.
size_t WriteIPv6Text(TIPv6 address, char* out);
// The address from 16 bytes in network order, and back.
TIPv6 IPv6FromBytes(const unsigned char bytes[16]);
void IPv6ToBytes(TIPv6 address, unsigned char bytes[16]);
