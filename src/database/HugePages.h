#pragma once
// Large arrays that a load fills at once. Where the system offers 2 MiB pages, an array of several
// megabytes placed on them costs a few page faults instead of thousands, which is most of the time a
// world-size database takes to load. Only a hint; where the system declines, nothing changes.

#include "ArrayAllocator.h"

#include <cstddef>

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
struct THugePageMemory {
    static void* Allocate(size_t size) { return AllocateForHugePages(size); }
    static void Free(void* data, size_t) noexcept { FreeLargeArray(data); }
};
struct TPopulatedHeapMemory {
    static void* Allocate(size_t size) { return AllocateOnHeap(size); }
    static void Free(void* data, size_t) noexcept { FreeLargeArray(data); }
};

template <typename T>
using THugePageAllocator = TArrayAllocator<T, THugePageMemory>;
template <typename T>
using TPopulatedHeapAllocator = TArrayAllocator<T, TPopulatedHeapMemory>;
