#pragma once
// The abstract byte stream that files, memory and the decompressing adapters share.

#include <cstdint>

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Stores up to count bytes at buffer; fewer only at the end of the data, 0 after it.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position and gives the new one.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    // Built on Seek, so a stream that refuses Seek refuses these too.
    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
    int64_t Size();
};
