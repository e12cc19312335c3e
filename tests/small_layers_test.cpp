// Clear, backdrop, white fade and palette flash.
#include <gtest/gtest.h>

#include <vector>

#include "backends/offline/offscreen.h"
#include "core/arena.h"
#include "core/palettes.h"
#include "core/random.h"
#include "picture_fixture.h"
#include "scenes/stream/small_layers.h"
#include "shell/display.h"
#include "shell/window.h"

TEST(ClearLayer, ClearsExactlyItsFormsFrame) {
    std::vector<uint8_t> frame(640 * 480 + 1, 7);
    clear_layer_lo(0, 0, 16, 0.0f, frame.data());
    EXPECT_EQ(frame[76799], 0);
    EXPECT_EQ(frame[76800], 7);
    clear_layer_hi(0, 0, 16, 0.0f, frame.data());
    EXPECT_EQ(frame[307199], 0);
    EXPECT_EQ(frame[307200], 7);
}

TEST(WhiteFadeLayer, FadesInFromWhiteAndRestartsAtEachScene) {
    small_layers_reset();  // as at a run's start
    std::vector<uint8_t> frame(320 * 240, 0);
    frame[1] = 255;
    frame[2] = 128;
    white_fade_layer_lo(38700, 38700, 30, 0.0f, frame.data());  // v = 10, m = 11
    EXPECT_EQ(frame[0], 244);
    EXPECT_EQ(frame[1], 255);
    EXPECT_EQ(frame[2], ((128 - 255) * 11 + 65280) >> 8);
    // 765 ms in all: the accumulator passes 255 and that frame is still faded with m = 256.
    std::fill(frame.begin(), frame.end(), 0);
    white_fade_layer_lo(39400, 38700, 700, 0.0f, frame.data());
    EXPECT_EQ(frame[0], ((0 - 255) * 244 + 65280) >> 8);  // v = 243
    std::fill(frame.begin(), frame.end(), 0);
    white_fade_layer_lo(39500, 38700, 100, 0.0f, frame.data());
    EXPECT_EQ(frame[0], 0);  // m = 256 leaves the frame
    frame[0] = 3;
    white_fade_layer_lo(39600, 38700, 5000, 0.0f, frame.data());
    EXPECT_EQ(frame[0], 3);  // done: silent for the rest of the scene
    white_fade_layer_lo(68913, 68913, 0, 0.0f, frame.data());
    EXPECT_EQ(frame[0], 254);  // the next scene starts white again (m = 1)
    // The other form keeps its own state.
    std::vector<uint8_t> hi(640 * 480, 0);
    white_fade_layer_hi(68913, 68913, 30, 0.0f, hi.data());
    EXPECT_EQ(hi[0], 244);
}

namespace {
struct DisplayScope {
    DisplayScope() {
        offscreen_use(OffscreenSettings{});
        create_main_window();
        display_open(640, 480);
    }
    ~DisplayScope() {
        display_release();
        destroy_main_window();
    }
};
}  // namespace

TEST(PaletteFlashLayer, FlashesOnlyInsideItsWindows) {
    small_layers_reset();  // as at a run's start
    DisplayScope d;
    struct Case { int t; bool flash; } cases[] = {
        {91042, false}, {91043, true}, {91100, true}, {91181, true}, {91182, false}, {92000, false},
        {94488, false}, {94543, false}, {94544, true}, {94600, true}, {94934, true},
    };
    for (const Case& c : cases) {
        set_module_palette();  // neither gray nor a flash
        show_srand(5);
        palette_flash_layer(c.t, 91042, 16, 0.0f, nullptr);
        hand_over_palettes();
        const PaletteEntry* p = offscreen_state().palette;
        bool gray = true;
        for (int i = 0; i < 256; ++i) gray &= p[i].red == i && p[i].green == i && p[i].blue == i;
        EXPECT_EQ(gray, !c.flash) << c.t;
        if (!c.flash) continue;
        show_srand(5);
        int a = show_rand() & 0xFE, b = show_rand() & 0xFE, cc = show_rand() & 0xFE;
        for (int i = 0; i < 128; ++i) {
            EXPECT_EQ(p[i].red, i * a / 128);
            EXPECT_EQ(p[i].green, i * b / 128);
            EXPECT_EQ(p[i].blue, i * cc / 128);
            EXPECT_EQ(p[128 + i].red, a + i * (255 - a) / 128);
            EXPECT_EQ(p[128 + i].blue, cc + i * (255 - cc) / 128);
        }
    }
}

TEST(PaletteFlashLayer, DrawsThreeEvenValuesRedGreenBlue) {
    small_layers_reset();  // as at a run's start
    DisplayScope d;
    // Find a seed whose first draw is even-masked to 0, to pin the ramp ends.
    uint32_t seed = 0;
    for (;; ++seed) {
        show_srand(seed);
        if ((show_rand() & 0xFE) == 0) break;
    }
    show_srand(seed);
    palette_flash_layer(91100, 91042, 16, 0.0f, nullptr);
    hand_over_palettes();
    const PaletteEntry* p = offscreen_state().palette;
    for (int i = 0; i <= 128; ++i) EXPECT_EQ(p[i].red, 0) << i;
    EXPECT_EQ(p[255].red, 253);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i].flags, 0);
    show_srand(seed);
    show_rand();
    int b = show_rand() & 0xFE;
    EXPECT_EQ(p[128].green, b);
    EXPECT_EQ(b % 2, 0);
}

TEST(BackdropLayer, CoversItsFormsFrameExceptWherePictureThirteenIsTransparent) {
    // Picture 13 is 640 x 480 with a transparent window and dots; the others do not matter.
    auto pixel = [](int i, int j) {
        bool key = (i >= 100 && i < 200 && j >= 300 && j < 420) || (i % 7 == 3 && j % 5 == 1);
        return key ? 255 : (i * 3 + j) % 255;
    };
    PictureFixture pictures;
    pictures.set(13, 640, 480, pixel);
    ASSERT_EQ(arena_create(), 1);
    ASSERT_EQ(pictures.load(), 1);

    std::vector<uint8_t> hi(640 * 480, 7);
    backdrop_layer_hi(68913, 68913, 16, 0.0f, hi.data());
    for (int i = 0; i < 480; ++i)
        for (int j = 0; j < 640; ++j) {
            int p = pixel(i, j);
            ASSERT_EQ(hi[i * 640 + j], p == 255 ? 7 : p) << i << "," << j;
        }

    std::vector<uint8_t> lo(640 * 480, 7);
    backdrop_layer_lo(68913, 68913, 16, 0.0f, lo.data());
    for (int r = 0; r < 240; ++r)
        for (int c = 0; c < 320; ++c) {
            int p = pixel(2 * r, 2 * c);
            ASSERT_EQ(lo[r * 320 + c], p == 255 ? 7 : p) << r << "," << c;
        }
    for (size_t i = 320 * 240; i < lo.size(); ++i) ASSERT_EQ(lo[i], 7);
    arena_destroy();
}
