// TZLibStream read in sizes the input chooses, over a source that may deliver short pieces and that is
// moved between reads, against zlib's inflate over the whole payload at once. Finish passes exactly
// for a payload that is whole.

#include "AdapterCheck.h"

#include "streams/TZLibStream.h"

#include <zlib.h>

namespace {

TReferenceResult Inflate(const std::string& payload) {
    TReferenceResult result;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        FuzzFail("inflateInit failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    z.avail_in = static_cast<uInt>(payload.size());
    char chunk[65536];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = static_cast<uInt>(std::min(sizeof chunk, AdapterOutputCap - result.Output.size()));
        const uInt inBefore = z.avail_in, outBefore = z.avail_out;
        const int code = inflate(&z, Z_NO_FLUSH);
        result.Output.append(chunk, outBefore - z.avail_out);
        if (code == Z_STREAM_END) {
            result.Ended = true;
            result.Consumed = z.total_in;
            break;
        }
        if (code == Z_NEED_DICT || code == Z_STREAM_ERROR) {
            result.Error = "stream error"; // no dictionary is ever supplied
            break;
        }
        if (code == Z_DATA_ERROR) {
            result.Error = "data error";
            break;
        }
        if (code == Z_MEM_ERROR) {
            result.Error = "insufficient memory";
            break;
        }
        // Z_BUF_ERROR or no progress: the input ran out (a truncated payload) or the cap was reached.
        if (code == Z_BUF_ERROR || result.Output.size() == AdapterOutputCap ||
            (z.avail_in == inBefore && z.avail_out == outBefore))
            break;
    }
    inflateEnd(&z);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TAdapterInput input = MakeAdapterInput(data, size, ZLibCompress);
    CheckAdapter<TZLibStream, EZLibError>(input, Inflate(input.Payload), true, true,
                                          [](TStream& source) { return TZLibStream(source); });
    CheckFinish<TZLibStream, EZLibError>(input, '1', [](TStream& source) { return TZLibStream(source); });
    return 0;
}
