// The storage of the large lists: 2 MiB pages and then small ones for arrays of megabytes, the heap below.

#include "base/HugePages.h"
#include "model/IPv4Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

TEST(HugePages, LargeArraysStartOnAHugePageAndHoldTheirValues) {
    TBlockList blocks;
    blocks.reserve(300000); // 9.6 MB
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.data()) % (2u << 20), 0u);
    for (uint32_t i = 0; i < 300000; ++i)
        blocks.push_back({i * 256, 256, i, 0x4445, 3});
    blocks.push_back({1, 1, 1, 1, 1}); // grows past the reserved room: moves to a new array
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.data()) % (2u << 20), 0u);
    for (uint32_t i = 0; i < 300000; i += 997)
        ASSERT_EQ(blocks[i].StartIP, i * 256);
    blocks.shrink_to_fit();
    EXPECT_EQ(blocks[299999].Date, 299999u);
    const TBlockList copy = blocks;
    EXPECT_EQ(copy.back().Code, 1u);
}

TEST(HugePages, ArraysBetweenWholeHugePagesHoldEveryByte) {
    // Sizes just past and below whole huge pages and small pages: the last bytes sit on small pages.
    for (const size_t size : {size_t{256} << 10, (size_t{2} << 20) - 1, (size_t{2} << 20) + 1,
                              (size_t{4} << 20) + 4095, (size_t{6} << 20) + 4097}) {
        auto* array = static_cast<unsigned char*>(AllocateForHugePages(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % (2u << 20), 0u) << size;
        EXPECT_EQ(array[size - 1], 0) << size; // fresh memory reads as zeros
        std::memset(array, 0xA5, size);
        EXPECT_EQ(array[size - 1], 0xA5) << size;
        FreeForHugePages(array, size);
    }
}

TEST(HugePages, SmallAndImpossibleRequests) {
    void* small = AllocateForHugePages(100);
    ASSERT_NE(small, nullptr);
    static_cast<char*>(small)[99] = 'x';
    FreeForHugePages(small, 100);
    // Rounding up to whole pages must not wrap around to a small size.
    EXPECT_THROW(AllocateForHugePages(std::numeric_limits<size_t>::max() - 100), std::bad_alloc);
    THugePageAllocator<TIPv4Block> allocator;
    EXPECT_THROW(allocator.allocate(std::numeric_limits<size_t>::max() / 4), std::bad_array_new_length);
}

TEST(HugePages, HeapArraysOfMegabytesHoldTheirValuesThroughGrowthAndCopies) {
    std::vector<uint64_t, TPopulatedHeapAllocator<uint64_t>> values;
    values.reserve(300000); // 2.4 MB, its pages mapped as it is made
    for (uint64_t i = 0; i < 300000; ++i)
        values.push_back(i * 0x9E3779B97F4A7C15u);
    values.push_back(7); // past the reserved room: moves to a new array
    for (uint64_t i = 0; i < 300000; i += 991)
        ASSERT_EQ(values[i], i * 0x9E3779B97F4A7C15u);
    values.shrink_to_fit();
    const std::vector<uint64_t, TPopulatedHeapAllocator<uint64_t>> copy = values;
    EXPECT_EQ(copy.size(), 300001u);
    EXPECT_EQ(copy[299999], 299999 * 0x9E3779B97F4A7C15u);
    EXPECT_EQ(copy.back(), 7u);
}

TEST(HeapBytesInUse, FollowsHeapBlocksAndHugePageArrays) {
    constexpr size_t size = 16 << 20;
    const uint64_t before = HeapBytesInUse();
    std::unique_ptr<char[]> block(new char[size]);
    std::memset(block.get(), 1, size);
    EXPECT_GE(HeapBytesInUse(), before + size);
    block.reset();
    EXPECT_LT(HeapBytesInUse(), before + size / 2);

    // Arrays on huge pages live outside the heap's blocks and count by their pages: whole huge pages,
    // then small ones for the rest, never a huge page more than the array needs.
    void* array = AllocateForHugePages(size + 1);
    const uint64_t during = HeapBytesInUse();
    EXPECT_GE(during, before + size + 4096);
    EXPECT_LT(during, before + size + (1 << 20));
    std::memset(array, 2, size + 1);
    FreeForHugePages(array, size + 1);
    EXPECT_LT(HeapBytesInUse(), during - size);
}
