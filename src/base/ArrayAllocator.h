#pragma once
// A standard allocator for large arrays over a source of raw memory: TSource::Allocate(bytes), which
// raises std::bad_alloc, and TSource::Free(data, bytes). The sources differ in where they place an
// array (HugePages.h) or whether they keep it for the next one (the Python module's column memory).

#include <cstddef>
#include <new>

template <typename T, typename TSource>
struct TArrayAllocator {
    using value_type = T;

    TArrayAllocator() noexcept = default;
    template <typename U>
    TArrayAllocator(const TArrayAllocator<U, TSource>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TSource::Allocate(count * sizeof(T)));
    }
    void deallocate(T* data, size_t count) noexcept { TSource::Free(data, count * sizeof(T)); }

    template <typename U>
    bool operator==(const TArrayAllocator<U, TSource>&) const noexcept {
        return true;
    }
};
