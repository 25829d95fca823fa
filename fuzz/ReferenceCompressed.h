#pragma once
// A reference decoder for compressed bodies that calls zlib and libbz2 directly over the whole payload,
// sharing no code with the stream adapters: whether the payload is whole, and what it decodes to.

#include <cstddef>
#include <string>
#include <string_view>

struct TReferencePayload {
    // Every stream reaches its end with its checksum verified, and nothing follows the last one. For
    // bzip2, a stream end followed by "BZh" goes on with another stream.
    bool Whole = false;
    // The output passed the cap: decoding stopped there, Whole and Output say nothing.
    bool Capped = false;
    std::string Output;
};

// method '1' zlib, '2' bzip2.
TReferencePayload ReferenceDecompress(char method, std::string_view payload, size_t cap);
