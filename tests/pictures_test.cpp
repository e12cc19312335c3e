// The picture store and its blitters, on small pictures made here and on the shipped ones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/testing.h"
#include "gfx2d/pictures.h"

namespace {

using Pixel = std::function<int(int row, int col)>;

// A picture in the catalogue's format: u32 width, u32 height, then the indices.
std::vector<uint8_t> embedded(int width, int height, const Pixel& pixel) {
    std::vector<uint8_t> out;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) out.push_back(static_cast<uint8_t>(pixel(i, j)));
    return out;
}

struct Store {
    std::vector<std::vector<uint8_t>> data;
    std::vector<const uint8_t*> table;
    Store() { arena_create(); }
    ~Store() { arena_destroy(); }
    int add(int width, int height, const Pixel& pixel) {
        data.push_back(embedded(width, height, pixel));
        return static_cast<int>(data.size()) - 1;
    }
    int load() {
        table.clear();
        for (const auto& d : data) table.push_back(d.data());
        return load_pictures_from(table.data(), static_cast<int>(table.size()));
    }
};

// 5 x 3 with key pixels scattered.
const int small_rows[3][5] = {
    {10, 255, 12, 13, 255},
    {255, 21, 22, 255, 24},
    {30, 31, 255, 33, 34},
};
int small(int i, int j) { return small_rows[i][j]; }

struct Frame {
    int width, height;
    std::vector<uint8_t> bytes;
    Frame(int w, int h, uint8_t fill = 7) : width(w), height(h), bytes(size_t(w) * h, fill) {}
    uint8_t at(int row, int col) const { return bytes[size_t(row) * width + col]; }
    uint8_t* data() { return bytes.data(); }
    int changed(uint8_t fill = 7) const {
        int n = 0;
        for (uint8_t b : bytes) n += b != fill;
        return n;
    }
};

}  // namespace

TEST(Pictures, LoadCopiesEveryPictureIntoTheArena) {
    Store s;
    s.add(5, 3, small);
    s.add(1, 1, [](int, int) { return 99; });
    EXPECT_EQ(picture_at(0), nullptr);
    int32_t before = arena.remaining;
    ASSERT_EQ(s.load(), 1);
    // Table of 2 pointers, 2 records, 15 and 1 pixel bytes, each rounded to 4.
    EXPECT_EQ(before - arena.remaining, 2 * 8 + 2 * 16 + 16 + 4);
    const Picture* p = picture_at(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 5);
    EXPECT_EQ(p->height, 3);
    EXPECT_NE(p->pixels, s.data[0].data() + 8);  // a copy, not the embedded bytes
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(p->pixels[i * 5 + j], small(i, j));
    EXPECT_EQ(picture_at(1)->width, 1);
    EXPECT_EQ(picture_at(1)->pixels[0], 99);
}

// A later arena may lie where the old one did: the pictures still go with the one they were
// loaded into.
TEST(Pictures, GoWithTheArenaTheyWereLoadedInto) {
    {
        Store s;
        s.add(1, 1, [](int, int) { return 99; });
        ASSERT_EQ(s.load(), 1);
        ASSERT_NE(picture_at(0), nullptr);
    }
    EXPECT_EQ(picture_at(0), nullptr);
    Store again;
    EXPECT_EQ(picture_at(0), nullptr);
}

TEST(Pictures, LoadFailsCleanlyWhereverTheArenaRunsOut) {
    // Needs 16 (table) + 2 x 16 (records) + 16 + 4 (pixels) = 68 bytes; every shortfall fails.
    for (int32_t room : {4, 8, 16, 28, 32, 48, 64, 67, 68}) {
        arena_limit_for_tests(room);
        Store s;
        arena_limit_for_tests(0);
        s.add(5, 3, small);
        s.add(1, 1, [](int, int) { return 99; });
        EXPECT_EQ(s.load(), room == 68 ? 1 : 0) << room;
        EXPECT_EQ(picture_at(0) != nullptr, room == 68) << room;
    }
}

// A header whose width x height is negative or overflows is refused before anything is copied;
// the pictures before it stay where they are, and nothing more of the arena is taken.
TEST(Pictures, LoadRefusesAHeaderWhoseSizeIsNegativeOrOverflows) {
    struct Case { uint32_t width, height; } cases[] = {
        {0xFFFFFFFFu, 1}, {1, 0xFFFFFFC0u}, {0x80000000u, 0x80000000u}, {65536, 65536}, {46341, 46341},
    };
    for (const Case& c : cases) {
        Store s;
        s.add(5, 3, small);
        std::vector<uint8_t> header;
        for (uint32_t v : {c.width, c.height})
            for (int b = 0; b < 4; ++b) header.push_back(static_cast<uint8_t>(v >> (8 * b)));
        s.data.push_back(header);  // no pixels follow: nothing may be read past the header
        int32_t before = arena.remaining;
        EXPECT_EQ(s.load(), 0) << c.width << " x " << c.height;
        // Table, two records and the first picture's pixels; nothing for the refused one.
        EXPECT_EQ(before - arena.remaining, 2 * 8 + 2 * 16 + 16) << c.width << " x " << c.height;
    }
}

TEST(Pictures, TableAndRecordsAreAlignedForTheirPointers) {
    Store s;
    s.add(5, 3, small);  // 15 pixel bytes: the block after it starts on an odd word
    s.add(1, 1, [](int, int) { return 99; });
    arena_alloc(4);
    int32_t before = arena.remaining;
    ASSERT_EQ(s.load(), 1);
    EXPECT_EQ(before - arena.remaining, 4 + 68);  // one 4-byte step to an 8-byte boundary
    for (int i = 0; i < 2; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(picture_at(i)) % alignof(Picture), 0u) << i;
}

TEST(Pictures, KeyedCopiesAllButTheKeyIntoEitherFrameWidth) {
    for (int width : {640, 320}) {
        Store s;
        s.add(5, 3, small);
        ASSERT_EQ(s.load(), 1);
        Frame f(width, 240);
        blit_keyed(0, 2, 1, f.data(), width);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 5; ++j)
                EXPECT_EQ(f.at(1 + i, 2 + j), small(i, j) == 255 ? 7 : small(i, j)) << width;
        EXPECT_EQ(f.changed(), 10) << width;
    }
}

TEST(Pictures, FillKeyedPaintsOnlyTheTransparentArea) {
    for (int width : {640, 320}) {
        Store s;
        s.add(5, 3, small);
        ASSERT_EQ(s.load(), 1);
        Frame f(width, 240);
        fill_keyed(0, 3, 2, 15, f.data(), width);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 5; ++j) EXPECT_EQ(f.at(2 + i, 3 + j), small(i, j) == 255 ? 15 : 7) << width;
        EXPECT_EQ(f.changed(), 5) << width;
    }
}

TEST(Pictures, HalfSizeReadsEvenRowsAndColumns) {
    Store s;
    s.add(5, 3, small);
    s.add(73, 99, [](int, int) { return 40; });
    ASSERT_EQ(s.load(), 1);
    Frame f(320, 240);
    blit_keyed_half(0, 10, 20, f.data());
    // Rows 0 and 2, columns 0, 2 and 4: 10 12 key / 30 key 34.
    EXPECT_EQ(f.at(20, 10), 10);
    EXPECT_EQ(f.at(20, 11), 12);
    EXPECT_EQ(f.at(20, 12), 7);
    EXPECT_EQ(f.at(21, 10), 30);
    EXPECT_EQ(f.at(21, 11), 7);
    EXPECT_EQ(f.at(21, 12), 34);
    EXPECT_EQ(f.changed(), 4);

    // Odd sizes round up: 73 x 99 covers 37 x 50.
    Frame g(320, 240);
    blit_keyed_half(1, 0, 0, g.data());
    EXPECT_EQ(g.changed(), 37 * 50);
    EXPECT_EQ(g.at(49, 36), 40);
}

TEST(Pictures, OpaqueClipsOnlyTheTopEdge) {
    Store s;
    s.add(4, 14, [](int i, int j) { return j == 1 ? 255 : 100 + i; });  // the key is copied too
    s.add(4, 30, [](int i, int) { return 100 + i; });
    ASSERT_EQ(s.load(), 1);

    Frame f(640, 480);
    blit_opaque(0, 5, -10, f.data());
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(f.at(r, 5), 110 + r);
        EXPECT_EQ(f.at(r, 6), 255);
    }
    EXPECT_EQ(f.changed(), 16);

    Frame g(640, 480);
    blit_opaque(0, 5, 3, g.data());
    EXPECT_EQ(g.at(3, 5), 100);
    EXPECT_EQ(g.at(16, 8), 113);
    EXPECT_EQ(g.changed(), 4 * 14);
    for (int y : {-14, -20}) {
        Frame h(640, 480);
        blit_opaque(0, 5, y, h.data());
        EXPECT_EQ(h.changed(), 0) << y;
    }

    Frame half(320, 240);
    blit_opaque_half(1, 2, -10, half.data());
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(half.at(r, 2), 120 + 2 * r) << r;
        EXPECT_EQ(half.at(r, 3), 120 + 2 * r) << r;
    }
    EXPECT_EQ(half.changed(), 10);
    for (int y : {-15, -40}) {
        Frame h(320, 240);
        blit_opaque_half(1, 2, y, h.data());
        EXPECT_EQ(h.changed(), 0) << y;
    }
}

TEST(Pictures, DimmedScalesEveryIndexKeyIncluded) {
    struct Case { int index, brightness, written; } cases[] = {
        {200, 127, 100}, {255, 255, 255}, {255, 0, 0}, {17, 255, 17}, {1, 127, 0}, {255, 127, 127},
    };
    for (const Case& c : cases) {
        Store s;
        s.add(3, 3, [&](int, int) { return c.index; });
        ASSERT_EQ(s.load(), 1);
        Frame f(640, 480);
        blit_dimmed(0, 100, 50, f.data(), c.brightness);
        EXPECT_EQ(f.at(52, 102), c.written) << c.index << " " << c.brightness;
        Frame h(320, 240);
        blit_dimmed_half(0, 10, 5, h.data(), c.brightness);
        EXPECT_EQ(h.at(6, 11), c.written) << c.index << " " << c.brightness;
        EXPECT_EQ(h.at(7, 11), 7);  // 3 x 3 covers 2 x 2
    }
}

TEST(Pictures, FadedSinksEachIndexDownItsOwnRamp) {
    // Frame bytes start at 7; "7" below means the frame pixel was left alone.
    struct Case { int index, amount, written; } cases[] = {
        {34, 3, 32},  {37, 3, 34},  {200, 3, 176}, {140, 3, 7},  {255, 3, 7},  {16, 0, 16},
        {128, 0, 128}, {47, 20, 32}, {15, 20, 0},  {200, 20, 7}, {254, 16, 7},
        {255, 20, 7}, {127, 15, 112}, {127, 14, 113}, {136, 1, 128}, {135, 1, 7},
    };
    for (const Case& c : cases) {
        Store s;
        s.add(3, 3, [&](int, int) { return c.index; });
        ASSERT_EQ(s.load(), 1);
        Frame f(640, 480);
        blit_faded(0, 600, 400, f.data(), c.amount);
        EXPECT_EQ(f.at(401, 601), c.written) << c.index << " " << c.amount;
        Frame h(320, 240);
        blit_faded_half(0, 300, 200, h.data(), c.amount);
        EXPECT_EQ(h.at(201, 301), c.written) << c.index << " " << c.amount;
    }
    // Amount 20 is amount 16, for every index.
    Store s;
    s.add(16, 16, [](int i, int j) { return 16 * i + j; });
    ASSERT_EQ(s.load(), 1);
    Frame a(640, 480), b(640, 480);
    blit_faded(0, 0, 0, a.data(), 20);
    blit_faded(0, 0, 0, b.data(), 16);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(Pictures, ClippedSpritesStayInsideTheFrame) {
    // A 36 x 62 sprite whose pixel tells its place; its column 3 is transparent.
    auto sprite = [](int i, int j) { return j == 3 ? 255 : (i * 36 + j) % 250; };
    struct Case { int x, y, first_col, cols, first_row, rows; } cases[] = {
        {-20, 10, 20, 16, 0, 62},  {630, 470, 0, 10, 0, 10}, {-36, 0, 0, 0, 0, 0},  {640, 0, 0, 0, 0, 0},
        {0, 480, 0, 0, 0, 0},      {0, -62, 0, 0, 0, 0},     {5, -60, 0, 36, 60, 2}, {604, 418, 0, 36, 0, 62},
        {-35, -61, 35, 1, 61, 1},  {639, 479, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Store s;
        s.add(36, 62, sprite);
        ASSERT_EQ(s.load(), 1);
        Frame f(640, 480);
        blit_keyed_clipped(0, c.x, c.y, f.data());
        int expected = 0;
        for (int i = c.first_row; i < c.first_row + c.rows; ++i)
            for (int j = c.first_col; j < c.first_col + c.cols; ++j) {
                int v = sprite(i, j);
                EXPECT_EQ(f.at(c.y + i, c.x + j), v == 255 ? 7 : v) << c.x << "," << c.y;
                expected += v != 255 && v != 7;
            }
        EXPECT_EQ(f.changed(), expected) << c.x << "," << c.y;
    }
}

TEST(Pictures, ClippedHalfDropsTheOddRowAndColumn) {
    Store s;
    s.add(73, 99, [](int i, int j) { return (i % 2) * 100 + (j % 2) * 10 + 1; });
    ASSERT_EQ(s.load(), 1);
    Frame f(320, 240);
    blit_keyed_clipped_half(0, 0, 0, f.data());
    EXPECT_EQ(f.changed(), 36 * 49);
    for (int r = 0; r < 49; ++r)
        for (int c = 0; c < 36; ++c) ASSERT_EQ(f.at(r, c), 1);  // only even source rows and columns

    // Against the 320 x 240 edges: 36 x 49 at (300, 230) leaves 20 x 10; at (-30, -40), 6 x 9.
    struct Case { int x, y, cols, rows; } cases[] = {{300, 230, 20, 10}, {-30, -40, 6, 9}, {320, 0, 0, 0}, {0, -49, 0, 0}};
    for (const Case& c : cases) {
        Frame g(320, 240);
        blit_keyed_clipped_half(0, c.x, c.y, g.data());
        EXPECT_EQ(g.changed(), c.cols * c.rows) << c.x << "," << c.y;
    }
}

TEST(Pictures, EveryShippedPictureHasItsListedSize) {
    const int sizes[32][2] = {
        {640, 166}, {640, 166}, {73, 99},  {73, 99},  {73, 99},  {73, 99},  {73, 99},  {339, 203},
        {277, 31},  {320, 240}, {320, 240}, {277, 31}, {277, 31}, {640, 480}, {104, 166}, {234, 198},
        {30, 62},   {36, 62},  {36, 62},  {30, 62},  {36, 62},  {36, 62},  {32, 30},  {20, 36},
        {18, 18},   {20, 20},  {18, 22},  {32, 30},  {20, 36},  {18, 18},  {20, 20},  {18, 22},
    };
    ASSERT_EQ(asset_picture_count(), 32);
    ASSERT_EQ(arena_create(), 1);
    ASSERT_EQ(load_pictures(), 1);
    for (int i = 0; i < 32; ++i) {
        const Picture* p = picture_at(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width, sizes[i][0]) << i;
        EXPECT_EQ(p->height, sizes[i][1]) << i;
        EXPECT_EQ(std::memcmp(p->pixels, asset_pictures()[i] + 8, size_t(p->width) * p->height), 0) << i;
    }
    arena_destroy();
}

TEST(Pictures, LoadingTheShippedPicturesFailsCleanlyInATooSmallArena) {
    // The table, then each record (pointer-aligned) and its pixels in 4-byte steps.
    auto aligned = [](int32_t n) { return (n + 7) & ~7; };
    int32_t needed = 32 * static_cast<int32_t>(sizeof(Picture*));
    for (int i = 0; i < 32; ++i) {
        const uint8_t* p = asset_pictures()[i];
        needed = aligned(needed) + static_cast<int32_t>(sizeof(Picture));
        needed += (int32_t(p[0] | p[1] << 8) * int32_t(p[4] | p[5] << 8) + 3) & ~3;
    }
    for (int32_t room : {4, 255, 256, needed / 2, needed - 1, needed}) {
        arena_limit_for_tests(room);
        ASSERT_EQ(arena_create(), 1);
        arena_limit_for_tests(0);
        EXPECT_EQ(load_pictures(), room == needed ? 1 : 0) << room;
        EXPECT_EQ(picture_at(13) != nullptr, room == needed) << room;
        if (room == needed) {
            EXPECT_EQ(arena.remaining, 0);
        }
        arena_destroy();
    }
}

TEST(Pictures, TheBackdropCoversTheFrameExceptItsTransparentPixels) {
    ASSERT_EQ(arena_create(), 1);
    ASSERT_EQ(load_pictures(), 1);
    const Picture& p = *picture_at(13);
    Frame hi(640, 480), lo(320, 240);
    blit_keyed(13, 0, 0, hi.data(), 640);
    blit_keyed_half(13, 0, 0, lo.data());
    int keyed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t c = p.pixels[y * 640 + x];
            keyed += c == 255;
            ASSERT_EQ(hi.at(y, x), c == 255 ? 7 : c);
            if (y % 2 == 0 && x % 2 == 0) {
                ASSERT_EQ(lo.at(y / 2, x / 2), c == 255 ? 7 : c);
            }
        }
    // Nothing clears the frame in scenes 4 and 5: a keyed pixel would keep what the white fade
    // and the dancer's earlier frames left there.
    EXPECT_EQ(keyed, 0);
    arena_destroy();
}
