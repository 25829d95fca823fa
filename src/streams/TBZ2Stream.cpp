#include "TBZ2Stream.h"

namespace {
// Texts indexed by 4 - code, from BZ_STREAM_END (4) down to BZ_CONFIG_ERROR (-9).
const char* const BZ2Messages[14] = {
    "end of stream",       // BZ_STREAM_END
    "finish",              // BZ_FINISH_OK
    "flush",               // BZ_FLUSH_OK
    "run",                 // BZ_RUN_OK
    "",                    // BZ_OK
    "invlaid sequence",    // BZ_SEQUENCE_ERROR
    "invalid parameters",  // BZ_PARAM_ERROR
    "insufficient memory", // BZ_MEM_ERROR
    "data error",          // BZ_DATA_ERROR
    "data error magic",    // BZ_DATA_ERROR_MAGIC
    "I/O error",           // BZ_IO_ERROR
    "unexpected EOF",      // BZ_UNEXPECTED_EOF
    "out buffer full",     // BZ_OUTBUFF_FULL
    "invalid config",      // BZ_CONFIG_ERROR
};

const char InvalidOperation[] = "Invalid ZStream operation!";
} // namespace

// libbz2 has no code below -9.
int32_t BZ2Check(int32_t code) { return CheckLibraryCode<EBZ2Error>(code, BZ2Messages, 4); }

TBZ2Stream::TDecompressor::TDecompressor(char* input, bool small) {
    // bzalloc, bzfree and opaque stay zero: the library's default allocator.
    State.next_in = input;
    State.avail_in = 0;
    // A failed init leaves nothing allocated, so there is nothing to end when this throws.
    BZ2Check(BZ2_bzDecompressInit(&State, 0, small ? 1 : 0));
}

TBZ2Stream::TDecompressor::~TDecompressor() {
    BZ2_bzDecompressEnd(&State);
}

TBZ2Stream::TBZ2Stream(TStream& source, bool small) : FSource(source), FDecompressor(FBuffer.data(), small) {}

TBZ2Stream::~TBZ2Stream() = default;

int32_t TBZ2Stream::Read(void* buffer, int32_t count) {
    if (count < 0)
        BZ2Check(BZ_PARAM_ERROR);
    if (FEnded)
        return 0;
    bz_stream& bz = FDecompressor.State;
    bz.next_out = static_cast<char*>(buffer);
    bz.avail_out = static_cast<unsigned>(count);

    while (bz.avail_out != 0) {
        if (bz.avail_in == 0) {
            const int32_t got = FSource.Read(FBuffer.data(), BufferSize);
            bz.avail_in = got > 0 ? static_cast<unsigned>(got) : 0;
            bz.next_in = FBuffer.data();
        }
        const unsigned inBefore = bz.avail_in;
        const unsigned outBefore = bz.avail_out;
        if (BZ2Check(BZ2_bzDecompress(&bz)) == BZ_STREAM_END) {
            // Whatever follows the first stream, in the buffer or in the source, is never decoded.
            FEnded = true;
            break;
        }
        // No progress means the source ran dry before the end of the stream: a truncated payload.
        if (bz.avail_in == inBefore && bz.avail_out == outBefore)
            break;
    }
    return count - static_cast<int32_t>(bz.avail_out);
}

int32_t TBZ2Stream::Write(const void*, int32_t count) {
    if (count < 0)
        BZ2Check(BZ_PARAM_ERROR);
    throw EBZ2Error(InvalidOperation);
}

int64_t TBZ2Stream::Seek(int64_t, TSeekOrigin) {
    throw EBZ2Error(InvalidOperation);
}
