/*
 * Checks that the bzip2 adapter decodes a payload correctly however it is read, and that it ends,
 * fails or refuses in a defined way otherwise. The tests compress seeded sample data, place the
 * payload in a memory stream and read it back through a TBZ2Stream, which fetches compressed bytes
 * from that source as reads demand them. The adapter works on the source it was given, so the
 * source is declared first and outlives it. Reading runs forward only, and so each new attempt
 * builds a fresh source and adapter.
 */
#include "base/Exception.h"
#include "streams/TBZ2Stream.h"
#include "streams/TMemoryStream.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using stream_test::ReadAll;
using stream_test::SampleData;
using stream_test::TCountingStream;

// The seed of the sample data where a test needs no other.
constexpr uint32_t BZ2Seed = 4321;

using stream_test::BZ2Compress;

// Runs the operation and turns an EBZ2Error into its text, with "no error" for normal completion.
// Other exception types pass through and fail the test, so a wrong type cannot pass for the
// expected message.
template <typename Operation>
std::string BZ2ErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const EBZ2Error& e) {
        return e.Message();
    }
    return "no error";
}

// Decodes the payload with large reads and gives the resulting error text. The adapter is built
// outside the guarded call, so an exception from its constructor would not be reported as a read
// error.
std::string ReadError(const std::string& payload) {
    TMemoryStream source(payload);
    TBZ2Stream stream(source, false);
    return BZ2ErrorOf([&] { ReadAll(stream, {1 << 20}); });
}

} // namespace

// The parameter becomes the adapter's second constructor argument, so the tests run once with
// false and once with true.
class BZ2StreamModes : public testing::TestWithParam<bool> {};

TEST_P(BZ2StreamModes, MixedReadSizesGiveTheSameBytesAsOneLargeRead) {
    const std::string data = SampleData(350'000, BZ2Seed);
    const std::string payload = BZ2Compress(data, 1); // four blocks of 100 k
    // The first list asks for more than the 350,000 bytes there are, so a single read can take
    // everything; the others mix tiny and large reads in different orders.
    for (const auto& sizes : std::vector<std::vector<int32_t>>{
             {1'000'000}, {1, 4, 16384}, {16384, 4, 1}, {4, 4, 1, 16384, 1}, {16384}}) {
        TMemoryStream source(payload);
        TBZ2Stream stream(source, GetParam());
        EXPECT_EQ(ReadAll(stream, sizes), data) << "first read size " << sizes[0];
    }
}

INSTANTIATE_TEST_SUITE_P(FastAndSmall, BZ2StreamModes, testing::Bool());

TEST(BZ2Stream, ExactMultipleEndsWithFullReadThenZero) {
    // Exactly four buffers of data, so no short read announces the end and the caller learns of it
    // only from the following 0.
    const std::string data = SampleData(4 * 16384, BZ2Seed);
    TMemoryStream source(BZ2Compress(data));
    TBZ2Stream stream(source, false);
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

TEST(BZ2Stream, FirstShortReadGivesTheRemainderThenZeroForever) {
    const std::string data = SampleData(1000, BZ2Seed);
    TMemoryStream source(BZ2Compress(data));
    TBZ2Stream stream(source, false);
    char buffer[600];
    ASSERT_EQ(stream.Read(buffer, 600), 600);
    // Of 1000 bytes the first read takes 600, which leaves 400 for the second. That short count is
    // a normal result, and later reads give 0.
    ASSERT_EQ(stream.Read(buffer, 600), 400);
    EXPECT_EQ(std::string(buffer, 400), data.substr(600));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stream.Read(buffer, 600), 0);
}

TEST(BZ2Stream, OnlyTheFirstOfTwoStreamsIsDecoded) {
    const std::string first = SampleData(20'000, 1);
    // A different seed gives the second stream other contents, so decoding it by mistake would
    // change the result.
    const std::string second = SampleData(20'000, 2);
    TMemoryStream source(BZ2Compress(first) + BZ2Compress(second));
    TBZ2Stream stream(source, false);
    EXPECT_EQ(ReadAll(stream, {3000}), first);
    char buffer[100];
    EXPECT_EQ(stream.Read(buffer, 100), 0);
    EXPECT_EQ(stream.Read(buffer, 100), 0);
}

TEST(BZ2Stream, SourceEndsFewerThan5000BytesPastThePayload) {
    const std::string data = SampleData(300'000, BZ2Seed);
    const std::string payload = BZ2Compress(data);
    // The 20,000 bytes of filler are more than one input buffer, so reading on past the payload
    // would be noticed.
    TCountingStream source(payload + std::string(20'000, 'x'));
    TBZ2Stream stream(source, false);
    EXPECT_EQ(source.Reads, 0); // construction reads nothing
    EXPECT_EQ(ReadAll(stream, {4}), data);
    // The adapter fetches whole buffers and may overshoot the payload, but by less than one
    // buffer. A payload of 12,345 bytes would take three refills of 5,000 and leave the source at
    // 15,000, which is 2,655 past the end.
    EXPECT_GE(source.Position(), static_cast<int64_t>(payload.size()));
    EXPECT_LT(source.Position(), static_cast<int64_t>(payload.size()) + TBZ2Stream::BufferSize);
    // One refill per 5,000 compressed bytes however small the reads.
    EXPECT_LE(source.Reads, static_cast<int>(payload.size() / TBZ2Stream::BufferSize) + 1);
    const int reads = source.Reads;
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_EQ(source.Reads, reads); // after the end the source is left alone
}

TEST(BZ2Stream, CorruptPayloadsFailWithTheTableText) {
    const std::string data = SampleData(60'000, BZ2Seed);
    const std::string good = BZ2Compress(data);
    // The undamaged payload must decode first, otherwise the failures below would say nothing
    // about the damage.
    ASSERT_EQ(ReadError(good), "no error");

    struct Case { std::string name; std::string payload; const char* message; };
    std::vector<Case> cases = {
        {"not bzip2 at all", "this is plain text, not compressed", "data error magic"},
        {"block size digit 0", "BZh0" + good.substr(4), "data error magic"},
        {"lower-case signature", "bzh9" + good.substr(4), "data error magic"},
    };
    // Flipped bits inside the block's Huffman-coded data, well away from the headers and the trailer.
    for (const size_t at : {size_t{20}, good.size() / 4, good.size() / 2, good.size() * 3 / 4, good.size() - 40}) {
        for (const int bit : {0, 3, 7}) {
            // Starts from the intact payload each time, so a case differs from it in a single bit.
            std::string flipped = good;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            cases.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), flipped, "data error"});
        }
    }
    // A whole-stream CRC that does not match.
    std::string badTrailer = good;
    // The stream ends with a 32-bit CRC and at most 7 padding bits. The third byte from the end
    // covers bits 16 to 23 counted from the back, so it lies inside the CRC whatever the padding.
    badTrailer[badTrailer.size() - 3] ^= 0x10;
    cases.push_back({"stream CRC", badTrailer, "data error"});

    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.payload), c.message) << c.name;
}

TEST(BZ2Stream, TruncatedPayloadGivesAPrefixThenZeroWithoutHanging) {
    const std::string small = SampleData(3000, 7);
    const std::string smallPayload = BZ2Compress(small);
    const std::string large = SampleData(250'000, 8);
    const std::string largePayload = BZ2Compress(large, 1);

    // Refers to the shared strings by pointer, since there is one entry for each cut point; the
    // strings are declared before the list and outlive it.
    struct Cut { const std::string* data; const std::string* payload; size_t length; };
    std::vector<Cut> cuts;
    for (size_t n = 0; n < smallPayload.size(); ++n) // every cut point, headers and trailer included
        cuts.push_back({&small, &smallPayload, n});
    // The first three lengths surround the 5,000 byte input buffer: one byte short, exactly full,
    // and one byte left for a second refill. The end marker, CRC and padding take at most 87 bits,
    // so removing 11 bytes, or 88 bits, always reaches into the last block.
    for (const size_t n : {size_t{4999}, size_t{5000}, size_t{5001}, largePayload.size() / 2,
                           largePayload.size() - 11, largePayload.size() - 1})
        cuts.push_back({&large, &largePayload, n});

    for (const auto& cut : cuts) {
        TCountingStream source(cut.payload->substr(0, cut.length));
        TBZ2Stream stream(source, false);
        std::string out;
        // Read treats a cut payload as an early end and not as an error; reporting the cut is left
        // to Finish.
        ASSERT_NO_THROW(out = ReadAll(stream, {1, 4, 1000})) << "cut at " << cut.length;
        // Together with the next check this requires a prefix of the data. An empty result passes
        // too, as for a cut at 0.
        ASSERT_LE(out.size(), cut.data->size());
        EXPECT_EQ(out, cut.data->substr(0, out.size())) << "cut at " << cut.length;
        // Small reads must not lose what one large read gets from the same truncated input.
        TMemoryStream again(cut.payload->substr(0, cut.length));
        TBZ2Stream whole(again, false);
        EXPECT_EQ(ReadAll(whole, {1 << 20}), out) << "cut at " << cut.length;
        char buffer[16];
        // A source that has run dry must not make the adapter wait or retry; the end stays the
        // end.
        EXPECT_EQ(stream.Read(buffer, 16), 0);
        EXPECT_EQ(stream.Read(buffer, 16), 0);
    }
    // A cut inside the last of three blocks still gives the first two, just under 100 k each (the
    // library's run-length step makes a block hold slightly fewer than 100,000 input bytes).
    TMemoryStream source(largePayload.substr(0, largePayload.size() - 11));
    TBZ2Stream stream(source, false);
    EXPECT_GT(ReadAll(stream, {16384}).size(), 199'000u);
}

TEST(BZ2Stream, EmptySourceGivesZero) {
    TCountingStream source;
    TBZ2Stream stream(source, false);
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, 16), 0);
    EXPECT_EQ(stream.Read(buffer, 16), 0);
}

TEST(BZ2Stream, ZeroCountGivesZeroNegativeCountIsRefused) {
    const std::string data = SampleData(5000, BZ2Seed);
    TMemoryStream source(BZ2Compress(data));
    TBZ2Stream stream(source, false);
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    // With a count of 0 even a null buffer is accepted.
    EXPECT_EQ(stream.Read(nullptr, 0), 0);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Read(buffer, -1); }), "invalid parameters");
    // The refused call must leave the decoder untouched, so the complete data still follows.
    EXPECT_EQ(ReadAll(stream, {4096}), data);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Read(buffer, -1); }), "invalid parameters"); // after the end too
}

TEST(BZ2Stream, WriteSeekPositionAndSizeAreRefused) {
    const std::string payload = BZ2Compress(SampleData(100, BZ2Seed));
    TMemoryStream source(payload);
    TBZ2Stream stream(source, false);
    const std::string invalid = "Invalid ZStream operation!";
    // The negative count is reported before the operation itself is refused, which is why this
    // text differs from the one for counts 0 and 3.
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Write("abc", -1); }), "invalid parameters");
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Write("abc", 0); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Write("abc", 3); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Seek(0, TSeekOrigin::Beginning); }), invalid);
    // Moving by 0 from the current place is refused as well, although it would change nothing.
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Seek(0, TSeekOrigin::Current); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Seek(0, TSeekOrigin::End); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Position(); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.SetPosition(0); }), invalid);
    EXPECT_EQ(BZ2ErrorOf([&] { stream.Size(); }), invalid);
    // None of the refused calls may have written to the source or moved it.
    EXPECT_EQ(source.Text(), payload);
    EXPECT_EQ(source.Position(), 0);
}

TEST(BZ2Stream, SourceErrorsPassThroughUnchanged) {
    TCountingStream source(BZ2Compress(SampleData(100, BZ2Seed)));
    // Makes the source's own reads throw, so the error starts below the adapter.
    source.Fail = true;
    TBZ2Stream stream(source, false);
    char buffer[16];
    // EBZ2Error is also an Exception, so its handler has to come first; the other way round, a
    // replaced error would land in the general handler.
    try {
        stream.Read(buffer, 16);
        FAIL() << "no error";
    } catch (const EBZ2Error&) {
        FAIL() << "the source's error was replaced";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "source read failed");
    }
}

TEST(BZ2Stream, CheckMapsEveryCodeToItsText) {
    // Pairs a library code with the exact text expected for it.
    struct Row { int32_t code; const char* message; };
    const Row errors[] = {
        {BZ_SEQUENCE_ERROR, "invlaid sequence"},  {BZ_PARAM_ERROR, "invalid parameters"},
        {BZ_MEM_ERROR, "insufficient memory"},    {BZ_DATA_ERROR, "data error"},
        {BZ_DATA_ERROR_MAGIC, "data error magic"}, {BZ_IO_ERROR, "I/O error"},
        {BZ_UNEXPECTED_EOF, "unexpected EOF"},    {BZ_OUTBUFF_FULL, "out buffer full"},
        {BZ_CONFIG_ERROR, "invalid config"},
    };
    for (const auto& row : errors)
        EXPECT_EQ(BZ2ErrorOf([&] { BZ2Check(row.code); }), row.message) << "code " << row.code;
    // Codes that are not negative come back unchanged, so callers can go on to test for
    // BZ_STREAM_END. The 1000 shows that this also holds for a value the library does not define.
    for (const int32_t code : {BZ_OK, BZ_RUN_OK, BZ_FLUSH_OK, BZ_FINISH_OK, BZ_STREAM_END, 1000})
        EXPECT_EQ(BZ2Check(code), code);
    // Callers that catch only the general Exception also receive these errors.
    EXPECT_THROW(BZ2Check(BZ_DATA_ERROR), Exception);
}
