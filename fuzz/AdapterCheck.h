#pragma once
// The shared body of the zlib and bzip2 adapter targets. The input chooses a payload (the raw bytes,
// or a well-formed payload of them, then cut, bit-flipped and followed by junk at will), the read sizes,
// the sizes of the source's own pieces and, for zlib, moves of the source between reads. A reference
// decoder that calls the library directly over the whole payload gives the expected bytes and outcome;
// the adapter, read in the chosen sizes, must deliver a prefix of them ending in the same way.

#include "FuzzSupport.h"
#include "ReferenceCompressed.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Decompression bombs are cut at this many output bytes on both sides.
inline constexpr size_t AdapterOutputCap = 1u << 20;
// After this many reads in the chosen sizes the rest is read in large pieces, to keep runs fast.
inline constexpr size_t AdapterChosenReads = 4096;

struct TReferenceResult {
    std::string Output;
    bool Ended = false;          // met the end of the compressed stream
    std::optional<std::string> Error; // the table text of the library's error code
    size_t Consumed = 0;         // payload bytes the library took up to the end of its stream
};

struct TAdapterInput {
    std::string Payload;
    std::string Plain; // what the payload decodes to when it was built from plain bytes and left intact
    bool Intact = false;
    std::vector<int32_t> ReadSizes;
    std::vector<uint32_t> SourcePieces;
    bool ShortSourceReads = false;
    std::vector<int64_t> SourceMoves; // per read: -1 leaves the source alone, else seek there first
    bool Small = false;
};

template <typename Compressor>
TAdapterInput MakeAdapterInput(const uint8_t* data, size_t size, Compressor compress) {
    FuzzedDataProvider provider(data, size);
    TAdapterInput input;
    const uint8_t mode = provider.ConsumeIntegral<uint8_t>();
    input.Small = mode & 0x80;
    input.ShortSourceReads = mode & 0x40;
    const size_t readCount = provider.ConsumeIntegralInRange<size_t>(1, 24);
    for (size_t i = 0; i < readCount; ++i) {
        // Mostly small reads, some of a window's size, now and then a zero-byte read.
        const uint8_t kind = provider.ConsumeIntegral<uint8_t>();
        input.ReadSizes.push_back(kind < 16    ? 0
                                  : kind < 200 ? provider.ConsumeIntegralInRange<int32_t>(1, 64)
                                               : provider.ConsumeIntegralInRange<int32_t>(65, 70000));
        input.SourceMoves.push_back(kind % 7 == 1 ? provider.ConsumeIntegralInRange<int64_t>(0, 1 << 16) : -1);
    }
    if (std::all_of(input.ReadSizes.begin(), input.ReadSizes.end(), [](int32_t n) { return n == 0; }))
        input.ReadSizes.push_back(1); // zero-byte reads alone would never meet the end
    const size_t pieceCount = provider.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < pieceCount; ++i)
        input.SourcePieces.push_back(provider.ConsumeIntegralInRange<uint32_t>(1, 70000));

    if ((mode & 3) == 0) {
        input.Payload = provider.ConsumeRemainingBytesAsString();
        return input;
    }
    // A well-formed payload of the remaining bytes, then damaged as the mode asks.
    const size_t cut = provider.ConsumeIntegral<uint16_t>();
    const size_t flip = provider.ConsumeIntegral<uint16_t>();
    const uint8_t flipMask = provider.ConsumeIntegral<uint8_t>();
    const size_t junkSize = provider.ConsumeIntegralInRange<size_t>(0, 64);
    const std::string junk = provider.ConsumeBytesAsString(junkSize);
    input.Plain = provider.ConsumeRemainingBytesAsString();
    input.Payload = compress(input.Plain);
    input.Intact = true;
    if ((mode & 3) == 2 && !input.Payload.empty()) {
        input.Payload.resize(cut % (input.Payload.size() + 1));
        input.Intact = false;
    }
    if ((mode & 3) == 3 && !input.Payload.empty() && flipMask != 0) {
        input.Payload[flip % input.Payload.size()] ^= static_cast<char>(flipMask);
        input.Intact = false;
    }
    input.Payload += junk;
    if (std::getenv("ORNAVO_FUZZ_DEBUG"))
        std::fprintf(stderr, "mode %02X, %zu reads, plain %zu bytes, payload %zu bytes, intact %d\n", mode,
                     input.ReadSizes.size(), input.Plain.size(), input.Payload.size(), input.Intact);
    return input;
}

// Reads the adapter as the input says, then checks it against the reference.
template <typename Adapter, typename Error, typename Make>
void CheckAdapter(const TAdapterInput& input, const TReferenceResult& expected, bool restoresSource,
                  bool exactBeforeError, Make make) {
    TPieceStream source(input.Payload, input.SourcePieces, input.ShortSourceReads);
    std::string output;
    std::optional<std::string> error;
    bool ended = false;
    {
        Adapter adapter = make(source);
        size_t step = 0;
        try {
            // Cycles through the read sizes until a short read, then makes sure the end stays the end.
            while (output.size() < AdapterOutputCap) {
                const int32_t count =
                    step < AdapterChosenReads ? input.ReadSizes[step % input.ReadSizes.size()] : 65536;
                if (restoresSource && input.SourceMoves[step % input.SourceMoves.size()] >= 0)
                    source.SetPosition(input.SourceMoves[step % input.SourceMoves.size()]);
                ++step;
                // Exactly count bytes, so that AddressSanitizer sees any write past them.
                const std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(count) + (count == 0)]);
                const int32_t got = adapter.Read(buffer.get(), count);
                FUZZ_CHECK(got >= 0 && got <= count, "read of %d gave %d", count, got);
                output.append(buffer.get(), static_cast<size_t>(got));
                if (got < count) {
                    ended = true;
                    break;
                }
                if (step > AdapterChosenReads + AdapterOutputCap)
                    FuzzFail("no end after %zu reads", step);
            }
            if (ended)
                for (int i = 0; i < 3; ++i) {
                    if (restoresSource && input.SourceMoves[i % input.SourceMoves.size()] >= 0)
                        source.SetPosition(input.SourceMoves[i % input.SourceMoves.size()]);
                    char byte;
                    FUZZ_CHECK(adapter.Read(&byte, 1) == 0, "a read after the end delivered data");
                }
        } catch (const Error& e) {
            error = e.Message();
        }
        // Writing and seeking are always refused with the fixed text.
        try {
            adapter.Write("x", 1);
            FuzzFail("Write was accepted");
        } catch (const Error& e) {
            FUZZ_CHECK(e.Message() == "Invalid ZStream operation!", "Write refused with \"%s\"", e.Message().c_str());
        }
        try {
            adapter.Seek(0, TSeekOrigin::Current);
            FuzzFail("Seek was accepted");
        } catch (const Error& e) {
            FUZZ_CHECK(e.Message() == "Invalid ZStream operation!", "Seek refused with \"%s\"", e.Message().c_str());
        }
    }

    if (std::getenv("ORNAVO_FUZZ_DEBUG"))
        std::fprintf(stderr, "adapter: %zu bytes, %s; reference: %zu bytes, %s, consumed %zu\n", output.size(),
                     error ? error->c_str() : ended ? "ended" : "cut", expected.Output.size(),
                     expected.Error ? expected.Error->c_str() : expected.Ended ? "ended" : "cut", expected.Consumed);
    const std::string& want = expected.Output;
    const size_t common = std::min(output.size(), want.size());
    FUZZ_CHECK(output.compare(0, common, want, 0, common) == 0, "the adapter's bytes differ from the reference");
    if (want.size() >= AdapterOutputCap)
        return; // the reference was cut at the cap, so its outcome is unknown; the common prefix has been compared
    if (error) {
        FUZZ_CHECK(expected.Error && *expected.Error == *error, "adapter failed with \"%s\", reference with \"%s\"",
                   error->c_str(), expected.Error ? expected.Error->c_str() : "(no error)");
        // libbz2 drops the count of what a call wrote when that call finds corrupt data, so smaller reads
        // may deliver more of a corrupt block before the error than one large one; zlib reports exactly.
        if (exactBeforeError)
            FUZZ_CHECK(output.size() <= want.size(), "the adapter delivered more than the reference before failing");
        return;
    }
    if (output.size() >= AdapterOutputCap)
        return; // the adapter was cut at the cap; the common prefix has been compared
    FUZZ_CHECK(!expected.Error, "reference failed with \"%s\", the adapter delivered %zu bytes and ended",
               expected.Error->c_str(), output.size());
    FUZZ_CHECK(output.size() == want.size(), "the adapter delivered %zu bytes, the reference %zu", output.size(),
               want.size());
    if (input.Intact)
        FUZZ_CHECK(output == input.Plain, "an intact payload did not decode to its plain bytes");
    if (restoresSource && expected.Ended)
        FUZZ_CHECK(source.Position() == static_cast<int64_t>(expected.Consumed),
                   "after the end the source stands at %lld, the payload ends at %zu",
                   static_cast<long long>(source.Position()), expected.Consumed);
}

// Finish over the payload, read in the source's chosen pieces: it must pass exactly when the reference
// finds the payload whole (every stream ended and checked, nothing after the last), and refuse any other
// payload with the adapter's own error.
template <typename Adapter, typename Error, typename Make>
void CheckFinish(const TAdapterInput& input, char method, Make make) {
    const TReferencePayload expected = ReferenceDecompress(method, input.Payload, AdapterOutputCap);
    if (expected.Capped)
        return;
    TPieceStream source(input.Payload, input.SourcePieces, input.ShortSourceReads);
    Adapter adapter = make(source);
    std::optional<std::string> error;
    try {
        adapter.Finish();
    } catch (const Error& e) {
        error = e.Message();
    }
    FUZZ_CHECK(expected.Whole == !error, "Finish %s a payload the reference finds %s",
               error ? ("refused with \"" + *error + "\"").c_str() : "passed",
               expected.Whole ? "whole" : "not whole");
}
