#include "InputLines.h"

#include "streams/Exception.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

TInputLines::TInputLines(std::istream& in, std::function<void()> beforeWait)
    : FIn(in), FRawStdin(&in == &std::cin), FBeforeWait(std::move(beforeWait)),
      FWindow(std::make_unique<char[]>(WindowSize)) {}

TInputLines::~TInputLines() = default;

bool TInputLines::Next(std::string_view& line, bool& tooLong) {
    tooLong = false;
    for (;;) {
        char* const begin = FWindow.get() + FBegin;
        const size_t available = FEnd - FBegin;
        if (const auto* newline = static_cast<char*>(std::memchr(begin, '\n', available))) {
            const size_t length = static_cast<size_t>(newline - begin);
            if (length <= MaxLine) {
                line = std::string_view(begin, length);
                FBegin += length + 1;
                ++FLineNumber;
                return true;
            }
        }
        if (available > MaxLine) {
            // Keep the head, then skip to the line's end, however far that is.
            FCutLine.assign(begin, MaxLine);
            for (;;) {
                char* const from = FWindow.get() + FBegin;
                if (const auto* newline = static_cast<char*>(std::memchr(from, '\n', FEnd - FBegin))) {
                    FBegin = static_cast<size_t>(newline - FWindow.get()) + 1;
                    break;
                }
                FBegin = FEnd = 0;
                if (!Fill())
                    break;
            }
            line = FCutLine;
            tooLong = true;
            ++FLineNumber;
            return true;
        }
        if (FEof || !Fill()) {
            // Fill may have moved the data to the window's start.
            if (FBegin == FEnd)
                return false;
            line = std::string_view(FWindow.get() + FBegin, FEnd - FBegin); // the last line has no line end
            FBegin = FEnd;
            ++FLineNumber;
            return true;
        }
    }
}

bool TInputLines::Fill() {
    if (FEof)
        return false;
    // Before the window changes: the lines handed out so far are still there to be answered.
    if (FBeforeWait)
        FBeforeWait();
    if (FBegin > 0) {
        std::memmove(FWindow.get(), FWindow.get() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    const size_t got = Read(FWindow.get() + FEnd, WindowSize - FEnd);
    if (got == 0) {
        FEof = true;
        return false;
    }
    FEnd += got;
    return true;
}

size_t TInputLines::Read(char* buffer, size_t size) {
    if (!FRawStdin) {
        const std::streamsize got = FIn.rdbuf()->sgetn(buffer, static_cast<std::streamsize>(size));
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            throw Exception(Format("cannot read the standard input: %s", std::strerror(errno)));
    }
}
