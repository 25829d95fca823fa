#pragma once
// Conversions between the single-byte ISO 8859-1 texts of the database and UTF-8, for a terminal or a
// command line. ISO 8859-1 maps each byte to the Unicode character of the same number.

#include <string>
#include <string_view>

std::string Latin1ToUtf8(std::string_view text);
// Characters outside ISO 8859-1 become '?', and so does every byte that is not part of a well-formed
// UTF-8 sequence (stray continuation bytes, cut or overlong sequences, surrogates).
std::string Utf8ToLatin1(std::string_view text);
// Upper case of ISO 8859-1 text: a-z and the accented small letters (U+00E0..U+00FE but the division
// sign) become their capitals. The sharp s and y with diaeresis have no capital in ISO 8859-1 and stay.
std::string Latin1Upper(std::string_view text);
