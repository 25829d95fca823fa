/*
 * Converts text between Latin-1 and UTF-8, and raises or ignores letter case. The functions share
 * no state, and those that return text build a new string. Decoding UTF-8 does not fail on bad
 * input: whatever has no Latin-1 byte becomes '?'.
 */
#include "Latin1.h"

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = UpperAscii(c);
    return upper;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

std::string Latin1ToUtf8(std::string_view text) {
    // A Latin-1 character takes at most two bytes in UTF-8, so the raw pointer cannot run past the
    // end.
    std::string out(text.size() * 2, '\0');
    char* const begin = out.data();
    char* p = begin;
    for (const char ch : text)
        p = PutLatin1AsUtf8(p, ch);
    out.resize(static_cast<size_t>(p - begin));
    return out;
}

namespace {

// Decodes the well-formed sequence starting at text[i] into code and gives its length, or 0 when the
// bytes there do not form one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t minimum;
    // C0 and C1 could only begin overlong ASCII, and F5 upwards would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800) and surrogates.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, i, code);
        if (length == 0) {
            out += '?';
            // Skips one byte only, so that a valid character after a broken lead survives: E2 41
            // gives "?A".
            ++i;
        } else {
            // One '?' stands for the whole sequence: E2 82 AC is 0x20AC, while C3 A9 gives the
            // byte E9.
            out += code <= 0xFF ? static_cast<char>(code) : '?';
            i += length;
        }
    }
    return out;
}

std::string UpperLatin1(std::string_view text) {
    std::string upper(text);
    for (char& ch : upper) {
        const auto byte = static_cast<unsigned char>(ch);
        // F7 is the division sign, not a letter; DF and FF have no capital in Latin-1 and stay.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
            ch = static_cast<char>(byte - 0x20);
    }
    return upper;
}
