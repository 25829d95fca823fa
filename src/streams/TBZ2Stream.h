#pragma once
// A read-only byte stream that decompresses the first bzip2 stream read sequentially from another stream,
// starting wherever that stream stands at the first read.

#include "Exception.h"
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
    // libbz2's slower decoder that needs less memory.
    TBZ2Stream(TStream& source, bool small);
    ~TBZ2Stream() override;

    // Fills buffer with up to count decompressed bytes; fewer only at the end of the data, 0 after it.
    // A negative count raises "invalid parameters".
    int32_t Read(void* buffer, int32_t count) override;
    // Refused: "invalid parameters" for a negative count, else "Invalid ZStream operation!".
    int32_t Write(const void* buffer, int32_t count) override;
    // Refused: "Invalid ZStream operation!". Position and Size refuse through Seek as well.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    static constexpr int32_t BufferSize = 5000;

private:
    // Owns one bz_stream from a successful BZ2_bzDecompressInit to BZ2_bzDecompressEnd.
    class TDecompressor {
    public:
        TDecompressor(char* input, bool small);
        ~TDecompressor();
        TDecompressor(const TDecompressor&) = delete;
        TDecompressor& operator=(const TDecompressor&) = delete;
        bz_stream State{};
    };

    TStream& FSource;
    // Before the state that points into it: built first, destroyed last.
    std::array<char, BufferSize> FBuffer;
    TDecompressor FDecompressor;
    bool FEnded = false;
};
