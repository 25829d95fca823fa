/*
 * Checks the decompressing adapter TZLibStream over in-memory sources. Payloads are made with zlib
 * itself, read back through the adapter in various read sizes and compared with the data they came
 * from. Further tests fix where the source stands afterwards, what damaged and truncated payloads
 * give, which operations are refused, and how errors of the source come through. TCountingStream
 * serves as the source where reads are counted, made to fail, or must not go on without end. Each
 * adapter gets a source of its own, because it cannot be rewound.
 */
#include "base/Exception.h"
#include "streams/TMemoryStream.h"
#include "StreamTestSupport.h"
#include "streams/TZLibStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using stream_test::ReadAll;
using stream_test::SampleData;
using stream_test::TCountingStream;

// The seed of the sample data where a test needs no other.
constexpr uint32_t ZLibSeed = 12345;

using stream_test::ZLibCompress;

// deflate with a chosen window: 15 for the zlib format, 31 for gzip; optionally with a preset dictionary.
std::string Deflate(const std::string& data, int windowBits, const std::string& dictionary = {}) {
    z_stream z{};
    // Adding 16 to the window size of 15 is how zlib is asked for a gzip wrapper, hence 31.
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The dictionary has to be set after the init and before the first deflate call. The zlib
    // header then announces it, so a reader without it cannot go on.
    if (!dictionary.empty()) {
        EXPECT_EQ(deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                       static_cast<uInt>(dictionary.size())),
                  Z_OK);
    }
    // The bound depends on the window and wrapper chosen in the init, so it is asked for only now.
    // The output must hold everything, because the single Z_FINISH call below is expected to reach
    // Z_STREAM_END.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Reads the payload to its end and gives the text of the EZLibError that stopped it, or "no
// error". Any other exception leaves the function and fails the calling test.
std::string ZLibErrorOf(const std::string& payload) {
    TMemoryStream source(payload);
    TZLibStream stream(source);
    try {
        ReadAll(stream, {1 << 20});
    } catch (const EZLibError& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST(ZLibStream, MixedReadSizesGiveTheSameBytesAsOneLargeRead) {
    const std::string data = SampleData(400'000, ZLibSeed);
    const std::string payload = ZLibCompress(data);
    // The sample draws on sixteen letters, about four bits each, so 400,000 bytes shrink to
    // roughly 200,000.
    ASSERT_GT(payload.size(), 2u * TZLibStream::BufferSize); // several refills

    // Each pattern repeats until a short read. The first asks for more than the data holds and so
    // ends after one call; the others switch between tiny and large reads, or use one size
    // throughout.
    for (const auto& sizes : std::vector<std::vector<int32_t>>{
             {1'000'000}, {1, 4, 16384}, {16384, 1, 4}, {4, 4, 1, 16384, 1}, {16384}}) {
        TMemoryStream source(payload);
        TZLibStream stream(source);
        EXPECT_EQ(ReadAll(stream, sizes), data) << "first read size " << sizes[0];
    }
}

TEST(ZLibStream, SourceStandsRightAfterTheTrailer) {
    // Payloads that end inside the first refill and after several; a prefix before the payload, because
    // the payload begins wherever the source stands when the adapter is made.
    for (const size_t size : {0u, 100u, 300'000u}) {
        // Size 0 still gives a payload with a header, an empty block and a trailer, so the source
        // has to move even though no data comes out.
        const std::string data = SampleData(size, static_cast<uint32_t>(size));
        const std::string payload = ZLibCompress(data);
        const std::string prefix = "0123456789ABCDEF";
        const std::string tail = "NEXT BYTES AFTER THE PAYLOAD";
        TMemoryStream source(prefix + payload + tail);
        source.SetPosition(static_cast<int64_t>(prefix.size()));
        TZLibStream stream(source);
        // Each size ends in a short read, where ReadAll stops: 300,000 bytes are 73 reads of 4096
        // and one of 992.
        EXPECT_EQ(ReadAll(stream, {4096}), data);
        // The adapter fills its buffer in large pieces and may take part of the tail with the
        // payload, so it has to set the source back to the first byte after the trailer.
        EXPECT_EQ(source.Position(), static_cast<int64_t>(prefix.size() + payload.size())) << size;
        // Reads after the end give back what they take, so the source does not move.
        char buffer[64];
        EXPECT_EQ(stream.Read(buffer, 64), 0);
        EXPECT_EQ(stream.Read(buffer, 64), 0);
        EXPECT_EQ(source.Position(), static_cast<int64_t>(prefix.size() + payload.size())) << size;
        // The tail has 28 bytes and the buffer 64, so this one read takes all that is left.
        ASSERT_EQ(source.Read(buffer, 64), static_cast<int32_t>(tail.size()));
        EXPECT_EQ(std::string(buffer, tail.size()), tail);
    }
}

// The adapter has to remember its own place in the source and return to it before a refill, rather
// than carry on from wherever the source happens to stand.
TEST(ZLibStream, MovingTheSourceBetweenReadsChangesNothing) {
    const std::string data = SampleData(200'000, ZLibSeed);
    const std::string payload = ZLibCompress(data);
    TMemoryStream source("xx" + payload);
    source.SetPosition(2);
    TZLibStream stream(source);
    std::string out;
    std::vector<char> buffer(10'000);
    // The bound only guards against a stream that never ends: 200,000 bytes take 20 full reads,
    // and the 21st gives 0 and leaves the loop.
    for (int i = 0; i < 100; ++i) {
        const int32_t got = stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
        out.append(buffer.data(), static_cast<size_t>(got));
        if (got < static_cast<int32_t>(buffer.size()))
            break;
        // Moves the source by turns to its very start, before the "xx" prefix, and to its end.
        source.SetPosition(i % 2 == 0 ? 0 : static_cast<int64_t>(payload.size()) + 2);
    }
    EXPECT_EQ(out, data);
}

// With 65,536 bytes read in four pieces of 16,384, no short read marks the end, so the fifth read
// has to report it with 0.
TEST(ZLibStream, ExactMultipleEndsWithFullReadThenZero) {
    const std::string data = SampleData(4 * 16384, ZLibSeed);
    TMemoryStream source(ZLibCompress(data));
    TZLibStream stream(source);
    std::string out;
    std::vector<char> buffer(16384);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(stream.Read(buffer.data(), 16384), 16384) << i;
        out.append(buffer.data(), 16384);
    }
    EXPECT_EQ(out, data);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stream.Read(buffer.data(), 16384), 0);
}

TEST(ZLibStream, FirstShortReadGivesTheRemainderThenZeroForever) {
    const std::string data = SampleData(1000, ZLibSeed);
    TMemoryStream source(ZLibCompress(data));
    TZLibStream stream(source);
    char buffer[600];
    ASSERT_EQ(stream.Read(buffer, 600), 600);
    ASSERT_EQ(stream.Read(buffer, 600), 400);
    EXPECT_EQ(std::string(buffer, 400), data.substr(600));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stream.Read(buffer, 600), 0);
}

TEST(ZLibStream, CorruptPayloadsFailWithTheTableText) {
    const std::string data = SampleData(50'000, ZLibSeed);
    std::string badAdler = ZLibCompress(data);
    // The last byte belongs to the Adler-32 trailer, so the data itself still inflates and only
    // the final comparison can fail.
    badAdler.back() ^= 0x01;
    std::string badHeaderCheck = ZLibCompress(data);
    // The two header bytes, taken as one big-endian number, must be a multiple of 31. Changing the
    // lowest bit shifts that number by one and breaks the rule.
    badHeaderCheck[1] ^= 0x01;
    std::string badMethod = ZLibCompress(data);
    badMethod[0] = 0x79; // method 9, not deflate
    std::string badDeflate = ZLibCompress(data);
    badDeflate[2] = static_cast<char>(0xFF); // reserved block type 3

    struct Case { const char* name; std::string payload; const char* message; };
    // For the missing dictionary zlib reports Z_NEED_DICT, a positive code that ZLibCheck lets
    // pass, yet the read must still end in an error.
    const Case cases[] = {
        {"gzip", Deflate(data, 31), "data error"},
        {"Adler-32", badAdler, "data error"},
        {"header check", badHeaderCheck, "data error"},
        {"method", badMethod, "data error"},
        {"deflate block", badDeflate, "data error"},
        {"preset dictionary", Deflate(data, 15, "a dictionary nobody supplies"), "stream error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZLibErrorOf(c.payload), c.message) << c.name;
    // The untouched payload reads without error, so the failures above come from the damage.
    EXPECT_EQ(ZLibErrorOf(ZLibCompress(data)), "no error");
}

// A single byte is asked for, so the wrong header has to show before any output is handed over.
TEST(ZLibStream, GzipFailsOnTheFirstRead) {
    TMemoryStream source(Deflate(SampleData(1000, ZLibSeed), 31));
    TZLibStream stream(source);
    char buffer[1];
    EXPECT_THROW(stream.Read(buffer, 1), EZLibError);
}

// A cut payload is not an error: the reader gets what could be inflated, then zeros. This holds
// even when only the last trailer byte is missing.
TEST(ZLibStream, TruncatedPayloadGivesAPrefixThenZero) {
    const std::string small = SampleData(3000, 7);
    const std::string smallPayload = ZLibCompress(small);
    const std::string large = SampleData(300'000, 8);
    const std::string largePayload = ZLibCompress(large);

    struct Cut { const std::string* data; const std::string* payload; size_t length; };
    // The cuts point into the four strings above, which must outlive this list.
    std::vector<Cut> cuts;
    for (size_t n = 0; n < smallPayload.size(); ++n) // every cut point, trailer and header included
        cuts.push_back({&small, &smallPayload, n});
    for (const size_t n : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072}, largePayload.size() - 1})
        cuts.push_back({&large, &largePayload, n});

    for (const auto& cut : cuts) {
        // This source throws once more than 1000 reads have met its end, so an adapter that keeps
        // asking for missing bytes fails the ASSERT_NO_THROW below instead of hanging.
        TCountingStream source(cut.payload->substr(0, cut.length));
        TZLibStream stream(source);
        std::string out;
        ASSERT_NO_THROW(out = ReadAll(stream, {1, 4, 1000}));
        ASSERT_LE(out.size(), cut.data->size());
        // How much comes out depends on where the cut falls, so only the content of the prefix is
        // fixed, not its length.
        EXPECT_EQ(out, cut.data->substr(0, out.size())) << "cut at " << cut.length;
        // Small reads must not lose what one large read gets from the same truncated input.
        TMemoryStream again(cut.payload->substr(0, cut.length));
        TZLibStream whole(again);
        EXPECT_EQ(ReadAll(whole, {1 << 20}), out) << "cut at " << cut.length;
        char buffer[16];
        EXPECT_EQ(stream.Read(buffer, 16), 0);
        EXPECT_EQ(stream.Read(buffer, 16), 0);
    }
}

// No bytes at all count as a payload cut at length 0, not as a bad header.
TEST(ZLibStream, EmptySourceGivesZero) {
    TCountingStream source;
    TZLibStream stream(source);
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_EQ(stream.Read(buffer, 16), 0);
}

TEST(ZLibStream, ZeroAndNegativeCountsGiveZeroAndConsumeNothing) {
    const std::string data = SampleData(5000, ZLibSeed);
    TMemoryStream source(ZLibCompress(data));
    TZLibStream stream(source);
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    EXPECT_EQ(stream.Read(buffer, -1), 0);
    EXPECT_EQ(stream.Read(nullptr, 0), 0);
    // The complete data after the three calls shows that none of them used up any output.
    EXPECT_EQ(ReadAll(stream, {4096}), data);
}

TEST(ZLibStream, WriteSeekPositionAndSizeAreRefused) {
    const std::string payload = ZLibCompress(SampleData(100, ZLibSeed));
    TMemoryStream source(payload);
    TZLibStream stream(source);
    // Only an EZLibError becomes text here; a refusal by another exception type would escape and
    // fail the test.
    auto messageOf = [](auto&& operation) {
        try {
            operation();
        } catch (const EZLibError& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf([&] { stream.Write("abc", 3); }), "Invalid ZStream operation!");
    // An empty write is refused as well, so the refusal does not depend on the count.
    EXPECT_EQ(messageOf([&] { stream.Write("abc", 0); }), "Invalid ZStream operation!");
    EXPECT_EQ(messageOf([&] { stream.Seek(0, TSeekOrigin::Beginning); }), "Invalid ZStream operation!");
    // A seek by 0 from the current place would move nothing, but it is refused like the others.
    EXPECT_EQ(messageOf([&] { stream.Seek(0, TSeekOrigin::Current); }), "Invalid ZStream operation!");
    EXPECT_EQ(messageOf([&] { stream.Seek(0, TSeekOrigin::End); }), "Invalid ZStream operation!");
    EXPECT_EQ(messageOf([&] { stream.Position(); }), "Invalid ZStream operation!");
    EXPECT_EQ(messageOf([&] { stream.SetPosition(0); }), "Invalid ZStream operation!");
    EXPECT_EQ(messageOf([&] { stream.Size(); }), "Invalid ZStream operation!");
    EXPECT_EQ(source.Text(), payload); // nothing written through to the source
    EXPECT_EQ(source.Position(), 0);
}

TEST(ZLibStream, ConstructionReadsNothingAndRefillsOncePer64KiB) {
    const std::string data = SampleData(600'000, ZLibSeed);
    const std::string payload = ZLibCompress(data);
    TCountingStream source(payload);
    TZLibStream stream(source);
    EXPECT_EQ(source.Reads, 0);
    EXPECT_EQ(source.Position(), 0);
    EXPECT_EQ(ReadAll(stream, {4}), data);
    // Division rounded up: with a buffer of 65,536, a payload of 300,000 bytes gives 5. The one
    // read allowed on top leaves room for finding the source at its end. The 4-byte reads must not
    // raise the number.
    const int refills = static_cast<int>((payload.size() + TZLibStream::BufferSize - 1) / TZLibStream::BufferSize);
    EXPECT_LE(source.Reads, refills + 1);
}

TEST(ZLibStream, SourceErrorsPassThroughUnchanged) {
    TCountingStream source(ZLibCompress(SampleData(100, ZLibSeed)));
    source.Fail = true;
    TZLibStream stream(source);
    char buffer[16];
    try {
        stream.Read(buffer, 16);
        FAIL() << "no error";
    } catch (const EZLibError&) {
        FAIL() << "the source's error was replaced";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "source read failed");
    }
}

TEST(ZLibStream, CheckMapsEveryCodeToItsText) {
    struct Row { int32_t code; const char* message; };
    // The last row is a negative code outside zlib's own: it still throws, but with an empty text.
    const Row errors[] = {
        {Z_ERRNO, "file error"},           {Z_STREAM_ERROR, "stream error"},
        {Z_DATA_ERROR, "data error"},      {Z_MEM_ERROR, "insufficient memory"},
        {Z_BUF_ERROR, "buffer error"},     {Z_VERSION_ERROR, "incompatible version"},
        {-7, ""},
    };
    for (const auto& row : errors) {
        try {
            ZLibCheck(row.code);
            ADD_FAILURE() << "code " << row.code << " passed";
        } catch (const EZLibError& e) {
            EXPECT_EQ(e.Message(), row.message) << "code " << row.code;
        }
    }
    // Codes that are not negative are no errors and come back unchanged, even 1000, which zlib
    // does not define.
    for (const int32_t code : {Z_OK, Z_STREAM_END, Z_NEED_DICT, 1000})
        EXPECT_EQ(ZLibCheck(code), code);
    // The adapter's error is the system's general error.
    EXPECT_THROW(ZLibCheck(Z_DATA_ERROR), Exception);
}
