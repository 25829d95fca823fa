#include "CurlLibrary.h"

#include "base/Exception.h"

#include <dlfcn.h>

namespace {

// The soname of libcurl's ABI, unchanged since 2006.
constexpr const char* CurlSoname = "libcurl.so.4";

class TLoadedCurl {
public:
    TLoadedCurl() : FHandle(dlopen(CurlSoname, RTLD_NOW | RTLD_LOCAL)) {
        if (FHandle == nullptr)
            throw Exception(LoadError(dlerror()));
        try {
            ResolveAll();
            decltype(&curl_global_init) globalInit = nullptr;
            Resolve(globalInit, "curl_global_init");
            Resolve(FGlobalCleanup, "curl_global_cleanup");
            if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                throw Exception("Cannot initialise libcurl");
        } catch (...) {
            dlclose(FHandle);
            throw;
        }
    }
    ~TLoadedCurl() {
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

    // Sets function to the library's function of that name; its type is the header's declaration. Only
    // the type is taken from the header: naming the function itself would link libcurl in.
    template <typename TFunctionPointer>
    void Resolve(TFunctionPointer& function, const char* name) const {
        void* symbol = dlsym(FHandle, name);
        if (symbol == nullptr)
            throw Exception(LoadError(dlerror()));
        function = reinterpret_cast<TFunctionPointer>(symbol);
    }

    void ResolveAll() {
        Resolve(FFunctions.EasyInit, "curl_easy_init");
        Resolve(FFunctions.EasyCleanup, "curl_easy_cleanup");
        Resolve(FFunctions.EasyReset, "curl_easy_reset");
        Resolve(FFunctions.EasySetopt, "curl_easy_setopt");
        Resolve(FFunctions.EasyPerform, "curl_easy_perform");
        Resolve(FFunctions.EasyGetinfo, "curl_easy_getinfo");
        Resolve(FFunctions.EasyHeader, "curl_easy_header");
        Resolve(FFunctions.EasyStrerror, "curl_easy_strerror");
        Resolve(FFunctions.SlistAppend, "curl_slist_append");
        Resolve(FFunctions.SlistFreeAll, "curl_slist_free_all");
        Resolve(FFunctions.Url, "curl_url");
        Resolve(FFunctions.UrlCleanup, "curl_url_cleanup");
        Resolve(FFunctions.UrlSet, "curl_url_set");
        Resolve(FFunctions.UrlGet, "curl_url_get");
        Resolve(FFunctions.Free, "curl_free");
    }

    void* FHandle;
    TCurlFunctions FFunctions{};
    decltype(&curl_global_cleanup) FGlobalCleanup = nullptr;
};

} // namespace

const TCurlFunctions& Curl() {
    static const TLoadedCurl library;
    return library.Functions();
}
