#include "HugePages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/mman.h>

namespace {

constexpr size_t HugePage = size_t{2} << 20;
// From this size on, an array goes on huge pages, whole ones.
constexpr size_t HugePagesFrom = size_t{256} << 10;
// From this size on, a heap array's pages are mapped in one call as it is made.
constexpr size_t PopulateFrom = size_t{1} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older systems refuse it, and the pages fault in as written
#endif

// The bytes of the huge-page mappings that are live, for HeapBytesInUse.
std::atomic<uint64_t> MappedBytes{0};

// Maps the whole pages of data for writing at once: the arrays here are filled as soon as they are made,
// and one call costs far less than a fault a page, most of all on a virtual machine.
void Populate(void* data, size_t size) {
    constexpr uintptr_t Page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(Page - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

constexpr size_t SmallPage = 4096;

// size rounded up to whole small pages; 0 when that does not fit.
size_t WholeSmallPages(size_t size) {
    const size_t rounded = (size + SmallPage - 1) & ~(SmallPage - 1);
    return rounded < size ? 0 : rounded;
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

void FreeOnHeap(void* data) noexcept { std::free(data); }

void* AllocateForHugePages(size_t size) {
    if (size < HugePagesFrom)
        return AllocateOnHeap(size);
    // A mapping of its own that starts on a huge page, so that each whole 2 MiB of the array can be one
    // huge page: mapped a huge page longer than needed, then trimmed at both ends. (The heap's aligned
    // blocks would keep the spare huge page.) The rest after the last whole huge page stays on small
    // pages, mapped at once: a huge page there would take up to 2 MiB more memory, all of it zeroed.
    const size_t length = WholeSmallPages(size);
    if (length == 0 || length > SIZE_MAX - HugePage)
        throw std::bad_alloc();
    void* mapped = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const uintptr_t end = aligned + length, mappedEnd = start + length + HugePage; mappedEnd > end)
        ::munmap(reinterpret_cast<void*>(end), mappedEnd - end);
    const size_t huge = length & ~(HugePage - 1);
    if (huge > 0)
        ::madvise(reinterpret_cast<void*>(aligned), huge, MADV_HUGEPAGE);
    if (length > huge)
        Populate(reinterpret_cast<void*>(aligned + huge), length - huge);
    MappedBytes += length;
    return reinterpret_cast<void*>(aligned);
}

void FreeForHugePages(void* data, size_t size) noexcept {
    if (size < HugePagesFrom) {
        FreeOnHeap(data);
        return;
    }
    const size_t length = WholeSmallPages(size);
    ::munmap(data, length);
    MappedBytes -= length;
}

uint64_t HeapBytesInUse() {
    // Ordinary chunks plus the allocator's separately mapped large blocks, plus the mappings above.
    const struct mallinfo2 info = mallinfo2();
    return uint64_t{info.uordblks} + info.hblkhd + MappedBytes.load();
}
