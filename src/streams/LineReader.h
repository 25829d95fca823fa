#pragma once
// Splits a byte source into lines through one fixed window, so that reading input of any length makes
// no allocation per line and holds bounded memory. What counts as a line end, what happens to a line
// longer than the window allows and how the end of the data shows are the rules of each reader.

#include "base/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TStream;

// A line longer than TLineRules::MaxLine, under TLongLine::Fail: "line longer than MAXLINE bytes".
class ELineTooLong : public Exception {
public:
    using Exception::Exception;
};

// What becomes of a line longer than MaxLine.
enum class TLongLine {
    Fail,       // raise ELineTooLong, counting the line
    Cut,        // hand on its first MaxLine bytes, flagged, and skip the rest of it unread
    DropWindow, // drop the window's worth of it and read on as if a new line began behind that
};

struct TLineRules {
    size_t WindowSize = 64 * 1024;
    size_t MaxLine = 64 * 1024 - 1; // at most WindowSize - 1
    TLongLine LongLine = TLongLine::Fail;
    bool CrEndsLine = false;         // CR ends a line as LF does (else a CR stays in the line)
    bool SkipLeadingControl = false; // bytes 0 to 32 before a line are skipped, so blank lines vanish
    bool ShortReadEnds = false;      // a read that gives less than asked is the end of the data
};

// Reads into buffer at most size bytes; 0 at the end of the data.
using TByteSource = std::function<size_t(char* buffer, size_t size)>;

class TLineReader {
public:
    // beforeRead runs before every read, while the lines handed on so far are still valid: the window
    // changes only after it.
    TLineReader(TByteSource source, TLineRules rules, std::function<void()> beforeRead = {});
    // Reads the stream from where it stands.
    TLineReader(TStream& stream, TLineRules rules);
    ~TLineReader();

    // The next line without its line end, followed by a NUL; valid until the next read (see beforeRead)
    // or, for a cut line, until the next call. False at the end of the data. cut, when given, tells
    // that the line was cut to MaxLine bytes.
    bool Next(std::string_view& line, bool* cut = nullptr);
    // The number of the line that Next gave last, counting from 1.
    uint64_t LineNumber() const { return FLineNumber; }
    // Bytes read from the source so far, for progress.
    uint64_t BytesRead() const { return FBytesRead; }

private:
    bool Fill(); // reads behind the unconsumed bytes; false when nothing more came
    const char* FindLineEnd(const char* from, const char* end) const;
    void SkipRestOfLine();

    TByteSource FSource;
    TLineRules FRules;
    std::function<void()> FBeforeRead;
    std::unique_ptr<char[]> FWindow; // WindowSize bytes and one for the NUL behind the last line
    size_t FBegin = 0; // first unconsumed byte
    size_t FEnd = 0;   // end of the data in the window
    bool FEof = false;
    uint64_t FLineNumber = 0;
    uint64_t FBytesRead = 0;
    std::string FCutLine;
};

// The line without the blanks, tabs and CR around it.
std::string_view TrimLine(std::string_view line);
