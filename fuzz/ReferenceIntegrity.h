#pragma once
// An independent reading of the integrity section, for the reference checks: a bitwise CRC-32C and the
// section's layout read field by field from the end of the bytes a reader sees (the header, then the
// body after decompression).

#include <cstdint>
#include <string_view>

struct TReferenceIntegrity {
    bool Present = false;   // the body ends with the end marker, or with a size that points at the marker
    bool Whole = false;     // present, both markers, count, size and own digest right, parts reaching the marker
    bool WholeDigest = false; // whole, and the digest of every byte before the marker matches
    bool PartDigests = false; // whole, and every part's digest matches its bytes
};

uint32_t ReferenceCrc32c(std::string_view bytes);
// seen: the 16-byte header followed by the body as a reader sees it.
TReferenceIntegrity ReferenceIntegrity(std::string_view seen);
