#include "TBZ2Stream.h"

#include "CompressionLibraries.h"

#include <cstring>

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
const char CutShort[] = "unexpected end of compressed data";
const char TrailingData[] = "data after the end of the compressed stream";
// Every bzip2 stream begins with these bytes and a block size digit.
constexpr char StreamHeader[] = {'B', 'Z', 'h'};
} // namespace

// libbz2 has no code below -9.
int32_t BZ2Check(int32_t code) { return CheckLibraryCode<EBZ2Error>(code, BZ2Messages, 4); }

TBZ2Stream::TDecompressor::TDecompressor(char* input, bool small) {
    // bzalloc, bzfree and opaque stay zero: the library's default allocator.
    State.next_in = input;
    State.avail_in = 0;
    // A failed init leaves nothing allocated, so there is nothing to end when this throws.
    BZ2Check(BZ2().DecompressInit(&State, 0, small ? 1 : 0));
}

TBZ2Stream::TDecompressor::~TDecompressor() {
    BZ2().DecompressEnd(&State);
}

void TBZ2Stream::TDecompressor::Restart(bool small) {
    // The caller's input and output stand in the state; a fresh state must go on with them.
    bz_stream fresh{};
    fresh.next_in = State.next_in;
    fresh.avail_in = State.avail_in;
    fresh.next_out = State.next_out;
    fresh.avail_out = State.avail_out;
    BZ2().DecompressEnd(&State);
    State = fresh;
    // A failed init leaves the state empty, which the destructor's end refuses harmlessly.
    BZ2Check(BZ2().DecompressInit(&State, 0, small ? 1 : 0));
}

TBZ2Stream::TBZ2Stream(TStream& source, bool small, bool concatenated)
    : FSource(source), FDecompressor(FBuffer.data(), small), FSmall(small), FConcatenated(concatenated) {}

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
        if (BZ2Check(BZ2().Decompress(&bz)) == BZ_STREAM_END) {
            if (FConcatenated && NextStreamFollows()) {
                FDecompressor.Restart(FSmall);
                continue;
            }
            // Whatever follows the last stream decoded, in the buffer or in the source, is never decoded.
            FEnded = true;
            break;
        }
        // No progress means the source ran dry before the end of the stream: a truncated payload.
        if (bz.avail_in == inBefore && bz.avail_out == outBefore)
            break;
    }
    return count - static_cast<int32_t>(bz.avail_out);
}

bool TBZ2Stream::NextStreamFollows() {
    bz_stream& bz = FDecompressor.State;
    constexpr unsigned HeaderSize = sizeof StreamHeader;
    if (bz.avail_in < HeaderSize) {
        std::memmove(FBuffer.data(), bz.next_in, bz.avail_in);
        bz.next_in = FBuffer.data();
        while (bz.avail_in < HeaderSize) {
            const int32_t got = FSource.Read(FBuffer.data() + bz.avail_in, BufferSize - static_cast<int32_t>(bz.avail_in));
            if (got <= 0)
                break;
            bz.avail_in += static_cast<unsigned>(got);
        }
    }
    return bz.avail_in >= HeaderSize && std::memcmp(bz.next_in, StreamHeader, HeaderSize) == 0;
}

void TBZ2Stream::Finish() {
    constexpr int32_t ScratchSize = 16384;
    std::array<char, ScratchSize> scratch;
    while (!FEnded && Read(scratch.data(), ScratchSize) == ScratchSize) {
    }
    if (!FEnded)
        throw EBZ2Error(CutShort);
    char byte;
    if (FDecompressor.State.avail_in > 0 || FSource.Read(&byte, 1) != 0)
        throw EBZ2Error(TrailingData);
}

int32_t TBZ2Stream::Write(const void*, int32_t count) {
    if (count < 0)
        BZ2Check(BZ_PARAM_ERROR);
    throw EBZ2Error(InvalidOperation);
}

int64_t TBZ2Stream::Seek(int64_t, TSeekOrigin) {
    throw EBZ2Error(InvalidOperation);
}
