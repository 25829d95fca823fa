// Finish on both adapters: a payload is whole only when its compressed stream reaches its end, with the
// library's checksum verified there, and nothing follows it in the source. A bzip2 adapter asked for
// concatenated streams decodes every stream of a payload that parallel compressors wrote.

#include "StreamTestSupport.h"
#include "base/Exception.h"
#include "streams/TBZ2Stream.h"
#include "streams/TMemoryStream.h"
#include "streams/TZLibStream.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

namespace {

using stream_test::ReadAll;
using stream_test::SampleData;

const char CutShort[] = "unexpected end of compressed data";
const char Trailing[] = "data after the end of the compressed stream";


std::string ZLibPayload(const std::string& data) { return stream_test::ZLibCompress(data, 6); }
std::string BZ2Payload(const std::string& data) { return stream_test::BZ2Compress(data, 1); }

// A source that delivers at most one byte a read, as a plain source may: every refill of the bzip2
// adapter then stops short, also while it looks for the next stream's header.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int32_t Read(void* buffer, int32_t count) override {
        return TMemoryStream::Read(buffer, count > 0 ? 1 : 0);
    }
};

enum class TKind { ZLib, BZip2 };

std::unique_ptr<TStream> Adapter(TKind kind, TStream& source, bool concatenated = true) {
    if (kind == TKind::ZLib)
        return std::make_unique<TZLibStream>(source);
    return std::make_unique<TBZ2Stream>(source, false, concatenated);
}

void Finish(TKind kind, TStream& adapter) {
    if (kind == TKind::ZLib)
        static_cast<TZLibStream&>(adapter).Finish();
    else
        static_cast<TBZ2Stream&>(adapter).Finish();
}

// Reads readFirst bytes, then finishes; gives the error's text or "whole".
std::string FinishOutcome(TKind kind, const std::string& payload, int32_t readFirst = 0) {
    TMemoryStream source(payload);
    const std::unique_ptr<TStream> adapter = Adapter(kind, source);
    try {
        std::string buffer(static_cast<size_t>(readFirst), '\0');
        adapter->Read(buffer.data(), readFirst);
        Finish(kind, *adapter);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "whole";
}

class AdapterFinish : public testing::TestWithParam<TKind> {
protected:
    std::string Payload(const std::string& data) const {
        return GetParam() == TKind::ZLib ? ZLibPayload(data) : BZ2Payload(data);
    }
};

} // namespace

TEST_P(AdapterFinish, AWholePayloadFinishesWhereverReadingStopped) {
    const std::string payload = Payload(SampleData(200000, 7));
    for (int32_t readFirst : {0, 1, 65536, 199999, 200000, 300000})
        EXPECT_EQ(FinishOutcome(GetParam(), payload, readFirst), "whole") << "after reading " << readFirst;
    EXPECT_EQ(FinishOutcome(GetParam(), Payload("")), "whole");
}

TEST_P(AdapterFinish, EveryCutOfAPayloadIsCutShort) {
    const std::string payload = Payload(SampleData(3000, 11));
    for (size_t cut = 0; cut < payload.size(); ++cut) {
        const std::string outcome = FinishOutcome(GetParam(), payload.substr(0, cut));
        // A cut inside the header may also leave bytes the library refuses outright.
        if (outcome != CutShort) {
            EXPECT_TRUE(cut < 4 && outcome != "whole")
                << "cut at " << cut << " of " << payload.size() << ": " << outcome;
        }
    }
}

TEST_P(AdapterFinish, BytesAfterThePayloadAreRefused) {
    const std::string payload = Payload(SampleData(3000, 13));
    for (const std::string& junk : {std::string(1, '\0'), std::string("x"), std::string(70000, 'x')})
        EXPECT_EQ(FinishOutcome(GetParam(), payload + junk), Trailing) << junk.size() << " bytes after it";
}

TEST_P(AdapterFinish, ADamagedChecksumIsADataError) {
    // Both formats keep a checksum of the whole data in their last bytes (zlib's Adler-32 trailer,
    // bzip2's combined CRC before the final padding).
    std::string payload = Payload(SampleData(3000, 17));
    payload[payload.size() - (GetParam() == TKind::ZLib ? 1 : 3)] ^= 0x10;
    EXPECT_EQ(FinishOutcome(GetParam(), payload), "data error");
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, AdapterFinish, testing::Values(TKind::ZLib, TKind::BZip2),
                         [](const testing::TestParamInfo<TKind>& info) {
                             return std::string(info.param == TKind::ZLib ? "ZLib" : "BZip2");
                         });

TEST(BZ2Concatenated, StreamsBackToBackDecodeAsOnePayload) {
    const std::string a = SampleData(12345, 1), b = SampleData(7, 2), c = SampleData(100000, 3);
    const std::string payload = BZ2Payload(a) + BZ2Payload(b) + BZ2Payload("") + BZ2Payload(c);
    for (bool trickle : {false, true}) {
        std::unique_ptr<TStream> source =
            trickle ? std::make_unique<TTrickleStream>(payload) : std::make_unique<TMemoryStream>(payload);
        TBZ2Stream stream(*source, false, true);
        EXPECT_TRUE(ReadAll(stream, {1, 4, 16384, 3}) == a + b + c)
            << (trickle ? "one byte a read" : "full reads");
        EXPECT_NO_THROW(stream.Finish());
    }
}

TEST(BZ2Concatenated, WhatFollowsAStreamIsAnotherStreamOrNothing) {
    const std::string stream = BZ2Payload(SampleData(5000, 5));
    const struct {
        std::string After;
        const char* Outcome;
    } cases[] = {
        {"", "whole"},
        {"B", Trailing},
        {"BZ", Trailing},
        {"BZx", Trailing},
        {"BZh", CutShort}, // a header without its block size digit
        {"BZhX", "data error magic"},
        {"BZh9", CutShort}, // a second stream that stops after its header
        {stream.substr(0, stream.size() - 1), CutShort},
        {stream + "\n", Trailing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FinishOutcome(TKind::BZip2, stream + c.After), c.Outcome)
            << "followed by " << c.After.size() << " bytes";
}

TEST(BZ2Concatenated, WithoutTheOptionASecondStreamIsTrailingData) {
    const std::string first = SampleData(3000, 8);
    const std::string payload = BZ2Payload(first) + BZ2Payload(SampleData(3000, 9));
    TMemoryStream source(payload);
    TBZ2Stream stream(source, false);
    EXPECT_TRUE(ReadAll(stream, {4096}) == first);
    try {
        stream.Finish();
        ADD_FAILURE() << "the second stream was accepted";
    } catch (const EBZ2Error& e) {
        EXPECT_STREQ(e.what(), Trailing);
    }
}
