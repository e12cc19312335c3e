// The arena, the show's random generator and the float-to-int helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/arena.h"
#include "shell/numeric.h"
#include "shell/random.h"

TEST(Arena, RoundsEverySizeUpToFourBytes) {
    ASSERT_EQ(arena_create(), 1);
    struct Case { int32_t size, taken; } cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {0, 0}};
    for (const Case& c : cases) {
        uint8_t* before = arena.next;
        int32_t remaining = arena.remaining;
        void* block = arena_alloc(c.size);
        EXPECT_EQ(block, before) << c.size;
        EXPECT_EQ(arena.next - before, c.taken) << c.size;
        EXPECT_EQ(remaining - arena.remaining, c.taken) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
    }
    arena_destroy();
}

TEST(Arena, ExhaustionLeavesTheArenaAsItWas) {
    ASSERT_EQ(arena_create(), 1);
    EXPECT_EQ(arena.remaining, 8388608);
    ASSERT_NE(arena_alloc(8388608 - 16), nullptr);
    uint8_t* next = arena.next;
    EXPECT_EQ(arena_alloc(17), nullptr);
    EXPECT_EQ(arena.next, next);
    EXPECT_EQ(arena.remaining, 16);
    EXPECT_NE(arena_alloc(16), nullptr);  // exactly what is left
    EXPECT_EQ(arena.remaining, 0);
    EXPECT_EQ(arena_alloc(1), nullptr);
    EXPECT_EQ(arena_alloc(0), arena.next);
    EXPECT_EQ(arena_destroy(), 1);
    EXPECT_EQ(arena.next, nullptr);
    EXPECT_EQ(arena.remaining, 0);
}

TEST(Arena, HandsOutZeroedMemory) {
    ASSERT_EQ(arena_create(), 1);
    const uint8_t* block = static_cast<const uint8_t*>(arena_alloc(8388608));
    ASSERT_NE(block, nullptr);
    size_t nonzero = 0;
    for (int i = 0; i < 8388608; ++i) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    arena_destroy();
}

TEST(Random, FollowsTheShowSequence) {
    show_srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected) EXPECT_EQ(show_rand(), v);
    show_srand(34872621);
    int first = show_rand();
    show_srand(34872621);
    EXPECT_EQ(show_rand(), first);
    for (int i = 0; i < 100000; ++i) {
        int r = show_rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Numeric, TruncAndNearestMatchTheProcessor) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double v; int32_t trunc, nearest; } cases[] = {
        {2.5, 2, 2},        {3.5, 3, 4},          {-2.5, -2, -2},       {-0.9, 0, -1},
        {0.49999999999999994, 0, 0}, {1e10, INT32_MIN, INT32_MIN}, {-1e10, INT32_MIN, INT32_MIN},
        {nan, INT32_MIN, INT32_MIN}, {2147483647.4, 2147483647, 2147483647},
        {-2147483648.9, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trunc_int(c.v), c.trunc) << c.v;
        EXPECT_EQ(nearest_int(c.v), c.nearest) << c.v;
    }
}

TEST(Arena, AlignedBlocksSkipAnOddWordAndFailWithoutTakingIt) {
    ASSERT_EQ(arena_create(), 1);
    arena_alloc(4);  // the next block would start on an odd word
    uint8_t* next = arena.next;
    void* block = arena_alloc_aligned(16);
    EXPECT_EQ(block, next + 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    EXPECT_EQ(arena_alloc_aligned(8), next + 20);  // already aligned: no gap
    arena_alloc(4);
    int32_t remaining = arena.remaining;
    next = arena.next;
    EXPECT_EQ(arena_alloc_aligned(remaining), nullptr);  // the gap leaves too little room
    EXPECT_EQ(arena.next, next);
    EXPECT_EQ(arena.remaining, remaining);
    EXPECT_NE(arena_alloc_aligned(remaining - 4), nullptr);
    EXPECT_EQ(arena.remaining, 0);
    arena_destroy();
}
