/*
 * Decodes a payload held in memory with one loop per library, gathering the output in 64 KiB
 * pieces. ReferenceDecompress picks the loop, which runs until the stream ends, the library
 * reports an error, the input runs out or the output passes the cap.
 */
#include "ReferenceCompressed.h"

#include <bzlib.h>
#include <cstring>
#include <zlib.h>

namespace {

TReferencePayload ZLib(std::string_view payload, size_t cap) {
    TReferencePayload result;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return result;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    z.avail_in = static_cast<uInt>(payload.size());
    char out[65536];
    int code = Z_OK;
    while (code == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        code = inflate(&z, Z_NO_FLUSH);
        result.Output.append(out, sizeof out - z.avail_out);
        if (result.Output.size() > cap) {
            result.Capped = true;
            break;
        }
        // A buffer left partly empty with no input remaining means nothing more can come. A full
        // buffer may hide pending output, so the loop goes on.
        if (code == Z_OK && z.avail_out != 0 && z.avail_in == 0)
            break; // the payload ended inside the stream
    }
    // Whole can be true beside Capped when the last piece passes the cap, so callers test Capped
    // first.
    result.Whole = code == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return result;
}

TReferencePayload BZip2(std::string_view payload, size_t cap) {
    TReferencePayload result;
    std::string_view rest = payload;
    char out[65536];
    for (;;) {
        bz_stream bz{};
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
            return result;
        bz.next_in = const_cast<char*>(rest.data());
        bz.avail_in = static_cast<unsigned>(rest.size());
        int code = BZ_OK;
        while (code == BZ_OK) {
            bz.next_out = out;
            bz.avail_out = sizeof out;
            code = BZ2_bzDecompress(&bz);
            result.Output.append(out, sizeof out - bz.avail_out);
            if (result.Output.size() > cap) {
                result.Capped = true;
                break;
            }
            if (code == BZ_OK && bz.avail_out != 0 && bz.avail_in == 0)
                break; // the payload ended inside the stream
        }
        const unsigned left = bz.avail_in;
        BZ2_bzDecompressEnd(&bz);
        if (code != BZ_STREAM_END || result.Capped)
            return result;
        // Goes on with the unread bytes: 100 bytes with 30 left continue at offset 70.
        rest = rest.substr(rest.size() - left);
        if (rest.empty()) {
            result.Whole = true;
            return result;
        }
        if (rest.size() < 3 || std::memcmp(rest.data(), "BZh", 3) != 0)
            return result;
    }
}

} // namespace

// Every method but '1' is decoded as bzip2, so callers that need a strict method check it
// beforehand.
TReferencePayload ReferenceDecompress(char method, std::string_view payload, size_t cap) {
    return method == '1' ? ZLib(payload, cap) : BZip2(payload, cap);
}
