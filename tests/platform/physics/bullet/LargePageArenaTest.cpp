// The engine's allocator: blocks of every size class and kind must be
// aligned, disjoint and keep what is written to them; freed blocks must be
// reused; blocks it did not make must go back to malloc.
#include "platform/physics/bullet/LargePageArena.h"

#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

using dr::physics::LargePageArena;

namespace {

struct Block {
    unsigned char* data;
    size_t size;
};

void Fill(const Block& b, unsigned char seed) {
    for (size_t i = 0; i < b.size; ++i) b.data[i] = static_cast<unsigned char>(seed + i * 7);
}

bool Holds(const Block& b, unsigned char seed) {
    for (size_t i = 0; i < b.size; ++i)
        if (b.data[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    return true;
}

} // namespace

TEST(LargePageArena, BlocksOfEveryKindAreAlignedDisjointAndKeepTheirBytes) {
    // Small classes and their edges, the malloc band, large mappings.
    const std::vector<size_t> sizes = {0,
                                       1,
                                       16,
                                       48,
                                       49,
                                       744,
                                       LargePageArena::kSmallLimit,
                                       LargePageArena::kSmallLimit + 1,
                                       70000,
                                       LargePageArena::kLargeFrom - 1,
                                       LargePageArena::kLargeFrom,
                                       LargePageArena::kChunkBytes,
                                       3 * LargePageArena::kChunkBytes + 5};
    std::vector<Block> blocks;
    for (int round = 0; round < 8; ++round)
        for (size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(LargePageArena::Allocate(size));
            ASSERT_NE(p, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
            blocks.push_back({p, size});
        }
    for (size_t i = 0; i < blocks.size(); ++i) Fill(blocks[i], static_cast<unsigned char>(i));
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_TRUE(Holds(blocks[i], static_cast<unsigned char>(i))) << "block " << i << " of " << blocks[i].size;
    for (const Block& b : blocks) LargePageArena::Release(b.data);
}

TEST(LargePageArena, FreedSmallBlocksAreReused) {
    // A world that creates and destroys volleys all game long must not grow.
    for (size_t size : {size_t(24), size_t(744)}) {
        std::vector<void*> first(5000);
        for (void*& p : first) p = LargePageArena::Allocate(size);
        const std::set<void*> addresses(first.begin(), first.end());
        ASSERT_EQ(addresses.size(), first.size());
        for (void* p : first) LargePageArena::Release(p);
        for (int i = 0; i < 5000; ++i) {
            void* p = LargePageArena::Allocate(size);
            EXPECT_EQ(addresses.count(p), 1u) << "size " << size << ": block " << i << " is new";
            first[static_cast<size_t>(i)] = p;
        }
        for (void* p : first) LargePageArena::Release(p);
    }
}

TEST(LargePageArena, FreedLargeBlocksAreKeptForTheNextOfASize) {
#if defined(__linux__)
    // An array that grows again after a shrink takes a mapping whose pages are in.
    const size_t mb = size_t(1) << 20;
    Block a{static_cast<unsigned char*>(LargePageArena::Allocate(3 * mb)), 3 * mb};
    ASSERT_NE(a.data, nullptr);
    Fill(a, 1);
    LargePageArena::Release(a.data);
    Block again{static_cast<unsigned char*>(LargePageArena::Allocate(3 * mb)), 3 * mb};
    EXPECT_EQ(again.data, a.data) << "a kept mapping of the size was not reused";
    // Too small for the next block, and the two live ones never overlap.
    Block bigger{static_cast<unsigned char*>(LargePageArena::Allocate(9 * mb)), 9 * mb};
    ASSERT_NE(bigger.data, nullptr);
    EXPECT_TRUE(bigger.data + bigger.size <= again.data || again.data + again.size <= bigger.data);
    Fill(again, 2);
    Fill(bigger, 3);
    EXPECT_TRUE(Holds(again, 2));
    EXPECT_TRUE(Holds(bigger, 3));
    LargePageArena::Release(again.data);
    LargePageArena::Release(bigger.data);
    // A small block never takes a kept mapping.
    void* small = LargePageArena::Allocate(64);
    EXPECT_TRUE(small != again.data && small != bigger.data);
    LargePageArena::Release(small);
#else
    GTEST_SKIP() << "no large mappings here";
#endif
}

TEST(LargePageArena, BlocksFromMallocGoBackToFree) {
    // The engine may have allocated before the arena was installed.
    for (size_t size : {size_t(8), size_t(100), size_t(5000), size_t(1) << 22}) {
        void* p = std::malloc(size);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xab, size);
        LargePageArena::Release(p);
    }
    LargePageArena::Release(nullptr);
}

TEST(LargePageArena, EngineAllocationsWithAnyAlignmentWorkOnceInstalled) {
    LargePageArena::Install();
    std::map<void*, int> blocks;
    for (int alignment : {16, 64, 128})
        for (int size : {1, 200, 5000, 400000}) {
            void* p = btAlignedAlloc(static_cast<size_t>(size), alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment), 0u);
            std::memset(p, alignment, static_cast<size_t>(size));
            blocks[p] = size;
        }
    for (auto [p, size] : blocks) btAlignedFree(p);
}
