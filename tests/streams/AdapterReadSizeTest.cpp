// Both decompressing adapters must deliver the same bytes whatever the read sizes, also for a payload
// cut short: a truncated payload gives whatever the decompressor can produce from the bytes it got,
// not an amount that depends on how the caller happened to slice its reads.

#include "streams/TBZ2Stream.h"
#include "streams/TMemoryStream.h"
#include "streams/TZLibStream.h"

#include <bzlib.h>
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <zlib.h>

namespace {

std::string SampleText() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "arin|US|ipv4|" + std::to_string(i % 250) + ".0.0.0|256|19880223|assigned\n";
    return text;
}

std::string BestZLibPayload(const std::string& data) { return stream_test::ZLibCompress(data, Z_BEST_COMPRESSION); }
std::string FastBZ2Payload(const std::string& data) { return stream_test::BZ2Compress(data, 1); }

// Reads the adapter to its end in pieces of the given size.
std::string ReadAll(TStream& adapter, int32_t piece) {
    std::string out;
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(piece));
    for (;;) {
        const int32_t got = adapter.Read(buffer.get(), piece);
        out.append(buffer.get(), static_cast<size_t>(got));
        if (got < piece)
            return out;
    }
}

struct TAdapterCase {
    const char* Name;
    std::string (*Compress)(const std::string&);
    std::unique_ptr<TStream> (*Make)(TStream& source);
};

const TAdapterCase Cases[] = {
    {"zlib", BestZLibPayload, [](TStream& source) -> std::unique_ptr<TStream> { return std::make_unique<TZLibStream>(source); }},
    {"bzip2", FastBZ2Payload,
     [](TStream& source) -> std::unique_ptr<TStream> { return std::make_unique<TBZ2Stream>(source, false); }},
};

} // namespace

// The first cut and read size at which the pieces differ from one large read; empty when none does.
std::string FirstMismatch(const TAdapterCase& adapterCase, const std::string& text) {
    const std::string payload = adapterCase.Compress(text);
    for (size_t cut = 0; cut <= payload.size(); ++cut) {
        const std::string truncated = payload.substr(0, cut);
        TMemoryStream wholeSource(truncated);
        const std::string whole = ReadAll(*adapterCase.Make(wholeSource), 1 << 20);
        if (text.compare(0, whole.size(), whole) != 0)
            return "one large read of the payload cut at " + std::to_string(cut) + " gives wrong bytes";
        for (int32_t piece : {1, 7, 4096}) {
            TMemoryStream source(truncated);
            const std::string pieces = ReadAll(*adapterCase.Make(source), piece);
            if (pieces != whole)
                return "payload cut at " + std::to_string(cut) + " of " + std::to_string(payload.size()) +
                       ": reads of " + std::to_string(piece) + " bytes give " + std::to_string(pieces.size()) +
                       " bytes, one large read " + std::to_string(whole.size());
        }
    }
    return {};
}

TEST(AdapterReadSizeTest, TruncatedPayloadGivesTheSameBytesForAnyReadSize) {
    const std::string text = SampleText();
    for (const TAdapterCase& adapterCase : Cases)
        EXPECT_EQ(FirstMismatch(adapterCase, text), "") << adapterCase.Name;
}
