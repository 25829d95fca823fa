#include "BodyEncoder.h"

#include "streams/Exception.h"

#include <algorithm>
#include <bzlib.h>
#include <vector>
#include <zlib.h>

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

class TZLibEncoder : public TBodyEncoder {
public:
    explicit TZLibEncoder(TByteOutput output) : FOutput(std::move(output)), FBuffer(OutputChunk) {
        // zlib format with the default 15-bit window: what inflateInit reads.
        if (deflateInit(&FStream, Z_BEST_COMPRESSION) != Z_OK)
            throw Exception("zlib compression could not start");
    }
    ~TZLibEncoder() override { deflateEnd(&FStream); }
    TZLibEncoder(const TZLibEncoder&) = delete;
    TZLibEncoder& operator=(const TZLibEncoder&) = delete;

    void Write(const char* data, size_t count) override {
        while (count > 0) {
            const auto piece = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
            FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            FStream.avail_in = piece;
            Pump(Z_NO_FLUSH);
            data += piece;
            count -= piece;
        }
    }
    void Finish() override { Pump(Z_FINISH); }

private:
    void Pump(int flush) {
        for (;;) {
            FStream.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
            FStream.avail_out = static_cast<uInt>(FBuffer.size());
            const int result = deflate(&FStream, flush);
            if (result == Z_STREAM_ERROR)
                throw Exception("zlib compression failed");
            const size_t produced = FBuffer.size() - FStream.avail_out;
            if (produced > 0)
                FOutput(FBuffer.data(), produced);
            if (flush == Z_FINISH ? result == Z_STREAM_END : FStream.avail_in == 0 && FStream.avail_out > 0)
                return;
        }
    }

    TByteOutput FOutput;
    std::vector<char> FBuffer;
    z_stream FStream{};
};

class TBZ2Encoder : public TBodyEncoder {
public:
    explicit TBZ2Encoder(TByteOutput output) : FOutput(std::move(output)), FBuffer(OutputChunk) {
        if (BZ2_bzCompressInit(&FStream, 9, 0, 0) != BZ_OK)
            throw Exception("bzip2 compression could not start");
    }
    ~TBZ2Encoder() override { BZ2_bzCompressEnd(&FStream); }
    TBZ2Encoder(const TBZ2Encoder&) = delete;
    TBZ2Encoder& operator=(const TBZ2Encoder&) = delete;

    void Write(const char* data, size_t count) override {
        while (count > 0) {
            const auto piece = static_cast<unsigned>(std::min<size_t>(count, 1u << 30));
            FStream.next_in = const_cast<char*>(data);
            FStream.avail_in = piece;
            Pump(BZ_RUN);
            data += piece;
            count -= piece;
        }
    }
    void Finish() override { Pump(BZ_FINISH); }

private:
    void Pump(int action) {
        for (;;) {
            FStream.next_out = FBuffer.data();
            FStream.avail_out = static_cast<unsigned>(FBuffer.size());
            const int result = BZ2_bzCompress(&FStream, action);
            if (result < 0)
                throw Exception(Format("bzip2 compression failed (%d)", result));
            const size_t produced = FBuffer.size() - FStream.avail_out;
            if (produced > 0)
                FOutput(FBuffer.data(), produced);
            if (action == BZ_FINISH ? result == BZ_STREAM_END : FStream.avail_in == 0)
                return;
        }
    }

    TByteOutput FOutput;
    std::vector<char> FBuffer;
    bz_stream FStream{};
};
} // namespace

std::unique_ptr<TBodyEncoder> MakeBodyEncoder(TBodyMethod method, TByteOutput output) {
    switch (method) {
    case TBodyMethod::ZLib:
        return std::make_unique<TZLibEncoder>(std::move(output));
    case TBodyMethod::BZip2:
        return std::make_unique<TBZ2Encoder>(std::move(output));
    case TBodyMethod::Plain:
        break;
    }
    return std::make_unique<TPlainEncoder>(std::move(output));
}
