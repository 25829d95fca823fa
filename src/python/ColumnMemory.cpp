#include "ColumnMemory.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// Blocks below this come from the heap as usual, which reuses them by itself.
constexpr size_t KeptFrom = size_t{1} << 20;
// The most that waits for the next call: the columns of two calls over a million rows.
constexpr size_t KeptAtMost = size_t{64} << 20;

class TKeptBlocks {
public:
    // The smallest kept block of size to twice size bytes, or nullptr.
    void* Take(size_t size) {
        const std::lock_guard<std::mutex> lock(FMutex);
        const auto at = FBySize.lower_bound(size);
        if (at == FBySize.end() || at->first / 2 > size)
            return nullptr;
        void* data = at->second;
        FKept -= at->first;
        FBySize.erase(at);
        return data;
    }

    // Keeps the block of size bytes (at least: a block taken for less may be larger) when it fits in
    // the bound, else frees it.
    void Give(void* data, size_t size) noexcept {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (FKept + size <= KeptAtMost) {
                try {
                    FBySize.emplace(size, data);
                    FKept += size;
                    return;
                } catch (...) { // no room to note it: freed below
                }
            }
        }
        std::free(data);
    }

private:
    std::mutex FMutex;
    std::multimap<size_t, void*> FBySize;
    size_t FKept = 0;
};

// Never destroyed: numpy arrays over these blocks may be freed while the interpreter shuts down,
// after the static objects of this library are gone.
TKeptBlocks& Kept() {
    alignas(TKeptBlocks) static unsigned char storage[sizeof(TKeptBlocks)];
    static TKeptBlocks* const kept = ::new (storage) TKeptBlocks();
    return *kept;
}

} // namespace

void* TakeColumnMemory(size_t size) {
    if (size >= KeptFrom) {
        if (void* data = Kept().Take(size))
            return data;
    }
    if (void* data = std::malloc(size == 0 ? 1 : size))
        return data;
    throw std::bad_alloc();
}

void GiveColumnMemory(void* data, size_t size) noexcept {
    if (data == nullptr)
        return;
    if (size >= KeptFrom)
        Kept().Give(data, size);
    else
        std::free(data);
}
