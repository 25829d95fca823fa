/*
 * Chooses where input lines get their bytes: std::cin is read from its descriptor, past the
 * stream's own buffer, and other streams through theirs. Either source returns a byte count, with
 * zero for the end of the input.
 */
#include "InputLines.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace {

// A line ends at LF only; the end of the input is a read that gives nothing.
constexpr TLineRules InputLineRules{TInputLines::WindowSize, TInputLines::MaxLine, TLongLine::Cut, false, false,
                                    false};

size_t ReadStdin(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        // A read interrupted by a signal is tried again; other errors are raised.
        if (errno != EINTR)
            throw Exception(Format("cannot read the standard input: %s", std::strerror(errno)));
    }
}

TByteSource SourceOf(std::istream& in) {
    if (&in == &std::cin)
        return ReadStdin;
    // Holds the stream by reference, so it must outlive the reader.
    return [&in](char* buffer, size_t size) {
        const std::streamsize got = in.rdbuf()->sgetn(buffer, static_cast<std::streamsize>(size));
        return got > 0 ? static_cast<size_t>(got) : size_t{0};
    };
}

} // namespace

TInputLines::TInputLines(std::istream& in, std::function<void()> beforeWait)
    : FLines(SourceOf(in), InputLineRules, std::move(beforeWait)) {}
