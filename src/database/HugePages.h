#pragma once
// Large arrays that a load fills at once. Where the system offers 2 MiB pages, an array of several
// megabytes placed on them costs a few page faults instead of thousands, which is most of the time a
// world-size database takes to load. Only a hint; where the system declines, nothing changes.

#include <cstddef>
#include <new>

// Raw storage for size bytes from the heap; the pages of an array of a megabyte or more are mapped at
// once. Raises std::bad_alloc.
void* AllocateOnHeap(size_t size);
// Raw storage for size bytes: below 2 MiB as AllocateOnHeap, above on whole 2 MiB pages with the advice
// to back them with huge pages. Raises std::bad_alloc.
void* AllocateForHugePages(size_t size);
// Frees what either gave.
void FreeLargeArray(void* data) noexcept;

// Where a large array lives: on huge pages (fastest to fill and to search, but rounded up to whole
// 2 MiB pages), or on the heap with its pages mapped at once (exact in size).
enum class TPagePlacement { Huge, Heap };

// A standard allocator for the large lists of a database.
template <typename T, TPagePlacement Placement>
struct TLargeArrayAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = TLargeArrayAllocator<U, Placement>;
    };

    TLargeArrayAllocator() noexcept = default;
    template <typename U>
    TLargeArrayAllocator(const TLargeArrayAllocator<U, Placement>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t size = count * sizeof(T);
        return static_cast<T*>(Placement == TPagePlacement::Huge ? AllocateForHugePages(size) : AllocateOnHeap(size));
    }
    void deallocate(T* data, size_t) noexcept { FreeLargeArray(data); }

    template <typename U>
    bool operator==(const TLargeArrayAllocator<U, Placement>&) const noexcept {
        return true;
    }
};

template <typename T>
using THugePageAllocator = TLargeArrayAllocator<T, TPagePlacement::Huge>;
template <typename T>
using TPopulatedHeapAllocator = TLargeArrayAllocator<T, TPagePlacement::Heap>;
