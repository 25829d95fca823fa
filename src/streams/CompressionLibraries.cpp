/*
 * Loads zlib and libbz2 at run time and hands out tables of pointers to their functions. The first
 * call of ZLib() or BZ2() builds a static object whose constructor opens the library and looks up
 * each function by name; later calls return the same table. The two libraries are independent, so
 * using one does not load the other.
 */
#include "CompressionLibraries.h"

#include "base/SharedLibrary.h"

namespace {

// The sonames of both libraries' ABIs, unchanged for decades.
class TLoadedZLib {
public:
    TLoadedZLib() : FLibrary("zlib", "libz.so.1") {
        FLibrary.Resolve(FFunctions.InflateInitVersion, "inflateInit_");
        FLibrary.Resolve(FFunctions.Inflate, "inflate");
        FLibrary.Resolve(FFunctions.InflateEnd, "inflateEnd");
        FLibrary.Resolve(FFunctions.DeflateInitVersion, "deflateInit_");
        FLibrary.Resolve(FFunctions.Deflate, "deflate");
        FLibrary.Resolve(FFunctions.DeflateEnd, "deflateEnd");
    }
    const TZLibFunctions& Functions() const { return FFunctions; }

private:
    TSharedLibrary FLibrary;
    TZLibFunctions FFunctions{};
};

class TLoadedBZ2 {
public:
    TLoadedBZ2() : FLibrary("libbz2", "libbz2.so.1.0") {
        FLibrary.Resolve(FFunctions.DecompressInit, "BZ2_bzDecompressInit");
        FLibrary.Resolve(FFunctions.Decompress, "BZ2_bzDecompress");
        FLibrary.Resolve(FFunctions.DecompressEnd, "BZ2_bzDecompressEnd");
        FLibrary.Resolve(FFunctions.CompressInit, "BZ2_bzCompressInit");
        FLibrary.Resolve(FFunctions.Compress, "BZ2_bzCompress");
        FLibrary.Resolve(FFunctions.CompressEnd, "BZ2_bzCompressEnd");
    }
    const TBZ2Functions& Functions() const { return FFunctions; }

private:
    TSharedLibrary FLibrary;
    TBZ2Functions FFunctions{};
};

} // namespace

// C++ runs the static's constructor once even when threads race here. If it throws, the static
// stays unbuilt and the next call tries again.
const TZLibFunctions& ZLib() {
    static const TLoadedZLib library;
    return library.Functions();
}

const TBZ2Functions& BZ2() {
    static const TLoadedBZ2 library;
    return library.Functions();
}
