#pragma once
// The single-byte ISO 8859-1 texts of the database: the case of their letters, and their conversion
// to and from UTF-8 for a terminal or a command line. ISO 8859-1 maps each byte to the Unicode
// character of the same number.

#include <string>
#include <string_view>

// Upper-cases an ASCII letter and leaves every other byte alone.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The text with its ASCII letters upper-cased.
std::string UpperAscii(std::string_view text);
// Equal but for the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);
// The text with its ISO 8859-1 letters upper-cased: a to z and the accented small letters (U+00E0 to
// U+00FE but the division sign) become their capitals. The sharp s and y with diaeresis have no capital
// in ISO 8859-1 and stay, as does every other byte. For names that a user types in any case.
std::string UpperLatin1(std::string_view text);

// Whether an ISO 8859-1 character is a control character.
constexpr bool IsLatin1Control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
}

// Writes one ISO 8859-1 character at p as UTF-8 (one or two bytes) and gives the end.
inline char* PutLatin1AsUtf8(char* p, char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
        *p++ = ch;
    } else {
        *p++ = static_cast<char>(0xC0 | (byte >> 6));
        *p++ = static_cast<char>(0x80 | (byte & 0x3F));
    }
    return p;
}
std::string Latin1ToUtf8(std::string_view text);
// Characters outside ISO 8859-1 become '?', and so does every byte that is not part of a well-formed
// UTF-8 sequence (stray continuation bytes, cut or overlong sequences, surrogates).
std::string Utf8ToLatin1(std::string_view text);
