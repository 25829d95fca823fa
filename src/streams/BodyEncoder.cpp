/*
 * Turns body data into plain, zlib or bzip2 output and passes it to a caller's function as it is
 * produced. MakeBodyEncoder picks the encoder; the two compressed forms share one template that
 * drives a small wrapper around the library. Write may be called repeatedly and Finish must follow
 * once, since the compressors hold back data until then. Destroying an encoder releases the
 * library state but does not write the held-back rest.
 */
#include "BodyEncoder.h"

#include "CompressionLibraries.h"
#include "base/Exception.h"

#include <algorithm>
#include <vector>

namespace {
constexpr size_t OutputChunk = 256 * 1024;

class TPlainEncoder : public TBodyEncoder {
public:
    explicit TPlainEncoder(TByteOutput output) : FOutput(std::move(output)) {}
    void Write(const char* data, size_t count) override { FOutput(data, count); }
    void Finish() override {}

private:
    TByteOutput FOutput;
};

// Feeds the data to a compressor in pieces its counters can hold and hands on what it produces.
// TCompressor::Step runs the library once over its input into out and tells what it produced and
// whether it is done: all input taken, or with finish, the stream ended.
template <typename TCompressor>
class TCompressingEncoder : public TBodyEncoder {
public:
    explicit TCompressingEncoder(TByteOutput output) : FOutput(std::move(output)), FBuffer(OutputChunk) {}

    void Write(const char* data, size_t count) override {
        while (count > 0) {
            // The libraries count input in an unsigned int, so a larger block is split: 2.5 GiB
            // goes in as 1, 1 and 0.5 GiB. Pump returns only when a piece is used up, so no
            // pointer into the caller's data is kept after Write.
            const size_t piece = std::min<size_t>(count, 1u << 30);
            FCompressor.SetInput(data, static_cast<unsigned>(piece));
            Pump(false);
            data += piece;
            count -= piece;
        }
    }
    // No input is set here: the last Write left none, and a fresh stream starts with none, so
    // finishing without any Write still yields a valid empty stream.
    void Finish() override { Pump(true); }

private:
    void Pump(bool finish) {
        // Each round reuses the whole buffer, so the output function must consume or copy the
        // bytes before it returns.
        for (;;) {
            size_t produced = 0;
            const bool done = FCompressor.Step(FBuffer.data(), FBuffer.size(), finish, produced);
            if (produced > 0)
                FOutput(FBuffer.data(), produced);
            if (done)
                return;
        }
    }

    TByteOutput FOutput;
    std::vector<char> FBuffer;
    TCompressor FCompressor;
};

// Owns one z_stream from deflateInit to deflateEnd.
class TZLibCompressor {
public:
    // If this throws, the destructor does not run, so DeflateEnd is called only for a stream that
    // was started.
    TZLibCompressor() {
        // zlib format with the default 15-bit window: what inflateInit reads.
        if (ZLib().DeflateInit(FStream, Z_BEST_COMPRESSION) != Z_OK)
            throw Exception("zlib compression could not start");
    }
    ~TZLibCompressor() { ZLib().DeflateEnd(&FStream); }
    // A copy would end the same library state twice.
    TZLibCompressor(const TZLibCompressor&) = delete;
    TZLibCompressor& operator=(const TZLibCompressor&) = delete;

    void SetInput(const char* data, unsigned count) {
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        FStream.avail_in = count;
    }
    bool Step(char* out, size_t room, bool finish, size_t& produced) {
        FStream.next_out = reinterpret_cast<Bytef*>(out);
        FStream.avail_out = static_cast<uInt>(room);
        const int result = ZLib().Deflate(&FStream, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR)
            throw Exception("zlib compression failed");
        produced = room - FStream.avail_out;
        // A full buffer may mean that more output is waiting, so the step counts as done only with
        // room left over. If nothing was waiting after all, the extra call returns Z_BUF_ERROR,
        // which is harmless and deliberately not thrown on.
        return finish ? result == Z_STREAM_END : FStream.avail_in == 0 && FStream.avail_out > 0;
    }

private:
    z_stream FStream{};
};

// Owns one bz_stream from BZ2_bzCompressInit to BZ2_bzCompressEnd.
class TBZ2Compressor {
public:
    TBZ2Compressor() {
        if (BZ2().CompressInit(&FStream, 9, 0, 0) != BZ_OK)
            throw Exception("bzip2 compression could not start");
    }
    ~TBZ2Compressor() { BZ2().CompressEnd(&FStream); }
    TBZ2Compressor(const TBZ2Compressor&) = delete;
    TBZ2Compressor& operator=(const TBZ2Compressor&) = delete;

    void SetInput(const char* data, unsigned count) {
        FStream.next_in = const_cast<char*>(data);
        FStream.avail_in = count;
    }
    bool Step(char* out, size_t room, bool finish, size_t& produced) {
        FStream.next_out = out;
        FStream.avail_out = static_cast<unsigned>(room);
        const int result = BZ2().Compress(&FStream, finish ? BZ_FINISH : BZ_RUN);
        if (result < 0)
            throw Exception(Format("bzip2 compression failed (%d)", result));
        produced = room - FStream.avail_out;
        // Room left is not tested as it is for zlib: bzip2 answers a run without any progress with
        // a negative code, which would throw above. Output still waiting comes out with later
        // input or on finishing.
        return finish ? result == BZ_STREAM_END : FStream.avail_in == 0;
    }

private:
    // Zeroed members include the allocator hooks, which makes the library use its default
    // allocation.
    bz_stream FStream{};
};
} // namespace

std::unique_ptr<TBodyEncoder> MakeBodyEncoder(TBodyMethod method, TByteOutput output) {
    switch (method) {
    case TBodyMethod::ZLib:
        return std::make_unique<TCompressingEncoder<TZLibCompressor>>(std::move(output));
    case TBodyMethod::BZip2:
        return std::make_unique<TCompressingEncoder<TBZ2Compressor>>(std::move(output));
    case TBodyMethod::Plain:
        break;
    }
    // Plain, and any value outside the enumeration, ends up here, so the result is never null.
    return std::make_unique<TPlainEncoder>(std::move(output));
}
