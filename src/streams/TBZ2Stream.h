#pragma once
// A read-only byte stream that decompresses the first bzip2 stream read sequentially from another stream,
// starting wherever that stream stands at the first read. Asked to, it also decodes the streams that
// follow the first one back to back, as parallel compressors write one payload.

#include "base/Exception.h"
#include "TStream.h"

#include <array>
#include <bzlib.h>
#include <cstdint>

// Every failure of the bzip2 adapter, with libbz2's text for the result code or a fixed text.
class EBZ2Error : public Exception {
public:
    using Exception::Exception;
};

// Gives a code of 0 or more back unchanged; a negative code raises EBZ2Error with the text for it.
int32_t BZ2Check(int32_t code);

class TBZ2Stream : public TStream {
public:
    // The source is not owned and must outlive the adapter; only its Read is used. small selects
    // libbz2's slower decoder that needs less memory. With concatenated, a stream end that is followed
    // by another stream header ("BZh") goes on into that stream; without it, the first stream is all.
    TBZ2Stream(TStream& source, bool small, bool concatenated = false);
    ~TBZ2Stream() override;

    // Fills buffer with up to count decompressed bytes; fewer only at the end of the data, 0 after it.
    // A negative count raises "invalid parameters".
    int32_t Read(void* buffer, int32_t count) override;
    // Refused: "invalid parameters" for a negative count, else "Invalid ZStream operation!".
    int32_t Write(const void* buffer, int32_t count) override;
    // Refused: "Invalid ZStream operation!". Position and Size refuse through Seek as well.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Reads the rest of the payload, discarding it, and requires it to be whole: the last stream must
    // reach its end, where libbz2 verifies the stream's CRC, and the source must hold nothing after it.
    // Raises EBZ2Error with the table's text for a damaged stream, "unexpected end of compressed data"
    // for one cut short and "data after the end of the compressed stream" for trailing bytes.
    void Finish();

    static constexpr int32_t BufferSize = 5000;

private:
    // Owns one bz_stream from a successful BZ2_bzDecompressInit to BZ2_bzDecompressEnd.
    class TDecompressor {
    public:
        TDecompressor(char* input, bool small);
        ~TDecompressor();
        TDecompressor(const TDecompressor&) = delete;
        TDecompressor& operator=(const TDecompressor&) = delete;
        // Ends the finished stream and starts afresh on the input still held.
        void Restart(bool small);
        bz_stream State{};
    };

    // At a stream end: whether the input goes on with another stream header. Moves what is left of the
    // input to the front of the buffer and refills it until it holds a header's length or the source is dry.
    bool NextStreamFollows();

    TStream& FSource;
    // Before the state that points into it: built first, destroyed last.
    std::array<char, BufferSize> FBuffer;
    TDecompressor FDecompressor;
    bool FSmall;
    bool FConcatenated;
    bool FEnded = false;
};
