/*
 * Rewrites text for output on a terminal, without changing its input. TerminalSafe walks the
 * bytes, takes ASCII one at a time and asks Utf8Length about each byte of 0x80 or more, while
 * TerminalSafeLatin1 converts byte by byte and needs no sequence check.
 */
#include "TerminalText.h"

#include "base/Latin1.h"

size_t Utf8Length(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text counts as malformed, which also keeps the reads
    // below inside the view.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // Correct continuation bytes are not enough: ED A0 80 passes the loop above, yet stands for
    // the surrogate U+D800.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return length;
}

std::string TerminalSafe(std::string_view text) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            safe += IsLatin1Control(text[i]) ? '?' : text[i];
            ++i;
            continue;
        }
        const size_t length = Utf8Length(text, i);
        // U+0080 to U+009F are C2 80 to C2 9F; a lone byte 0x80 to 0x9F is C1 to an 8-bit terminal.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        // Only one byte is consumed here, so a character right behind a broken lead is still seen:
        // in E2 41 the E2 stays and 41 is read next as A.
        if (length == 0) {
            safe += c <= 0x9F ? '?' : text[i];
            ++i;
        } else if (c1) {
            safe += '?';
            i += length;
        } else {
            safe.append(text.substr(i, length));
            i += length;
        }
    }
    return safe;
}

std::string TerminalSafeLatin1(std::string_view latin1) {
    std::string safe;
    safe.reserve(latin1.size());
    for (const char c : latin1) {
        char utf8[2];
        safe.append(utf8, static_cast<size_t>(PutLatin1AsUtf8(utf8, IsLatin1Control(c) ? '?' : c) - utf8));
    }
    return safe;
}
