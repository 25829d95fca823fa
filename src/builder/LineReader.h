#pragma once
// Splits a byte stream into lines through one fixed window, so that reading a large input makes no
// allocation per line. A line ends at LF; a CR before it, and blanks around the line, are dropped.

#include "streams/TStream.h"

#include <array>
#include <cstdint>
#include <string_view>

class TLineReader {
public:
    static constexpr size_t WindowSize = 64 * 1024;

    explicit TLineReader(TStream& stream) : FStream(stream) {}

    // The next line, valid until the next call; false at the end of the data. A line that does not fit
    // the window raises EBuildInputError.
    bool Next(std::string_view& line);
    // The number of the line that Next gave last, counting from 1.
    uint64_t LineNumber() const { return FLineNumber; }
    // Bytes consumed so far, for progress.
    uint64_t BytesRead() const { return FBytesRead; }

private:
    bool Fill();

    TStream& FStream;
    std::array<char, WindowSize> FWindow{};
    size_t FBegin = 0; // first unconsumed byte
    size_t FEnd = 0;   // end of the data in the window
    bool FEof = false;
    uint64_t FLineNumber = 0;
    uint64_t FBytesRead = 0;
};

// The line without the blanks, tabs and CR around it.
std::string_view TrimLine(std::string_view line);
