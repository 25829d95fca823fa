#pragma once
// Sources and readers shared by the adapter tests.

#include "base/Exception.h"
#include "streams/TMemoryStream.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace stream_test {

// A memory stream that counts the reads it serves and can be told to fail them. An adapter that keeps
// reading a source at its end would spin forever; this one fails it instead, so such a test cannot hang.
class TCountingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int32_t Read(void* buffer, int32_t count) override {
        ++Reads;
        if (Fail)
            throw Exception("source read failed");
        const int32_t got = TMemoryStream::Read(buffer, count);
        if (got == 0 && ++ReadsAtEnd > 1000)
            throw Exception("the source was read at its end over and over");
        return got;
    }
    int Reads = 0;
    int ReadsAtEnd = 0;
    bool Fail = false;
};

// Reads until a short read, in the given repeating pattern of sizes; a bounded loop so that a read that
// never ends the data fails the test instead of hanging it.
inline std::string ReadAll(TStream& stream, const std::vector<int32_t>& sizes) {
    std::string out;
    std::vector<char> buffer(*std::max_element(sizes.begin(), sizes.end()));
    for (size_t i = 0; i < 10'000'000; ++i) {
        const int32_t want = sizes[i % sizes.size()];
        const int32_t got = stream.Read(buffer.data(), want);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, want);
        out.append(buffer.data(), static_cast<size_t>(std::max(got, 0)));
        if (got < want)
            return out;
    }
    ADD_FAILURE() << "the stream never ended";
    return out;
}

// Compressible but not trivially so: about four bits of entropy per byte, so that a few hundred
// kilobytes of it need several refills of an adapter's buffer.
inline std::string SampleData(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    uint32_t state = seed;
    for (auto& c : data) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>('a' + ((state >> 16) & 15));
    }
    return data;
}

// The data as one zlib stream (compress2 at the level).
inline std::string ZLibCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

// The data as one bzip2 stream, in blocks of blockSize100k × 100 KB.
inline std::string BZ2Compress(const std::string& data, int blockSize100k = 9) {
    unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                       static_cast<unsigned>(data.size()), blockSize100k, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

} // namespace stream_test
