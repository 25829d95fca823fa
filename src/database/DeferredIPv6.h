#pragma once
// What a database keeps to read its IPv6 section later: the file it loaded, still open (so a file
// replaced meanwhile does not mix with the loaded one), and where the section begins.

#include "IPv4Database.h"
#include "streams/TFileStream.h"

#include <cstdint>
#include <memory>
#include <string>

struct TDeferredIPv6 {
    TDeferredIPv6(std::unique_ptr<TFileStream> file, int64_t offset, TLinkScope scope, std::string path)
        : File(std::move(file)), Offset(offset), Scope(scope), Path(std::move(path)) {}

    std::unique_ptr<TFileStream> File;
    int64_t Offset;   // of the section's marker, or of whatever follows the three sections
    TLinkScope Scope; // as the rest was linked
    std::string Path; // for the loader's message
};
