#pragma once
// Memory for the per-row columns of bulk calls. A call over a million rows fills tens of megabytes of
// fresh memory, and fresh pages cost a fault each when first written: with the system's allocator
// handing large blocks back at once, every call paid that again, as much as the lookup itself. Large
// blocks are kept instead when a column is done with, up to a bound, and the next call that needs as
// much takes them back with their pages in place. Safe from any thread.

#include <cstddef>
#include <new>

// Raw storage for size bytes (a kept block when one is large enough); raises std::bad_alloc.
void* TakeColumnMemory(size_t size);
// Gives back what TakeColumnMemory gave for size bytes: kept when large, else freed.
void GiveColumnMemory(void* data, size_t size) noexcept;

// A standard allocator over that memory, for the columns' vectors.
template <typename T>
struct TColumnAllocator {
    using value_type = T;

    TColumnAllocator() noexcept = default;
    template <typename U>
    TColumnAllocator(const TColumnAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TakeColumnMemory(count * sizeof(T)));
    }
    void deallocate(T* data, size_t count) noexcept { GiveColumnMemory(data, count * sizeof(T)); }

    template <typename U>
    bool operator==(const TColumnAllocator<U>&) const noexcept {
        return true;
    }
};
