#pragma once
// zlib and libbz2, loaded when a compressed body or stream is first read or written instead of when the
// program starts (base/SharedLibrary.h tells why). Their headers give the types only.

#include <bzlib.h>
#include <zlib.h>

// The zlib functions the reader and the writer call. inflateInit and deflateInit are macros over the
// functions that take the header's version and the size of its z_stream; InflateInit and DeflateInit
// pass those as the macros do.
struct TZLibFunctions {
    decltype(&inflateInit_) InflateInitVersion;
    decltype(&inflate) Inflate;
    decltype(&inflateEnd) InflateEnd;
    decltype(&deflateInit_) DeflateInitVersion;
    decltype(&deflate) Deflate;
    decltype(&deflateEnd) DeflateEnd;

    int InflateInit(z_stream& stream) const {
        return InflateInitVersion(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    }
    int DeflateInit(z_stream& stream, int level) const {
        return DeflateInitVersion(&stream, level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    }
};

struct TBZ2Functions {
    decltype(&BZ2_bzDecompressInit) DecompressInit;
    decltype(&BZ2_bzDecompress) Decompress;
    decltype(&BZ2_bzDecompressEnd) DecompressEnd;
    decltype(&BZ2_bzCompressInit) CompressInit;
    decltype(&BZ2_bzCompress) Compress;
    decltype(&BZ2_bzCompressEnd) CompressEnd;
};

// The loaded libraries, loaded once. Raise Exception "Cannot load zlib (libz.so.1): REASON" and
// "Cannot load libbz2 (libbz2.so.1.0): REASON" when the library is missing or lacks a function.
const TZLibFunctions& ZLib();
const TBZ2Functions& BZ2();
