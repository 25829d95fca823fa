#include "HugePages.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr size_t HugePage = size_t{2} << 20;

} // namespace

void* AllocateForHugePages(size_t size) {
    if (size < 2 * HugePage) {
        if (void* data = std::malloc(size == 0 ? 1 : size))
            return data;
        throw std::bad_alloc();
    }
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

void FreeForHugePages(void* data) noexcept { std::free(data); }
