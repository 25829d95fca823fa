/*
 * Serves small reads from one buffer; the bytes from FNext up to FEnd are held but not yet handed
 * out, so the view stands that far behind the inner stream.
 */
#include "TReadAheadStream.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstring>

int32_t TReadAheadStream::Read(void* buffer, int32_t count) {
    if (count <= 0)
        return FInner.Read(buffer, count);
    auto* out = static_cast<char*>(buffer);
    const auto wanted = static_cast<size_t>(count);
    size_t done = std::min(FEnd - FNext, wanted);
    std::memcpy(out, FBuffer.data() + FNext, done);
    FNext += done;
    if (done == wanted)
        return count;
    // Nothing is held any more.
    int32_t got = 0;
    // A large remainder goes straight into the caller's memory, sparing a copy; the buffer stays
    // empty, with FNext equal to FEnd.
    if (wanted - done >= static_cast<size_t>(BufferSize)) {
        got = FInner.Read(out + done, static_cast<int32_t>(wanted - done));
        if (got > 0)
            done += static_cast<size_t>(got);
    } else {
        got = FInner.Read(FBuffer.data(), BufferSize);
        FNext = 0;
        FEnd = got > 0 ? static_cast<size_t>(got) : 0;
        const size_t taken = std::min(FEnd, wanted - done);
        std::memcpy(out + done, FBuffer.data(), taken);
        FNext = taken;
        done += taken;
    }
    // The inner result is passed on only when nothing was delivered.
    return done > 0 ? static_cast<int32_t>(done) : got;
}

int32_t TReadAheadStream::Write(const void*, int32_t) { throw Exception("Stream write error"); }

int64_t TReadAheadStream::Seek(int64_t offset, TSeekOrigin origin) {
    const auto held = static_cast<int64_t>(FEnd - FNext);
    // Asking for the position keeps the held bytes. With 8192 bytes read from the start and 100
    // handed out, 8192 - 8092 gives 100.
    if (origin == TSeekOrigin::Current && offset == 0)
        return FInner.Seek(0, TSeekOrigin::Current) - held;
    FNext = FEnd = 0;
    // The inner stream stands held bytes past the view.
    if (origin == TSeekOrigin::Current)
        return FInner.Seek(offset - held, TSeekOrigin::Current);
    return FInner.Seek(offset, origin);
}
