// The flashing card frames of orders 3, 5 and 10.
#include <gtest/gtest.h>

#include <vector>

#include "core/arena.h"
#include "picture_fixture.h"
#include "scenes/module/cards.h"

namespace {

// Cards 9 and 10 hold 60 and 70 with a transparent left border of 10 columns; the closing lines
// 8 and 12 are stencils, transparent (255) where their letters are.
int card_pixel(int base, int, int j) { return j < 10 ? 255 : base; }
int stencil(int i, int j) { return (i + j) % 3 == 0 ? 255 : 50; }

struct Cards {
    PictureFixture pictures;
    Cards() {
        cards_reset();  // as a run starts
        arena_create();
        for (int n = 0; n < 32; ++n) pictures.fill(n, 1, 1, 255);
        pictures.set(8, 277, 31, stencil);
        pictures.set(12, 277, 31, [](int i, int j) { return stencil(i, j + 1); });
        pictures.set(9, 320, 240, [](int i, int j) { return card_pixel(60, i, j); });
        pictures.set(10, 320, 240, [](int i, int j) { return card_pixel(70, i, j); });
        pictures.load();
    }
    ~Cards() { arena_destroy(); }
};

// The frame a card frame should leave: the flash fill, then the card or the two stencilled lines.
std::vector<uint8_t> expected_frame(bool hi, int variant, int fill, int lines) {
    int w = hi ? 640 : 320, h = hi ? 480 : 240;
    std::vector<uint8_t> f(size_t(w) * h, static_cast<uint8_t>(fill));
    if (variant < 2) {
        int x = hi ? 160 : 0, y = hi ? 120 : 0, base = variant == 0 ? 60 : 70;
        for (int i = 0; i < 240; ++i)
            for (int j = 10; j < 320; ++j) f[(y + i) * w + x + j] = static_cast<uint8_t>(base);
    } else {
        int x = hi ? 182 : 22, y8 = hi ? 225 : 105, y12 = hi ? 256 : 136;
        for (int i = 0; i < 31; ++i)
            for (int j = 0; j < 277; ++j) {
                if (stencil(i, j) == 255) f[(y8 + i) * w + x + j] = static_cast<uint8_t>(lines);
                if (stencil(i, j + 1) == 255) f[(y12 + i) * w + x + j] = static_cast<uint8_t>(lines);
            }
    }
    return f;
}

void card_frame(bool hi, int order, int row, int variant, std::vector<uint8_t>& frame) {
    frame.assign(hi ? 640 * 480 : 320 * 240, 3);
    if (hi)
        card_frame_hi(16, order, row, variant, frame.data());
    else
        card_frame_lo(16, order, row, variant, frame.data());
}

}  // namespace

TEST(CardFrame, FlashesRedOnEveryNewRowAndSinksToBlack) {
    for (bool hi : {true, false}) {
        Cards c;
        std::vector<uint8_t> f;
        // The first call meets no previous variant: its first row restarts the flash at once.
        card_frame(hi, 3, 0, 0, f);
        EXPECT_EQ(f, expected_frame(hi, 0, 31, 0)) << hi;
        for (int k = 1; k <= 17; ++k) {
            card_frame(hi, 3, 0, 0, f);
            EXPECT_EQ(f[0], k <= 15 ? 31 - k : 16) << hi << " " << k;  // one step a frame, down to black
        }
        EXPECT_EQ(f, expected_frame(hi, 0, 16, 0)) << hi;
        card_frame(hi, 3, 1, 0, f);
        EXPECT_EQ(f[0], 31) << hi;
        card_frame(hi, 3, 1, 0, f);
        EXPECT_EQ(f[0], 30) << hi;
        card_frame(hi, 3, 2, 0, f);
        EXPECT_EQ(f[0], 31) << hi;
        // The next card order starts its own flash even on a row number seen last.
        for (int k = 0; k < 16; ++k) card_frame(hi, 3, 2, 0, f);
        card_frame(hi, 5, 2, 1, f);
        EXPECT_EQ(f, expected_frame(hi, 1, 31, 0)) << hi;
    }
}

TEST(CardFrame, EachFormKeepsItsOwnFlash) {
    Cards c;
    std::vector<uint8_t> f;
    for (int k = 0; k < 5; ++k) card_frame(true, 3, 0, 0, f);
    EXPECT_EQ(f[0], 27);
    card_frame(false, 3, 0, 0, f);
    EXPECT_EQ(f[0], 31);
    card_frame(true, 3, 0, 0, f);
    EXPECT_EQ(f[0], 26);
}

TEST(CardFrame, TheClosingLinesSinkWithTheBackgroundFromRowSixtyOfOrderTen) {
    for (bool hi : {true, false}) {
        Cards c;
        std::vector<uint8_t> f;
        card_frame(hi, 10, 58, 2, f);
        EXPECT_EQ(f, expected_frame(hi, 2, 31, 15)) << hi;
        card_frame(hi, 10, 59, 2, f);
        EXPECT_EQ(f, expected_frame(hi, 2, 31, 15)) << hi;
        card_frame(hi, 10, 59, 2, f);
        EXPECT_EQ(f, expected_frame(hi, 2, 30, 15)) << hi;
        // Row 60 no longer restarts: the lines take the counter's value and sink with it.
        for (int counter = 13; counter >= -3; --counter) {
            int row = counter > 5 ? 60 : counter > 0 ? 61 : 63;
            card_frame(hi, 10, row, 2, f);
            int v = counter < 0 ? 0 : counter;
            ASSERT_EQ(f, expected_frame(hi, 2, v + 16, v)) << hi << " " << counter;
        }
    }
}

TEST(CardFrame, RowsFromSixtyOfEarlierCardOrdersStillFlash) {
    Cards c;
    std::vector<uint8_t> f;
    card_frame(true, 5, 60, 1, f);
    for (int k = 0; k < 3; ++k) card_frame(true, 5, 60, 1, f);
    card_frame(true, 5, 61, 1, f);
    EXPECT_EQ(f, expected_frame(true, 1, 31, 0));
    // Order 10 of a first visit at row 60 or later never flashes: the first frame is already one down.
    card_frame(true, 10, 62, 2, f);
    EXPECT_EQ(f, expected_frame(true, 2, 30, 14));
}
