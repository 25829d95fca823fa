/*
 * Loads libcurl at the first call of Curl and hands out a table of its functions. TLoadedCurl
 * opens the library, fills the table and then runs curl's global initialisation; its destructor
 * undoes this in reverse. The one instance is a local static, so the table stays valid until
 * static destruction.
 */
#include "CurlLibrary.h"

#include "streams/Exception.h"

#include <dlfcn.h>

namespace {

// The soname of libcurl's ABI, unchanged since 2006.
constexpr const char* CurlSoname = "libcurl.so.4";

class TLoadedCurl {
public:
    TLoadedCurl() : FHandle(dlopen(CurlSoname, RTLD_NOW | RTLD_LOCAL)) {
        // Thrown before the try block, as there is no handle to close yet.
        if (FHandle == nullptr)
            throw Exception(LoadError(dlerror()));
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here.
        try {
            ResolveAll();
            if (Resolve(curl_global_init, "curl_global_init")(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                throw Exception("Cannot initialise libcurl");
            FGlobalCleanup = Resolve(curl_global_cleanup, "curl_global_cleanup");
        } catch (...) {
            dlclose(FHandle);
            throw;
        }
    }
    ~TLoadedCurl() {
        // Must come before dlclose, which may unmap the code this pointer leads to.
        FGlobalCleanup();
        dlclose(FHandle);
    }
    TLoadedCurl(const TLoadedCurl&) = delete;
    TLoadedCurl& operator=(const TLoadedCurl&) = delete;

    const TCurlFunctions& Functions() const { return FFunctions; }

private:
    static std::string LoadError(const char* reason) {
        return std::string("Cannot load libcurl (") + CurlSoname + "): " + (reason ? reason : "unknown error");
    }

    // The function named name, with the type of declared (the header's declaration of it).
    template <typename TFunction>
    TFunction* Resolve(TFunction&, const char* name) const {
        // The unnamed parameter serves only to deduce the function's type, so the cast below
        // follows the header's declaration.
        void* symbol = dlsym(FHandle, name);
        if (symbol == nullptr)
            throw Exception(LoadError(dlerror()));
        return reinterpret_cast<TFunction*>(symbol);
    }

    // One missing name fails the whole load, so callers need not test the pointers set here for
    // null.
    void ResolveAll() {
        FFunctions.EasyInit = Resolve(curl_easy_init, "curl_easy_init");
        FFunctions.EasyCleanup = Resolve(curl_easy_cleanup, "curl_easy_cleanup");
        FFunctions.EasyReset = Resolve(curl_easy_reset, "curl_easy_reset");
        FFunctions.EasySetopt = Resolve(curl_easy_setopt, "curl_easy_setopt");
        FFunctions.EasyPerform = Resolve(curl_easy_perform, "curl_easy_perform");
        FFunctions.EasyGetinfo = Resolve(curl_easy_getinfo, "curl_easy_getinfo");
        FFunctions.EasyHeader = Resolve(curl_easy_header, "curl_easy_header");
        FFunctions.EasyStrerror = Resolve(curl_easy_strerror, "curl_easy_strerror");
        FFunctions.SlistAppend = Resolve(curl_slist_append, "curl_slist_append");
        FFunctions.SlistFreeAll = Resolve(curl_slist_free_all, "curl_slist_free_all");
        FFunctions.Url = Resolve(curl_url, "curl_url");
        FFunctions.UrlCleanup = Resolve(curl_url_cleanup, "curl_url_cleanup");
        FFunctions.UrlSet = Resolve(curl_url_set, "curl_url_set");
        FFunctions.UrlGet = Resolve(curl_url_get, "curl_url_get");
        FFunctions.Free = Resolve(curl_free, "curl_free");
    }

    void* FHandle;
    TCurlFunctions FFunctions{};
    decltype(&curl_global_cleanup) FGlobalCleanup = nullptr;
};

} // namespace

const TCurlFunctions& Curl() {
    // Initialised once even when threads race to it. If the constructor throws, the static stays
    // uninitialised and the next call tries again.
    static const TLoadedCurl library;
    return library.Functions();
}
