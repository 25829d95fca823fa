#include "TZLibStream.h"

#include "CompressionLibraries.h"

#include <string>

namespace {
// zlib's own texts, indexed by 2 - code, from Z_NEED_DICT (2) down to -7.
const char* const ZLibMessages[10] = {
    "need dictionary",      // Z_NEED_DICT
    "stream end",           // Z_STREAM_END
    "",                     // Z_OK
    "file error",           // Z_ERRNO
    "stream error",         // Z_STREAM_ERROR
    "data error",           // Z_DATA_ERROR
    "insufficient memory",  // Z_MEM_ERROR
    "buffer error",         // Z_BUF_ERROR
    "incompatible version", // Z_VERSION_ERROR
    "",                     // -7, no zlib code
};

const char InvalidOperation[] = "Invalid ZStream operation!";
const char CutShort[] = "unexpected end of compressed data";
const char TrailingData[] = "data after the end of the compressed stream";
} // namespace

// zlib has no code below -6.
int32_t ZLibCheck(int32_t code) { return CheckLibraryCode<EZLibError>(code, ZLibMessages, 2); }

TZLibStream::TInflater::TInflater(Bytef* input) {
    // zalloc, zfree and opaque stay zero: zlib's default allocator.
    State.next_in = input;
    State.avail_in = 0;
    // A failed inflateInit frees whatever it allocated, so there is nothing to end when this throws.
    ZLibCheck(ZLib().InflateInit(State));
}

TZLibStream::TInflater::~TInflater() {
    ZLib().InflateEnd(&State);
}

TZLibStream::TZLibStream(TStream& source)
    : FSource(source), FSourcePosition(source.Position()), FInflater(FBuffer.data()) {}

TZLibStream::~TZLibStream() = default;

int32_t TZLibStream::Read(void* buffer, int32_t count) {
    z_stream& z = FInflater.State;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = count > 0 ? static_cast<uInt>(count) : 0;

    // Someone else may have moved the source since the last refill: put it back where inflating left off.
    if (FSource.Position() != FSourcePosition)
        FSource.SetPosition(FSourcePosition);

    int result = Z_OK;
    while (z.avail_out > 0 && result != Z_STREAM_END) {
        bool dry = false;
        if (z.avail_in == 0) {
            const int32_t got = FSource.Read(FBuffer.data(), BufferSize);
            if (got > 0) {
                z.avail_in = static_cast<uInt>(got);
                z.next_in = FBuffer.data();
                FSourcePosition = FSource.Position();
            } else {
                dry = true;
            }
        }
        // With the source dry the inflater may still hold output from input it already took (buffered
        // bits, an unfinished match); inflating once more delivers it, so a truncated payload gives the
        // same bytes whatever the read sizes. Z_BUF_ERROR then only means that nothing is left.
        const int code = ZLib().Inflate(&z, Z_NO_FLUSH);
        if (dry && code == Z_BUF_ERROR)
            break;
        result = ZLibCheck(code);
        if (result == Z_STREAM_END)
            FEnded = true;
        if (result == Z_NEED_DICT)
            ZLibCheck(Z_STREAM_ERROR); // no dictionary is ever supplied
    }

    // The last refill may have read past the trailer: hand those bytes back so the source stands right after it.
    if (result == Z_STREAM_END && z.avail_in > 0) {
        FSourcePosition = FSource.Seek(-static_cast<int64_t>(z.avail_in), TSeekOrigin::Current);
        z.avail_in = 0;
    }
    return count > 0 ? count - static_cast<int32_t>(z.avail_out) : 0;
}

void TZLibStream::Finish() {
    constexpr int32_t ScratchSize = 16384;
    std::array<char, ScratchSize> scratch;
    while (!FEnded && Read(scratch.data(), ScratchSize) == ScratchSize) {
    }
    if (!FEnded)
        throw EZLibError(CutShort);
    // The read that met the end gave back what the last refill took past the trailer.
    if (FSource.Position() != FSourcePosition)
        FSource.SetPosition(FSourcePosition);
    char byte;
    if (FSource.Read(&byte, 1) != 0)
        throw EZLibError(TrailingData);
}

int32_t TZLibStream::Write(const void*, int32_t) {
    throw EZLibError(InvalidOperation);
}

int64_t TZLibStream::Seek(int64_t, TSeekOrigin) {
    throw EZLibError(InvalidOperation);
}
