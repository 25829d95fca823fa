/*
 * Opens a library with all its symbols bound at once and kept local, and looks functions up in it;
 * both failures end in Fail, which calls dlerror just once, since reading the message clears it.
 */
#include "SharedLibrary.h"

#include "Exception.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(const char* name, const char* soname)
    : FName(name), FSoname(soname), FHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (FHandle == nullptr)
        Fail();
}

TSharedLibrary::~TSharedLibrary() {
    dlclose(FHandle);
}

void* TSharedLibrary::Symbol(const char* name) const {
    void* symbol = dlsym(FHandle, name);
    if (symbol == nullptr)
        Fail();
    return symbol;
}

void TSharedLibrary::Fail() const {
    const char* reason = dlerror();
    throw Exception("Cannot load " + FName + " (" + FSoname + "): " + (reason ? reason : "unknown error"));
}
