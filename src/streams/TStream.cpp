/*
 * Size seeks to the end, then restores the starting position.
 */
#include "TStream.h"

int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::Current);
    const int64_t size = Seek(0, TSeekOrigin::End);
    Seek(position, TSeekOrigin::Beginning);
    return size;
}
