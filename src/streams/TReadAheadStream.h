#pragma once
// A read-only view of another stream that reads it in pieces of BufferSize bytes and hands out small
// reads from the piece held: a body's registry and country tables are read a field of a few bytes at a
// time, each of which would otherwise cost a system call on a file.

#include "TStream.h"

#include <array>
#include <cstddef>
#include <cstdint>

class TReadAheadStream : public TStream {
public:
    // The inner stream is not owned and must outlive the view; only the view may move or read it while
    // the view is in use, and its position then stands up to BufferSize bytes past the view's.
    explicit TReadAheadStream(TStream& inner) : FInner(inner) {}

    // Reads of BufferSize bytes or more, once the held bytes are handed out, go to the inner stream.
    int32_t Read(void* buffer, int32_t count) override;
    // Refused: a view for reading only. Raises Exception "Stream write error", as a file opened for reading does.
    int32_t Write(const void* buffer, int32_t count) override;
    // Forgets the held bytes and moves the inner stream to where the view's position moves.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    static constexpr int32_t BufferSize = 8192;

private:
    TStream& FInner;
    std::array<char, BufferSize> FBuffer;
    size_t FNext = 0; // the next byte to hand out
    size_t FEnd = 0;  // the end of the held bytes
};
