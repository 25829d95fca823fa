#pragma once
// Texts from a database file or an input line on their way to a terminal. A name in a file may hold
// line ends and escape sequences (a window title, a cleared screen); written as they are, they would
// forge lines or drive the terminal. Control characters therefore become '?': C0 (0x00 to 0x1F), DEL
// and C1 (U+0080 to U+009F, which some terminals take as CSI and the like).

#include "base/Latin1.h"

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[i] (a lead byte of 0xC2 or more), or 0.
size_t Utf8Length(std::string_view text, size_t i);

// UTF-8 text (or any bytes) for a terminal: control characters become '?', and so does a byte 0x80 to
// 0x9F that is no part of a well-formed UTF-8 sequence; other bytes stay.
std::string TerminalSafe(std::string_view text);
// An ISO 8859-1 text as UTF-8 for a terminal, its control characters as '?'.
std::string TerminalSafeLatin1(std::string_view latin1);
