/*
 * Loads libcurl at run time and hands out its functions through one table. The first call of Curl
 * builds a static object that opens the library, resolves the symbols and runs the global set-up;
 * later calls return the same table.
 */
#include "CurlLibrary.h"

#include "base/Exception.h"
#include "base/SharedLibrary.h"

namespace {

class TLoadedCurl {
public:
    // The soname of libcurl's ABI, unchanged since 2006.
    TLoadedCurl() : FLibrary("libcurl", "libcurl.so.4") {
        ResolveAll();
        decltype(&curl_global_init) globalInit = nullptr;
        FLibrary.Resolve(globalInit, "curl_global_init");
        // Resolved before the set-up runs, so that the destructor of a fully built object has its
        // pointer.
        FLibrary.Resolve(FGlobalCleanup, "curl_global_cleanup");
        // A throw here skips the destructor, so no global clean-up follows a failed set-up; the
        // library member is still destroyed.
        if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception("Cannot initialise libcurl");
    }
    ~TLoadedCurl() { FGlobalCleanup(); }
    TLoadedCurl(const TLoadedCurl&) = delete;
    TLoadedCurl& operator=(const TLoadedCurl&) = delete;

    const TCurlFunctions& Functions() const { return FFunctions; }

private:
    void ResolveAll() {
        FLibrary.Resolve(FFunctions.EasyInit, "curl_easy_init");
        FLibrary.Resolve(FFunctions.EasyCleanup, "curl_easy_cleanup");
        FLibrary.Resolve(FFunctions.EasyReset, "curl_easy_reset");
        FLibrary.Resolve(FFunctions.EasySetopt, "curl_easy_setopt");
        FLibrary.Resolve(FFunctions.EasyPerform, "curl_easy_perform");
        FLibrary.Resolve(FFunctions.EasyGetinfo, "curl_easy_getinfo");
        FLibrary.Resolve(FFunctions.EasyHeader, "curl_easy_header");
        FLibrary.Resolve(FFunctions.EasyStrerror, "curl_easy_strerror");
        FLibrary.Resolve(FFunctions.SlistAppend, "curl_slist_append");
        FLibrary.Resolve(FFunctions.SlistFreeAll, "curl_slist_free_all");
        FLibrary.Resolve(FFunctions.Url, "curl_url");
        FLibrary.Resolve(FFunctions.UrlCleanup, "curl_url_cleanup");
        FLibrary.Resolve(FFunctions.UrlSet, "curl_url_set");
        FLibrary.Resolve(FFunctions.UrlGet, "curl_url_get");
        FLibrary.Resolve(FFunctions.Free, "curl_free");
    }

    TSharedLibrary FLibrary; // first member: closed after the global clean-up
    TCurlFunctions FFunctions{};
    decltype(&curl_global_cleanup) FGlobalCleanup = nullptr;
};

} // namespace

const TCurlFunctions& Curl() {
    // Initialisation of a local static is thread-safe, and one that threw is tried again at the
    // next call.
    static const TLoadedCurl library;
    return library.Functions();
}
