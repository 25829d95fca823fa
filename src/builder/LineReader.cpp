/*
 * Cuts a stream into lines without copying them. Next looks for LF in the window and returns a
 * view into it, and calls Fill only when the unread bytes, from FBegin to FEnd, hold none. Fill
 * moves those bytes, so a view is good only until the following call of Next.
 */
#include "LineReader.h"

#include "BuildTypes.h"

#include <cstring>

// Removing '\r' lets files with CRLF line ends read the same as those with LF.
std::string_view TrimLine(std::string_view line) {
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t' || line[begin] == '\r'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr(begin, end - begin);
}

// Moves the unconsumed bytes to the front and reads behind them; false when nothing more came.
bool TLineReader::Fill() {
    if (FEof)
        return false;
    if (FBegin > 0) {
        std::memmove(FWindow.data(), FWindow.data() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    const auto room = static_cast<int32_t>(FWindow.size() - FEnd);
    const int32_t got = FStream.Read(FWindow.data() + FEnd, room);
    if (got < room)
        FEof = true;
    FEnd += static_cast<size_t>(got > 0 ? got : 0);
    FBytesRead += static_cast<uint64_t>(got > 0 ? got : 0);
    return got > 0;
}

bool TLineReader::Next(std::string_view& line) {
    size_t scanned = FBegin;
    for (;;) {
        const void* found = std::memchr(FWindow.data() + scanned, '\n', FEnd - scanned);
        if (found != nullptr) {
            const auto at = static_cast<size_t>(static_cast<const char*>(found) - FWindow.data());
            line = std::string_view(FWindow.data() + FBegin, at - FBegin);
            FBegin = at + 1;
            ++FLineNumber;
            return true;
        }
        // Must come before Fill: with a full window there is no room to read, and the unfinished
        // line would be returned as the last one.
        if (FEnd - FBegin == FWindow.size()) {
            ++FLineNumber; // the error is about the line that does not fit
            throw EBuildInputError("line longer than 65535 bytes");
        }
        const size_t pending = FEnd - FBegin;
        if (!Fill()) {
            // Input that ends in LF yields no extra empty line.
            if (FEnd == FBegin)
                return false;
            // The last line has no line end.
            line = std::string_view(FWindow.data() + FBegin, FEnd - FBegin);
            FBegin = FEnd;
            ++FLineNumber;
            return true;
        }
        // Fill may have moved the line to the front, so the place is worked out anew; the pending
        // bytes hold no LF and are not searched again.
        scanned = FBegin + pending;
    }
}
