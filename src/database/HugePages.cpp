#include "HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr size_t HugePage = size_t{2} << 20;
// From this size on, a heap array's pages are mapped in one call as it is made.
constexpr size_t PopulateFrom = size_t{1} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older systems refuse it, and the pages fault in as written
#endif

// Maps the whole pages of data for writing at once: the arrays here are filled as soon as they are made,
// and one call costs far less than a fault a page, most of all on a virtual machine.
void Populate(void* data, size_t size) {
    constexpr uintptr_t Page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(Page - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace

void* AllocateOnHeap(size_t size) {
    void* data = std::malloc(size == 0 ? 1 : size);
    if (data == nullptr)
        throw std::bad_alloc();
    if (size >= PopulateFrom)
        Populate(data, size);
    return data;
}

void* AllocateForHugePages(size_t size) {
    if (size < HugePage)
        return AllocateOnHeap(size);
    // Aligned and rounded up to whole huge pages, so the advice covers every byte of the array.
    const size_t rounded = (size + HugePage - 1) & ~(HugePage - 1);
    if (rounded < size)
        throw std::bad_alloc();
    void* data = std::aligned_alloc(HugePage, rounded);
    if (data == nullptr)
        throw std::bad_alloc();
    ::madvise(data, rounded, MADV_HUGEPAGE);
    return data;
}

void FreeLargeArray(void* data) noexcept { std::free(data); }
