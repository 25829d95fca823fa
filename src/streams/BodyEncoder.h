#pragma once
// Writes a database body to an output function: stored as it is, as a zlib stream or as a bzip2
// stream, the counterparts of TZLibStream and TBZ2Stream. The compressors own their library state
// (RAII) and buffer their output.

#include <cstddef>
#include <functional>
#include <memory>

// How a body is stored: method byte "0", "1" or "2" of a database header.
enum class TBodyMethod { Plain, ZLib, BZip2 };

using TByteOutput = std::function<void(const char* data, size_t count)>;

class TBodyEncoder {
public:
    virtual ~TBodyEncoder() = default;
    virtual void Write(const char* data, size_t count) = 0;
    // Flushes the rest; the encoder takes no more data afterwards.
    virtual void Finish() = 0;
};

std::unique_ptr<TBodyEncoder> MakeBodyEncoder(TBodyMethod method, TByteOutput output);
