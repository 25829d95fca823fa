#pragma once
// A read-only byte stream that inflates a zlib-format payload (2-byte header, deflate data, Adler-32
// trailer) taken from another stream, starting where that stream stands when the adapter is made.

#include "base/Exception.h"
#include "TStream.h"

#include <array>
#include <cstdint>
#include <zlib.h>

// Every failure of the zlib adapter, with zlib's text for the result code or a fixed text.
class EZLibError : public Exception {
public:
    using Exception::Exception;
};

// Gives a code of 0 or more back unchanged; a negative code raises EZLibError with zlib's text for it.
int32_t ZLibCheck(int32_t code);

class TZLibStream : public TStream {
public:
    // The source is not owned and must outlive the adapter; it must support reading and positioning.
    explicit TZLibStream(TStream& source);
    ~TZLibStream() override;

    // Fills buffer with up to count inflated bytes; fewer only at the end of the payload, 0 after it.
    int32_t Read(void* buffer, int32_t count) override;
    // Refused: "Invalid ZStream operation!". Position and Size refuse through Seek as well.
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Reads the rest of the payload, discarding it, and requires it to be whole: the zlib stream must
    // reach its end, where zlib verifies the Adler-32 trailer, and the source must hold nothing after
    // it. Raises EZLibError with the table's text for a damaged stream, "unexpected end of compressed
    // data" for one cut short and "data after the end of the compressed stream" for trailing bytes.
    void Finish();

    static constexpr int32_t BufferSize = 65536;

private:
    // Owns one z_stream from a successful inflateInit to inflateEnd.
    class TInflater {
    public:
        explicit TInflater(Bytef* input);
        ~TInflater();
        TInflater(const TInflater&) = delete;
        TInflater& operator=(const TInflater&) = delete;
        z_stream State{};
    };

    TStream& FSource;
    // Where the next refill must read from; the unconsumed avail_in bytes lie just before it.
    int64_t FSourcePosition;
    // Before the state that points into it: built first, destroyed last.
    std::array<Bytef, BufferSize> FBuffer;
    TInflater FInflater;
    bool FEnded = false; // inflate has reported the end of the zlib stream
};
