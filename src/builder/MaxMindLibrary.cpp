/*
 * Resolves the five libmaxminddb entry points into one table on the first MaxMind() call and hands
 * out that same table afterwards.
 */
#include "MaxMindLibrary.h"

#include "base/SharedLibrary.h"

namespace {

class TLoadedMaxMind {
public:
    // The soname of libmaxminddb's ABI since its 1.0.
    TLoadedMaxMind() : FLibrary("libmaxminddb", "libmaxminddb.so.0") {
        FLibrary.Resolve(FFunctions.Open, "MMDB_open");
        FLibrary.Resolve(FFunctions.Close, "MMDB_close");
        FLibrary.Resolve(FFunctions.Strerror, "MMDB_strerror");
        FLibrary.Resolve(FFunctions.ReadNode, "MMDB_read_node");
        FLibrary.Resolve(FFunctions.GetValue, "MMDB_aget_value");
    }
    const TMaxMindFunctions& Functions() const { return FFunctions; }

private:
    TSharedLibrary FLibrary;
    TMaxMindFunctions FFunctions{};
};

} // namespace

const TMaxMindFunctions& MaxMind() {
    // When the constructor throws, the static stays uninitialised, so the next call tries the load
    // again.
    static const TLoadedMaxMind library;
    return library.Functions();
}
