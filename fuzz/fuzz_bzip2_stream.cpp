// TBZ2Stream read in sizes the input chooses, over a source that may deliver short pieces, in both
// decoding modes, against libbz2's decompressor over the whole payload at once. Finish, with
// concatenated streams on, passes exactly for a payload that is whole.

#include "AdapterCheck.h"

#include "streams/TBZ2Stream.h"

#include <bzlib.h>

namespace {

const char* Text(int code) {
    switch (code) {
    case BZ_SEQUENCE_ERROR: return "invlaid sequence";
    case BZ_PARAM_ERROR: return "invalid parameters";
    case BZ_MEM_ERROR: return "insufficient memory";
    case BZ_DATA_ERROR: return "data error";
    case BZ_DATA_ERROR_MAGIC: return "data error magic";
    case BZ_IO_ERROR: return "I/O error";
    case BZ_UNEXPECTED_EOF: return "unexpected EOF";
    case BZ_OUTBUFF_FULL: return "out buffer full";
    case BZ_CONFIG_ERROR: return "invalid config";
    default: FuzzFail("libbz2 gave the unknown code %d", code);
    }
}

TReferenceResult Decompress(const std::string& payload, bool small) {
    TReferenceResult result;
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, small ? 1 : 0) != BZ_OK)
        FuzzFail("BZ2_bzDecompressInit failed");
    bz.next_in = const_cast<char*>(payload.data());
    bz.avail_in = static_cast<unsigned>(payload.size());
    char chunk[65536];
    for (;;) {
        bz.next_out = chunk;
        bz.avail_out = static_cast<unsigned>(std::min(sizeof chunk, AdapterOutputCap - result.Output.size()));
        const unsigned inBefore = bz.avail_in, outBefore = bz.avail_out;
        const int code = BZ2_bzDecompress(&bz);
        result.Output.append(chunk, outBefore - bz.avail_out);
        if (code == BZ_STREAM_END) {
            result.Ended = true;
            result.Consumed = bz.total_in_lo32;
            break;
        }
        if (code < 0) {
            result.Error = Text(code);
            break;
        }
        if (result.Output.size() == AdapterOutputCap || (bz.avail_in == inBefore && bz.avail_out == outBefore))
            break; // truncated, or the cap was reached
    }
    BZ2_bzDecompressEnd(&bz);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TAdapterInput input = MakeAdapterInput(data, size, BZ2Compress);
    CheckAdapter<TBZ2Stream, EBZ2Error>(input, Decompress(input.Payload, input.Small), false, false,
                                        [&input](TStream& source) { return TBZ2Stream(source, input.Small); });
    // Finish decodes concatenated streams, as the loader reads a body.
    CheckFinish<TBZ2Stream, EBZ2Error>(input, '2',
                                       [&input](TStream& source) { return TBZ2Stream(source, input.Small, true); });

    // The negative counts are refused with the table's text for BZ_PARAM_ERROR.
    TPieceStream source(input.Payload, {}, false);
    TBZ2Stream adapter(source, input.Small);
    for (int write = 0; write < 2; ++write)
        try {
            char byte;
            write ? adapter.Write(&byte, -1) : adapter.Read(&byte, -1);
            FuzzFail("a count of -1 was accepted");
        } catch (const EBZ2Error& e) {
            FUZZ_CHECK(e.Message() == "invalid parameters", "a count of -1 refused with \"%s\"", e.Message().c_str());
        }
    return 0;
}
