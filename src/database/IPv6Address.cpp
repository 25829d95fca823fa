#include "IPv6Address.h"


#include <arpa/inet.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <bit>
#include <cstring>

namespace {
// The longest text inet_pton accepts is 45 characters (eight groups, the last two as a dotted quad).
constexpr size_t LongestText = 63;
} // namespace

namespace {
uint64_t BigEndian64(const unsigned char* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap64(value);
    return value;
}
} // namespace

TIPv6 IPv6FromBytes(const unsigned char bytes[16]) { return {BigEndian64(bytes), BigEndian64(bytes + 8)}; }

void IPv6ToBytes(TIPv6 address, unsigned char bytes[16]) {
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(address.Hi >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(address.Lo >> (56 - 8 * i));
    }
}

namespace {

// Where a text of at most 48 bytes has a ':', a hexadecimal digit, an upper-case one: bit i for byte i.
struct TTextMasks {
    uint64_t Colons = 0, Digits = 0, Upper = 0;
};

TTextMasks ClassifyBytes(const char* text) {
    TTextMasks masks;
#if defined(__SSE2__)
    for (int k = 0; k < 3; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
        const auto within = [](__m128i v, char low, char high) {
            return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                                 _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
        };
        const __m128i upper = within(bytes, 'A', 'F');
        const __m128i digits = _mm_or_si128(_mm_or_si128(within(bytes, '0', '9'), within(bytes, 'a', 'f')), upper);
        const __m128i colons = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
        masks.Colons |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(colons))) << (16 * k);
        masks.Digits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(digits))) << (16 * k);
        masks.Upper |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(upper))) << (16 * k);
    }
#else
    for (int i = 0; i < 48; ++i) {
        const char c = text[i];
        const bool upper = c >= 'A' && c <= 'F';
        masks.Colons |= static_cast<uint64_t>(c == ':') << i;
        masks.Digits |= static_cast<uint64_t>((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || upper) << i;
        masks.Upper |= static_cast<uint64_t>(upper) << i;
    }
#endif
    return masks;
}

// The value of the 1 to 4 hexadecimal digits that end just before end (bytes before them are read,
// and ignored).
uint16_t HexGroupValue(const unsigned char* end, int digits) {
    uint32_t word = static_cast<uint32_t>(end[-4]) | (static_cast<uint32_t>(end[-3]) << 8) |
                    (static_cast<uint32_t>(end[-2]) << 16) | (static_cast<uint32_t>(end[-1]) << 24);
    // Each byte to its digit's value: '0'..'9' keep their low four bits, letters (bit 6) add 9.
    word = (word & 0x0F0F0F0Fu) + 9 * ((word >> 6) & 0x01010101u);
    word &= ~uint32_t{0} << (8 * (4 - digits));
    const uint32_t pairs = ((word & 0x000F000Fu) << 4) | ((word >> 8) & 0x000F000Fu);
    return static_cast<uint16_t>(((pairs & 0xFFu) << 8) | (pairs >> 16));
}

// The run of zero groups that RFC 5952 writes as "::", for each set of zero groups (bit i for group
// i): the longest run of two or more, the first on ties; Length 0 when there is none.
struct TZeroRun {
    int8_t Start;
    int8_t Length;
};
constexpr std::array<TZeroRun, 256> ZeroRuns = [] {
    std::array<TZeroRun, 256> runs{};
    for (unsigned zeros = 0; zeros < 256; ++zeros) {
        TZeroRun best{-1, 0};
        for (int i = 0; i < 8;) {
            int j = i;
            while (j < 8 && (zeros >> j & 1u))
                ++j;
            if (j - i > best.Length)
                best = {static_cast<int8_t>(i), static_cast<int8_t>(j - i)};
            i = j == i ? i + 1 : j;
        }
        runs[zeros] = best.Length >= 2 ? best : TZeroRun{-1, 0};
    }
    return runs;
}();

// Bit i set when group i of the address is zero.
unsigned ZeroGroups(TIPv6 address) {
    unsigned zeros = 0;
    for (int i = 0; i < 8; ++i)
        zeros |= static_cast<unsigned>(IPv6Group(address, i) == 0) << i;
    return zeros;
}

// The common form, hexadecimal groups with at most one "::", read without copying the text or the C
// library; empty for anything else (a dotted quad at the end, any fault), which inet_pton then decides.
// Whatever this accepts, inet_pton accepts with the same value. canonical tells whether the text is the
// one WriteIPv6Text gives for the address: lower case, no leading zeros, "::" exactly where RFC 5952
// puts it.
std::optional<TIPv6> ReadPlainIPv6(std::string_view text, bool& canonical) {
    const size_t n = text.size();
    if (n < 2 || n > 39)
        return std::nullopt;
    // The text behind four bytes of room, so that a group's digits can be read as the four bytes that
    // end it, and with room after it for whole 16-byte reads.
    unsigned char buffer[4 + 48] = {};
    std::memcpy(buffer + 4, text.data(), n);
    const unsigned char* const at = buffer + 4;
    const uint64_t within = (uint64_t{1} << n) - 1;
    const TTextMasks masks = ClassifyBytes(reinterpret_cast<const char*>(at));
    if (((masks.Colons | masks.Digits) & within) != within)
        return std::nullopt;
    const uint64_t colons = masks.Colons & within;
    // At most one "::" (":::" counts twice), and a ':' at either end only as part of it.
    const uint64_t doubles = colons & (colons >> 1);
    if ((doubles & (doubles - 1)) != 0 || (at[0] == ':' && !(doubles & 1)) || (at[n - 1] == ':' && !(doubles >> (n - 2) & 1)))
        return std::nullopt;
    const int doubleAt = doubles ? std::countr_zero(doubles) : -1;

    uint16_t groups[8];
    int count = 0;
    int gap = -1; // the number of groups before "::"
    bool irregular = (masks.Upper & within) != 0; // an upper-case digit or a leading zero
    int previous = 0;
    // The fields between the colons and the end; empty ones lie inside "::" (checked above).
    for (uint64_t ends = colons | (uint64_t{1} << n); ends != 0; ends &= ends - 1) {
        const int end = std::countr_zero(ends);
        if (const int digits = end - previous; digits > 0) {
            if (digits > 4 || count == 8)
                return std::nullopt;
            groups[count++] = HexGroupValue(at + end, digits);
            irregular |= digits > 1 && at[previous] == '0';
        }
        if (end == doubleAt)
            gap = count;
        previous = end + 1;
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
    unsigned zeros = 0;
    for (int k = 0; k < 4; ++k) {
        address.Hi = (address.Hi << 16) | full[k];
        address.Lo = (address.Lo << 16) | full[4 + k];
    }
    for (int k = 0; k < 8; ++k)
        zeros |= static_cast<unsigned>(full[k] == 0) << k;
    const TZeroRun run = ZeroRuns[zeros];
    const int gapLength = gap < 0 ? 0 : 8 - count;
    canonical = !irregular && !IsIPv4Mapped(address) && run.Length == gapLength && (gap < 0 || run.Start == gap);
    return address;
}

} // namespace

std::optional<TIPv6> StrToIPv6(std::string_view text) {
    bool canonical = false;
    return StrToIPv6(text, canonical);
}

std::optional<TIPv6> StrToIPv6(std::string_view text, bool& canonical) {
    if (const std::optional<TIPv6> plain = ReadPlainIPv6(text, canonical))
        return plain;
    canonical = false;
    // inet_pton reads a NUL-ended text, so a NUL inside the view would cut it short unnoticed.
    if (text.size() > LongestText || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    char buffer[LongestText + 1];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, buffer, bytes) != 1)
        return std::nullopt;
    const TIPv6 address = IPv6FromBytes(bytes);
    // The rare forms (a dotted quad at the end) are compared with the text written back.
    char written[IPv6TextMax];
    canonical = text == std::string_view(written, WriteIPv6Text(address, written));
    return address;
}

namespace {

// The group as "0" to "ffff", without leading zeros; always stores four bytes at at, so out needs room
// past the text (IPv6TextMax covers it).
char* WriteHexGroup(char* at, unsigned group) {
    static constexpr char Hex[] = "0123456789abcdef";
    // The four digits, and room for the four bytes read from the first digit kept.
    const char text[8] = {Hex[group >> 12], Hex[(group >> 8) & 15], Hex[(group >> 4) & 15], Hex[group & 15]};
    // The digits from the highest one that is not zero; at least the last.
    const int length = (static_cast<int>(std::bit_width(group)) + 3) / 4;
    const int digits = length == 0 ? 1 : length;
    std::memcpy(at, text + 4 - digits, 4); // writes four bytes, keeps digits of them
    return at + digits;
}

} // namespace

size_t WriteIPv6Text(TIPv6 address, char* out) {
    char* at = out;
    if (IsIPv4Mapped(address)) {
        std::memcpy(at, "::ffff:", 7);
        at += 7;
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
    const TZeroRun run = ZeroRuns[ZeroGroups(address)];
    for (int i = 0; i < 8; ++i) {
        if (i == run.Start) {
            *at++ = ':';
            *at++ = ':';
            i += run.Length - 1;
            continue;
        }
        if (i > 0 && i != run.Start + run.Length)
            *at++ = ':';
        at = WriteHexGroup(at, IPv6Group(address, i));
    }
    return static_cast<size_t>(at - out);
}

std::string IPv6ToStr(TIPv6 address) {
    char text[IPv6TextMax];
    return std::string(text, WriteIPv6Text(address, text));
}
