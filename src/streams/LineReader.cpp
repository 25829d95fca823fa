/*
 * Cuts the bytes of a callback or stream into lines inside one buffer that is reused throughout.
 * Next looks for a line end among the unconsumed bytes between FBegin and FEnd; when there is none
 * it calls Fill, which moves those bytes to the front and reads more behind them, and then
 * searches again. Lines are handed out as views into that buffer, except cut lines, which are
 * copied to FCutLine.
 */
#include "LineReader.h"

#include "TStream.h"

#include <cstring>
#include <limits>

// The second loop stops at begin, so a line of blanks alone gives an empty view. The result points
// into the caller's bytes: " ab\r" gives begin 1, end 3 and the view "ab".
std::string_view TrimLine(std::string_view line) {
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t' || line[begin] == '\r'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr(begin, end - begin);
}

TLineReader::TLineReader(TByteSource source, TLineRules rules, std::function<void()> beforeRead)
    : FSource(std::move(source)), FRules(rules), FBeforeRead(std::move(beforeRead)),
      FWindow(std::make_unique<char[]>(rules.WindowSize + 1)) {}

TLineReader::TLineReader(TStream& stream, TLineRules rules)
    : TLineReader(
          [&stream](char* buffer, size_t size) {
              // The stream counts in int32_t, so a larger request is clamped; a negative result is
              // passed on as 0, the end of the data.
              const auto wanted = static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
              const int32_t got = stream.Read(buffer, wanted);
              return static_cast<size_t>(got > 0 ? got : 0);
          },
          rules) {}

TLineReader::~TLineReader() = default;

// When CR ends a line too, CR LF counts as two ends: "a\r\nb" gives "a", an empty line and "b",
// unless SkipLeadingControl swallows the LF.
const char* TLineReader::FindLineEnd(const char* from, const char* end) const {
    if (!FRules.CrEndsLine)
        return static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
    for (; from < end; ++from)
        if (*from == '\n' || *from == '\r')
            return from;
    return nullptr;
}

bool TLineReader::Fill() {
    if (FEof)
        return false;
    if (FBeforeRead)
        FBeforeRead();
    if (FBegin > 0) {
        std::memmove(FWindow.get(), FWindow.get() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    // Next gets here with at most MaxLine unconsumed bytes, so with MaxLine below WindowSize there
    // is room for at least one. A request for 0 bytes would return 0 and look like the end of the
    // data.
    const size_t room = FRules.WindowSize - FEnd;
    const size_t got = FSource(FWindow.get() + FEnd, room);
    if (got == 0 || (FRules.ShortReadEnds && got < room))
        FEof = true;
    FEnd += got;
    FBytesRead += got;
    return got > 0;
}

// Drops whole windows until one holds the line end, then stands just behind it. At the end of the
// data the window is left empty, so the following Next returns false.
void TLineReader::SkipRestOfLine() {
    for (;;) {
        char* const window = FWindow.get();
        if (const char* end = FindLineEnd(window + FBegin, window + FEnd)) {
            FBegin = static_cast<size_t>(end - window) + 1;
            return;
        }
        FBegin = FEnd = 0;
        if (!Fill())
            return;
    }
}

bool TLineReader::Next(std::string_view& line, bool* cut) {
    if (cut)
        *cut = false;
    for (;;) {
        char* const window = FWindow.get();
        if (FRules.SkipLeadingControl)
            while (FBegin < FEnd && static_cast<unsigned char>(window[FBegin]) <= 32)
                ++FBegin;
        const size_t available = FEnd - FBegin;
        // A line end found beyond MaxLine falls through to the long-line rules, since available is
        // then larger than MaxLine as well.
        if (const char* end = FindLineEnd(window + FBegin, window + FEnd)) {
            const auto length = static_cast<size_t>(end - (window + FBegin));
            if (length <= FRules.MaxLine) {
                line = std::string_view(window + FBegin, length);
                // The NUL overwrites the line end itself, so no byte of the next line is lost.
                window[FBegin + length] = '\0';
                FBegin += length + 1;
                ++FLineNumber;
                return true;
            }
        }
        if (available > FRules.MaxLine) {
            switch (FRules.LongLine) {
            case TLongLine::Fail:
                ++FLineNumber; // the error is about the line that does not fit
                throw ELineTooLong(Format("line longer than %zu bytes", FRules.MaxLine));
            case TLongLine::Cut:
                // The copy must come first, because SkipRestOfLine refills the window and
                // overwrites these bytes.
                FCutLine.assign(window + FBegin, FRules.MaxLine);
                SkipRestOfLine();
                line = FCutLine;
                ++FLineNumber;
                if (cut)
                    *cut = true;
                return true;
            case TLongLine::DropWindow:
                FBegin = FEnd;
                continue;
            }
        }
        if (!Fill()) {
            // Fill may have moved the data to the window's start.
            if (FRules.SkipLeadingControl)
                while (FBegin < FEnd && static_cast<unsigned char>(FWindow[FBegin]) <= 32)
                    ++FBegin;
            if (FBegin == FEnd)
                return false;
            // The last line has no line end.
            line = std::string_view(FWindow.get() + FBegin, FEnd - FBegin);
            FWindow[FEnd] = '\0';
            FBegin = FEnd;
            ++FLineNumber;
            return true;
        }
    }
}
