#pragma once
// One output buffer for a command's standard output: rows are appended as bytes and reach the stream in
// large writes, when the buffer fills, at the end, or at every line end when the output is a terminal.

#include "database/IPv4Types.h"
#include "streams/Exception.h"

#include <cstring>
#include <iosfwd>
#include <memory>
#include <string_view>

// The standard output could not be written (a full disk, a closed pipe with SIGPIPE ignored).
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

class TOutputBuffer {
public:
    static constexpr size_t Capacity = 64 * 1024;

    // Line-buffered when out is std::cout on a terminal, so each answer shows at once.
    explicit TOutputBuffer(std::ostream& out);
    TOutputBuffer(std::ostream& out, bool lineBuffered);
    ~TOutputBuffer(); // flushes, ignoring a failure: call Flush() to see it
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    void Put(char c) {
        if (FSize == Capacity)
            Drain();
        FData[FSize++] = c;
    }
    void Append(std::string_view text) {
        if (text.size() > Capacity - FSize) {
            AppendLong(text);
            return;
        }
        std::memcpy(FData.get() + FSize, text.data(), text.size());
        FSize += text.size();
    }
    // "10.1.2.3"
    void AppendAddress(TIPv4 address);
    void AppendNumber(uint64_t value);
    // Ends a row: a line feed, and the row goes out now when the output is line-buffered.
    void EndLine() {
        Put('\n');
        if (FLineBuffered)
            Flush();
    }
    // Writes what the buffer holds and flushes the stream. Raises EWriteError when the stream fails.
    void Flush();

private:
    void Drain(); // writes the buffer to the stream without flushing the stream
    void AppendLong(std::string_view text);

    std::ostream& FOut;
    bool FLineBuffered;
    std::unique_ptr<char[]> FData;
    size_t FSize = 0;
};
