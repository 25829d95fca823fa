#pragma once
// What a database keeps to read the segment sections of a plain binary body later: the file it loaded,
// still open (so a file replaced meanwhile does not mix with the loaded one), and where each section
// that is still to be read begins, and the file's integrity section, if it has one.

#include "model/IPv4Database.h"
#include "IntegritySection.h"
#include "streams/TFileStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct TDeferredSections {
    TDeferredSections(std::unique_ptr<TFileStream> file, TLinkScope scope, std::string path)
        : File(std::move(file)), Scope(scope), Path(std::move(path)) {}

    bool Pending() const { return IPv4Offset >= 0 || IPv6Offset >= 0; }

    std::unique_ptr<TFileStream> File;
    int64_t IPv4Offset = -1; // of the first block record, while the blocks are still to be read
    int32_t IPv4Count = 0;   // the blocks the section announces (the file holds them all)
    int64_t IPv6Offset = -1; // of the IPv6 section's marker, or of whatever follows the blocks
    int64_t End = 0;         // where the sections end: at the integrity section, or the file's end
    std::optional<TIntegritySection> Integrity; // each section read later is checked against its part
    TLinkScope Scope;        // as the rest was linked
    std::string Path;        // for the loader's messages
};
