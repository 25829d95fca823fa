#pragma once
// A shared library opened by its soname when a run first needs it, instead of linked in: every library
// the program links costs each start its loading and symbol binding, and most runs (one address to
// locate) never call zlib, libbz2 or libmaxminddb.

#include <string>

class TSharedLibrary {
public:
    // Opens soname; raises Exception "Cannot load NAME (SONAME): REASON" when it is missing. name is
    // what the message calls the library ("zlib", "libbz2"...).
    TSharedLibrary(const char* name, const char* soname);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Sets function to the library's function of that name, or raises the same message with the
    // reason dlsym gives. Only the function's type comes from the library's header: naming the function
    // itself would link the library in.
    template <typename TFunctionPointer>
    void Resolve(TFunctionPointer& function, const char* name) const {
        function = reinterpret_cast<TFunctionPointer>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;
    [[noreturn]] void Fail() const;

    std::string FName;
    std::string FSoname;
    void* FHandle;
};
