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

// A text of at most 48 bytes, classified: where it has a ':', a hexadecimal digit, an upper-case one
// (bit i for byte i), and each digit's value in place of the digit (zero for any other byte).
struct TTextMasks {
    uint64_t Colons = 0, Digits = 0, Upper = 0;
};

TTextMasks ReadDigits(unsigned char* text) {
    TTextMasks masks;
#if defined(__SSE2__)
    const auto moveMask = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
    const auto within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    for (int k = 0; k < 3; ++k) {
        auto* const chunk = reinterpret_cast<__m128i*>(text + 16 * k);
        const __m128i bytes = _mm_loadu_si128(chunk);
        const __m128i decimal = within(bytes, '0', '9');
        const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // 'A'..'F' to 'a'..'f'
        const __m128i letters = within(folded, 'a', 'f');
        const __m128i upper = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, folded), letters);
        const __m128i digits = _mm_or_si128(decimal, letters);
        masks.Colons |= moveMask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))) << (16 * k);
        masks.Digits |= moveMask(digits) << (16 * k);
        masks.Upper |= moveMask(upper) << (16 * k);
        // '0'..'9' keep their low four bits, letters add 9.
        const __m128i values =
            _mm_add_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x0F)), _mm_and_si128(letters, _mm_set1_epi8(9)));
        _mm_storeu_si128(chunk, _mm_and_si128(values, digits));
    }
#else
    for (int i = 0; i < 48; ++i) {
        const unsigned char c = text[i];
        const unsigned char folded = c | 0x20;
        const bool decimal = c >= '0' && c <= '9';
        const bool letter = folded >= 'a' && folded <= 'f';
        masks.Colons |= static_cast<uint64_t>(c == ':') << i;
        masks.Digits |= static_cast<uint64_t>(decimal || letter) << i;
        masks.Upper |= static_cast<uint64_t>(letter && c != folded) << i;
        text[i] = decimal || letter ? static_cast<unsigned char>((c & 0x0F) + (letter ? 9 : 0)) : 0;
    }
#endif
    return masks;
}

// The value of the 1 to 4 digit values that end just before end (bytes before them are read, and
// ignored).
uint16_t GroupValue(const unsigned char* end, int digits) {
    uint32_t word;
    std::memcpy(&word, end - 4, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    word &= ~uint32_t{0} << (8 * (4 - digits));
    // The first digit is the lowest byte: pairs of digits into bytes 0 and 2, then the two bytes.
    const uint32_t pairs = ((word & 0x000F000Fu) << 4) | ((word >> 8) & 0x000F000Fu);
    return static_cast<uint16_t>(((pairs & 0xFFu) << 8) | (pairs >> 16));
}

// Copies the n (at most 48) bytes of text to out, with whole 16-byte moves where the text has them.
void CopyText(unsigned char* out, const char* text, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const auto move = [&](size_t offset) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset)));
        };
        move(0);
        if (n > 32)
            move(16);
        move(n - 16); // overlaps what is already there
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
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
// library; empty for anything else (a dotted quad at the end, any fault), which inet_pton then decides.
// Whatever this accepts, inet_pton accepts with the same value. canonical tells whether the text is the
// one WriteIPv6Text gives for the address: lower case, no leading zeros, "::" exactly where RFC 5952
// puts it.
std::optional<TIPv6> ReadPlainIPv6(std::string_view text, bool& canonical) {
    const size_t n = text.size();
    if (n < 2 || n > 39)
        return std::nullopt;
    // The text behind four bytes of room, so that a group's digits can be read as the four bytes that
    // end it, and zeros after it for whole 16-byte reads.
    unsigned char buffer[4 + 48] = {};
    unsigned char* const at = buffer + 4;
    CopyText(at, text.data(), n);
    const TTextMasks masks = ReadDigits(at);
    const uint64_t within = (uint64_t{1} << n) - 1;
    if (((masks.Colons | masks.Digits) & within) != within)
        return std::nullopt;
    const uint64_t colons = masks.Colons & within;
    // At most one "::" (":::" counts twice), and a ':' at either end only as part of it.
    const uint64_t doubles = colons & (colons >> 1);
    if ((doubles & (doubles - 1)) != 0 || ((colons & 1) && !(doubles & 1)) ||
        ((colons >> (n - 1) & 1) && !(doubles >> (n - 2) & 1)))
        return std::nullopt;
    const int doubleAt = doubles ? std::countr_zero(doubles) : -1;

    uint16_t groups[8];
    int count = 0;
    int gap = -1;                  // the number of groups before "::"
    bool leadingZero = false;      // a group of two or more digits that starts with '0'
    int previous = 0;
    // The fields between the colons and the end; empty ones lie inside "::" (checked above).
    for (uint64_t ends = colons | (uint64_t{1} << n); ends != 0; ends &= ends - 1) {
        const int end = std::countr_zero(ends);
        if (const int digits = end - previous; digits > 0) {
            if (digits > 4 || count == 8)
                return std::nullopt;
            groups[count++] = GroupValue(at + end, digits);
            leadingZero |= digits > 1 && at[previous] == 0;
        }
        if (end == doubleAt)
            gap = count;
        previous = end + 1;
    }
    // Without "::" eight groups; with it, room for at least one zero group.
    if (gap < 0 ? count != 8 : count > 7)
        return std::nullopt;
    uint16_t full[8] = {};
    if (gap < 0) {
        std::memcpy(full, groups, sizeof full);
    } else {
        for (int k = 0; k < gap; ++k)
            full[k] = groups[k];
        for (int k = gap; k < count; ++k)
            full[8 - count + k] = groups[k];
    }
    const TIPv6 address{uint64_t{full[0]} << 48 | uint64_t{full[1]} << 32 | uint64_t{full[2]} << 16 | full[3],
                        uint64_t{full[4]} << 48 | uint64_t{full[5]} << 32 | uint64_t{full[6]} << 16 | full[7]};
    const TZeroRun run = ZeroRuns[ZeroGroups(address)];
    const int gapLength = gap < 0 ? 0 : 8 - count;
    canonical = (masks.Upper & within) == 0 && !leadingZero && !IsIPv4Mapped(address) && run.Length == gapLength &&
                (gap < 0 || run.Start == gap);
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
