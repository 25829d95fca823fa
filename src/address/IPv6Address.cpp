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
    uint64_t Colons = 0, Digits = 0, Upper = 0, Zeros = 0; // Zeros: where it has a '0'
};

#if defined(__SSE2__)
// The masks of 16 bytes.
TTextMasks ClassifyBlock(__m128i bytes) {
    const auto moveMask = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
    const auto within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // 'A'..'F' to 'a'..'f'
    const __m128i letters = within(folded, 'a', 'f');
    return {moveMask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))), moveMask(_mm_or_si128(within(bytes, '0', '9'), letters)),
            moveMask(_mm_andnot_si128(_mm_cmpeq_epi8(bytes, folded), letters)),
            moveMask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('0')))};
}
#endif

// The masks of the n (at most 48) bytes of text, read in place: whole 16-byte blocks, the last one
// ending with the text and overlapping the one before, whose bits agree.
TTextMasks ClassifyText(const char* text, size_t n) {
    TTextMasks masks;
#if defined(__SSE2__)
    if (n >= 16) {
        const auto add = [&](size_t offset) {
            const TTextMasks block = ClassifyBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset)));
            masks.Colons |= block.Colons << offset;
            masks.Digits |= block.Digits << offset;
            masks.Upper |= block.Upper << offset;
            masks.Zeros |= block.Zeros << offset;
        };
        add(0);
        if (n > 32)
            add(16);
        add(n - 16);
        return masks;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool upper = c >= 'A' && c <= 'F';
        masks.Colons |= static_cast<uint64_t>(c == ':') << i;
        masks.Digits |= static_cast<uint64_t>((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || upper) << i;
        masks.Upper |= static_cast<uint64_t>(upper) << i;
        masks.Zeros |= static_cast<uint64_t>(c == '0') << i;
    }
    return masks;
}

// The value of the 1 to 4 hexadecimal digits of text that end before end. The four bytes before end
// are read at once; a text of four or more bytes always has them, the first group being read from the
// text's first four bytes when it is shorter.
[[gnu::always_inline]] inline uint16_t GroupValue(const char* text, int end, int digits) {
    uint32_t word;
    std::memcpy(&word, text + (end >= 4 ? end - 4 : 0), sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word); // the first byte lowest, as on little-endian machines
    if (end < 4)
        word <<= 8 * (4 - end); // the digits to the top, as if they ended the word
    // Each byte to its digit's value: '0'..'9' keep their low four bits, letters (bit 6) add 9.
    word = (word & 0x0F0F0F0Fu) + 9 * ((word >> 6) & 0x01010101u);
    word &= ~uint32_t{0} << (8 * (4 - digits));
    // The first digit is the lowest byte: pairs of digits into bytes 0 and 2, then the two bytes.
    const uint32_t pairs = ((word & 0x000F000Fu) << 4) | ((word >> 8) & 0x000F000Fu);
    return static_cast<uint16_t>(((pairs & 0xFFu) << 8) | (pairs >> 16));
}

// The number of bits set, without the instruction that not every x86-64 processor has (the library
// call in its place would cost more than the rest of the reading).
int BitCount(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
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

// Bit k set when group k (0..3, first in the text first) of a half of the address is zero.
unsigned ZeroLanes(uint64_t half) {
    constexpr uint64_t Low15 = 0x7FFF7FFF7FFF7FFFull;
    const uint64_t high = ~(((half & Low15) + Low15) | half | Low15); // 0x8000 in each zero group
    return static_cast<unsigned>(((high >> 63) & 1) | ((high >> 46) & 2) | ((high >> 29) & 4) | ((high >> 12) & 8));
}

// Bit i set when group i of the address is zero.
unsigned ZeroGroups(TIPv6 address) { return ZeroLanes(address.Hi) | ZeroLanes(address.Lo) << 4; }

// The common form, hexadecimal groups with at most one "::", read without copying the text or the C
// library; false for anything else (a dotted quad at the end, any fault), which inet_pton then decides.
// Whatever this accepts, inet_pton accepts with the same value. canonical tells whether the text is the
// one WriteIPv6Text gives for the address: lower case, no leading zeros, "::" exactly where RFC 5952
// puts it.
bool ReadPlainIPv6(std::string_view text, TIPv6& address, bool& canonical) {
    const size_t n = text.size();
    if (n > 39)
        return false;
    // A text of fewer than four bytes is "::" and a digit or two, or no address: inet_pton decides.
    if (n < 4)
        return false;
    const char* const at = text.data();
    const TTextMasks masks = ClassifyText(at, n);
    const uint64_t within = (uint64_t{1} << n) - 1;
    if (((masks.Colons | masks.Digits) & within) != within)
        return false;
    const uint64_t colons = masks.Colons & within;
    // At most one "::" (":::" counts twice), and a ':' at either end only as part of it.
    const uint64_t doubles = colons & (colons >> 1);
    if ((doubles & (doubles - 1)) != 0 || ((colons & 1) && !(doubles & 1)) ||
        ((colons >> (n - 1) & 1) && !(doubles >> (n - 2) & 1)))
        return false;
    const int doubleAt = doubles ? std::countr_zero(doubles) : -1;

    uint16_t groups[8];
    int count = 0;
    int gap = -1; // the number of groups before "::"
    // A group of two or more digits that starts with '0': a '0' at the start or after a colon, a digit
    // after it.
    const bool leadingZero = ((colons << 1 | 1) & masks.Zeros & (masks.Digits >> 1) & within) != 0;
    if (doubles == 0) {
        // Eight groups between seven single colons, none at either end (checked above), the common
        // form of bulk input: a loop of fixed length whose groups the processor reads side by side.
        if (BitCount(colons) != 7)
            return false;
        // A group of five digits or more: a digit with four more after it.
        const uint64_t digits = masks.Digits & within;
        if ((digits & (digits >> 1) & (digits >> 2) & (digits >> 3) & (digits >> 4)) != 0)
            return false;
        uint64_t ends = colons | (uint64_t{1} << n);
        int previous = 0;
        for (int k = 0; k < 8; ++k) {
            const int end = std::countr_zero(ends);
            ends &= ends - 1;
            groups[k] = GroupValue(at, end, end - previous); // at least one digit, at most four
            previous = end + 1;
        }
        count = 8;
    } else {
        int previous = 0;
        // The fields between the colons and the end; empty ones lie inside "::".
        for (uint64_t ends = colons | (uint64_t{1} << n); ends != 0; ends &= ends - 1) {
            const int end = std::countr_zero(ends);
            if (const int digits = end - previous; digits > 0) {
                if (digits > 4 || count == 8)
                    return false;
                groups[count++] = GroupValue(at, end, digits);
            }
            if (end == doubleAt)
                gap = count;
            previous = end + 1;
        }
        // With "::", room for at least one zero group.
        if (count > 7)
            return false;
    }
    uint16_t* full = groups;
    uint16_t spread[8] = {}; // the groups on either side of "::"
    if (gap >= 0) {
        for (int k = 0; k < gap; ++k)
            spread[k] = groups[k];
        for (int k = gap; k < count; ++k)
            spread[8 - count + k] = groups[k];
        full = spread;
    }
    address = {uint64_t{full[0]} << 48 | uint64_t{full[1]} << 32 | uint64_t{full[2]} << 16 | full[3],
               uint64_t{full[4]} << 48 | uint64_t{full[5]} << 32 | uint64_t{full[6]} << 16 | full[7]};
    const TZeroRun run = ZeroRuns[ZeroGroups(address)];
    const int gapLength = gap < 0 ? 0 : 8 - count;
    canonical = (masks.Upper & within) == 0 && !leadingZero && !IsIPv4Mapped(address) && run.Length == gapLength &&
                (gap < 0 || run.Start == gap);
    return true;
}

} // namespace

std::optional<TIPv6> StrToIPv6(std::string_view text) {
    bool canonical = false;
    return StrToIPv6(text, canonical);
}

std::optional<TIPv6> StrToIPv6(std::string_view text, bool& canonical) {
    if (TIPv6 address; StrToIPv6(text, address, canonical))
        return address;
    return std::nullopt;
}

bool StrToIPv6(std::string_view text, TIPv6& address, bool& canonical) {
    if (ReadPlainIPv6(text, address, canonical))
        return true;
    canonical = false;
    // inet_pton reads a NUL-ended text, so a NUL inside the view would cut it short unnoticed.
    if (text.size() > LongestText || text.find('\0') != std::string_view::npos)
        return false;
    char buffer[LongestText + 1];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, buffer, bytes) != 1)
        return false;
    address = IPv6FromBytes(bytes);
    // The rare forms (a dotted quad at the end) are compared with the text written back.
    char written[IPv6TextMax];
    canonical = text == std::string_view(written, WriteIPv6Text(address, written));
    return true;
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
