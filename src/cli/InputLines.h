#pragma once
// Splits a command's standard input into lines as it arrives, through one fixed window: a stream of
// any length is read with bounded memory, and a line is handed on as soon as it is complete.

#include "streams/LineReader.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

class TInputLines {
public:
    static constexpr size_t WindowSize = 64 * 1024;
    // A longer line is cut to this many bytes and flagged; the rest of it is skipped unread.
    static constexpr size_t MaxLine = 1024;

    // beforeWait runs before every read that may block, so that answers to the lines read so far are
    // out before the program waits for more (a pipe fed line by line sees each answer at once). The
    // lines that Next handed out stay valid until then: the window changes only after beforeWait.
    // std::cin is read with read(2), which gives what has arrived; other streams through their buffer.
    TInputLines(std::istream& in, std::function<void()> beforeWait);

    // The next line without its line end, valid until beforeWait runs or the object goes; false at the
    // end of the input.
    // tooLong tells that the line was cut to MaxLine bytes; such a line is valid until the next call only. Raises Exception when the input cannot be read.
    bool Next(std::string_view& line, bool& tooLong) { return FLines.Next(line, &tooLong); }
    // The number of the line that Next gave last, counting from 1.
    uint64_t LineNumber() const { return FLines.LineNumber(); }

private:
    TLineReader FLines;
};
