#pragma once
// Memory for the per-row columns of bulk calls. A call over a million rows fills tens of megabytes of
// fresh memory, and fresh pages cost a fault each when first written: with the system's allocator
// handing large blocks back at once, every call paid that again, as much as the lookup itself. Large
// blocks are kept instead when a column is done with, up to a bound, and the next call that needs as
// much takes them back with their pages in place. Safe from any thread.

#include "base/ArrayAllocator.h"

#include <cstddef>

// Raw storage for size bytes (a kept block when one is large enough); raises std::bad_alloc.
void* TakeColumnMemory(size_t size);
// Gives back what TakeColumnMemory gave for size bytes: kept when large, else freed.
void GiveColumnMemory(void* data, size_t size) noexcept;

// A standard allocator over that memory, for the columns' vectors.
struct TColumnMemory {
    static void* Allocate(size_t size) { return TakeColumnMemory(size); }
    static void Free(void* data, size_t size) noexcept { GiveColumnMemory(data, size); }
};
template <typename T>
using TColumnAllocator = TArrayAllocator<T, TColumnMemory>;
