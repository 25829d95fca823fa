#pragma once
// One output buffer for a command's standard output: rows are appended as bytes and reach the stream in
// large writes, when the buffer fills, at the end, or at every line end when the output is a terminal.

#include "address/AddressText.h"
#include "model/IPv4Types.h"
#include "address/IPv6Address.h"
#include "base/Exception.h"

#include <array>
#include <cstdint>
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
    void AppendAddress(TIPv4 address) {
        if (Capacity - FSize < 16)
            Drain();
        FSize += WriteAddress(FData.get() + FSize, address);
    }
    // Writes "10.1.2.3" at out, which has room for 16 bytes, and gives its length (at most 15).
    static size_t WriteAddress(char* out, TIPv4 address) { return WriteIPv4Text(address, out); }
    // "2001:db8::1", RFC 5952
    void AppendIPv6(TIPv6 address) {
        if (Capacity - FSize < IPv6TextMax)
            Drain();
        FSize += WriteIPv6Text(address, FData.get() + FSize);
    }
    void AppendNumber(uint64_t value);
    // Room for size bytes (at most Capacity) at the end of the buffer: write there, then Commit the end.
    char* Claim(size_t size) {
        if (Capacity - FSize < size)
            Drain();
        return FData.get() + FSize;
    }
    void Commit(const char* end) { FSize = static_cast<size_t>(end - FData.get()); }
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
