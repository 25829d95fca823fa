#pragma once
// Large arrays that a load fills at once. Where the system offers 2 MiB pages, an array of several
// megabytes placed on them costs a few page faults instead of thousands, which is most of the time a
// world-size database takes to load. Only a hint; where the system declines, nothing changes.

#include "ArrayAllocator.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// Raw storage for size bytes from the heap; the pages of an array of a megabyte or more are mapped at
// once. Raises std::bad_alloc. FreeOnHeap frees it.
void* AllocateOnHeap(size_t size);
void FreeOnHeap(void* data) noexcept;
// Raw storage for size bytes: below 256 KiB as AllocateOnHeap, from there on a mapping of its own that
// starts on a 2 MiB boundary, with the advice to back each whole 2 MiB with a huge page (on a virtual
// machine, faulting in the 512 small pages of 2 MiB costs far more than one huge page); the rest after
// the last whole huge page is small pages, mapped at once. Raises std::bad_alloc. FreeForHugePages frees
// it, given the same size.
void* AllocateForHugePages(size_t size);
void FreeForHugePages(void* data, size_t size) noexcept;

// The bytes of live heap blocks (the allocator's statistics) and of the huge-page mappings above: what
// the process holds for its data.
uint64_t HeapBytesInUse();

// Where a large array lives: on huge pages (fastest to fill and to search), or on the heap with its pages
// mapped at once (for arrays of a few hundred kilobytes, which a huge page of their own would waste).
struct THugePageMemory {
    static void* Allocate(size_t size) { return AllocateForHugePages(size); }
    static void Free(void* data, size_t size) noexcept { FreeForHugePages(data, size); }
};
struct TPopulatedHeapMemory {
    static void* Allocate(size_t size) { return AllocateOnHeap(size); }
    static void Free(void* data, size_t) noexcept { FreeOnHeap(data); }
};

template <typename T>
using THugePageAllocator = TArrayAllocator<T, THugePageMemory>;
template <typename T>
using TPopulatedHeapAllocator = TArrayAllocator<T, TPopulatedHeapMemory>;

// size bytes on huge pages as AllocateForHugePages gives them, not initialised: for a buffer that a read
// fills at once.
class TLargeBuffer {
public:
    TLargeBuffer() = default;
    explicit TLargeBuffer(size_t size) : FData(static_cast<unsigned char*>(AllocateForHugePages(size))), FSize(size) {}
    ~TLargeBuffer() {
        if (FData != nullptr)
            FreeForHugePages(FData, FSize);
    }
    TLargeBuffer(TLargeBuffer&& other) noexcept : FData(other.FData), FSize(other.FSize) {
        other.FData = nullptr;
        other.FSize = 0;
    }
    TLargeBuffer& operator=(TLargeBuffer&& other) noexcept {
        TLargeBuffer old(std::move(*this));
        std::swap(FData, other.FData);
        std::swap(FSize, other.FSize);
        return *this;
    }
    TLargeBuffer(const TLargeBuffer&) = delete;
    TLargeBuffer& operator=(const TLargeBuffer&) = delete;

    unsigned char* data() const { return FData; }
    size_t size() const { return FSize; }

private:
    unsigned char* FData = nullptr;
    size_t FSize = 0;
};
