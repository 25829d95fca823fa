#pragma once
// Large arrays that a load fills at once. Where the system offers 2 MiB pages, an array of several
// megabytes placed on them costs a few page faults instead of thousands, which is most of the time a
// world-size database takes to load. Only a hint; where the system declines, nothing changes.

#include <cstddef>
#include <new>

// Raw storage for size bytes: below 4 MiB from the heap, above on whole 2 MiB pages with the advice
// to back them with huge pages. Raises std::bad_alloc.
void* AllocateForHugePages(size_t size);
void FreeForHugePages(void* data) noexcept;

// A standard allocator over AllocateForHugePages, for the large lists of a database.
template <typename T>
struct THugePageAllocator {
    using value_type = T;

    THugePageAllocator() noexcept = default;
    template <typename U>
    THugePageAllocator(const THugePageAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateForHugePages(count * sizeof(T)));
    }
    void deallocate(T* data, size_t) noexcept { FreeForHugePages(data); }

    template <typename U>
    bool operator==(const THugePageAllocator<U>&) const noexcept {
        return true;
    }
};
