/*
 * Read, Write and Seek share one position, which may pass the end: a read there gives 0, and a
 * write fills the gap.
 */
#include "TMemoryStream.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstring>

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || FPosition >= FData.size())
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const size_t end = FPosition + static_cast<size_t>(count);
    // Only growth resizes, so overwriting inside the block keeps its tail. With 4 bytes held and
    // the position at 6, writing 2 makes 8, with bytes 4 and 5 zero.
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::Current)
        base = static_cast<int64_t>(FPosition);
    else if (origin == TSeekOrigin::End)
        base = static_cast<int64_t>(FData.size());
    const int64_t target = base + offset;
    // Checked before the position changes, so a refused seek leaves it alone.
    if (target < 0)
        throw Exception("Stream seek error");
    FPosition = static_cast<size_t>(target);
    return target;
}
