// The reduced-flashing form of the effects that flash, each on its own: what it draws, and that
// it draws the same random values as the default form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "backends/offline/offscreen.h"
#include "capture/flash_report.h"
#include "core/flashing.h"
#include "core/palettes.h"
#include "core/random.h"
#include "platform/backends.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/tube.h"
#include "shell/display.h"
#include "shell/window.h"

namespace {

struct ReducedScope {
    ReducedScope() {
        offscreen_use(OffscreenSettings{});
        create_main_window();
        display_open(640, 480);
        flashing_form.reduced = 1;
    }
    ~ReducedScope() {
        flashing_form.reduced = 0;
        display_release();
        destroy_main_window();
    }
};

// The generator's next value after `draws` draws from `seed`.
int after_draws(uint32_t seed, int draws) {
    show_srand(seed);
    for (int i = 0; i < draws; ++i) show_rand();
    return show_rand();
}

}  // namespace

// Whatever colours a flash draws, its tint stays within a tenth of the gray's luminance and
// makes no saturated red; it holds for the whole flash; the draws are the default's three a
// frame; and the tube flight after scene 5 gets the last colours drawn.
TEST(ReducedFlashing, PaletteFlashTintsTheGraySoftlyAndDrawsAsBefore) {
    small_layers_reset();  // as at a run's start
    ReducedScope scope;
    double largest = 0.0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        palette_flash_layer(92000, 91042, 16, 0.0f, nullptr);  // between flashes: gray
        hand_over_palettes();
        show_srand(seed);
        palette_flash_layer(92100, 91042, 16, 0.0f, nullptr);  // the first frame of a flash
        hand_over_palettes();
        const int next = show_rand();
        ASSERT_EQ(next, after_draws(seed, 3)) << seed;
        const PaletteEntry* p = offscreen_state().palette;
        for (int i = 0; i < 256; ++i) {
            ASSERT_GE(p[i].red, i);
            ASSERT_GE(p[i].green, i);
            ASSERT_GE(p[i].blue, i);
            double rise = flash_luminance(p[i]) - flash_luminance({uint8_t(i), uint8_t(i), uint8_t(i), 0});
            largest = std::max(largest, rise);
            ASSERT_LT(rise, 0.1) << "seed " << seed << ", entry " << i;
            ASSERT_FALSE(flash_saturated_red(p[i])) << "seed " << seed << ", entry " << i;
        }
    }
    EXPECT_GT(largest, 0.05);  // a tint that shows

    // Later frames of the same flash draw as ever but keep its tint.
    palette_flash_layer(92000, 91042, 16, 0.0f, nullptr);
    hand_over_palettes();
    show_srand(7);
    palette_flash_layer(92100, 91042, 16, 0.0f, nullptr);
    hand_over_palettes();
    std::vector<PaletteEntry> held(offscreen_state().palette, offscreen_state().palette + 256);
    show_srand(8);
    palette_flash_layer(92150, 91042, 16, 0.0f, nullptr);
    hand_over_palettes();
    const int next = show_rand();
    EXPECT_EQ(next, after_draws(8, 3));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(offscreen_state().palette[i].red, held[size_t(i)].red) << i;
        EXPECT_EQ(offscreen_state().palette[i].blue, held[size_t(i)].blue) << i;
    }

    // The last frame of scene 5, then the tube flight's first clear: the colours of that frame.
    show_srand(9);
    palette_flash_layer(94900, 91042, 16, 0.0f, nullptr);
    hand_over_palettes();
    std::vector<uint8_t> frame(640 * 480, 1);
    clear_layer_hi(94940, 94935, 16, 0.0f, frame.data());
    hand_over_palettes();
    show_srand(9);
    int a = show_rand() & 0xFE, b = show_rand() & 0xFE, c = show_rand() & 0xFE;
    const PaletteEntry* p = offscreen_state().palette;
    EXPECT_EQ(p[64].red, 64 * a / 128);
    EXPECT_EQ(p[64].green, 64 * b / 128);
    EXPECT_EQ(p[200].blue, c + 72 * (255 - c) / 128);
    // Once only: a later clear leaves whatever palette is on.
    set_gray_palette();
    clear_layer_hi(95000, 94935, 16, 0.0f, frame.data());
    hand_over_palettes();
    EXPECT_EQ(offscreen_state().palette[64].green, 64);
}

TEST(ReducedFlashing, NoiseTakesEveryEighthRowWithTheSameDraws) {
    ReducedScope scope;
    struct Case {
        int width, height;
        int (*layer)(int, int, int, float, uint8_t*);
    } cases[] = {{640, 480, noise_layer_hi}, {320, 240, noise_layer_lo}};
    for (const Case& c : cases) {
        flashing_form.reduced = 0;
        std::vector<uint8_t> full(size_t(c.width) * c.height, 0);
        show_srand(11);
        c.layer(98300, 98225, 16, 0.0f, full.data());
        int next = show_rand();
        flashing_form.reduced = 1;
        std::vector<uint8_t> reduced(size_t(c.width) * c.height, 0);
        show_srand(11);
        c.layer(98300, 98225, 16, 0.0f, reduced.data());
        const int reduced_next = show_rand();
        EXPECT_EQ(reduced_next, next) << c.width;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t expected = y % 8 == 0 ? full[size_t(y) * c.width + x] : 0;
                ASSERT_EQ(reduced[size_t(y) * c.width + x], expected) << c.width << ": " << x << "," << y;
            }
    }
}

TEST(ReducedFlashing, WhiteFadeIsAnEighthOfTheWhite) {
    small_layers_reset();  // as at a run's start
    ReducedScope scope;
    std::vector<uint8_t> frame(320 * 240, 0);
    frame[1] = 255;
    frame[2] = 128;
    white_fade_layer_lo(38700, 38700, 0, 0.0f, frame.data());  // m = 1: m' = 256 - 255 / 8 = 225
    EXPECT_EQ(frame[0], ((0 - 255) * 225 + 65280) >> 8);         // 30
    EXPECT_EQ(frame[1], 255);
    EXPECT_EQ(frame[2], ((128 - 255) * 225 + 65280) >> 8);  // 143
    // The fade ends when the default's does, leaving the frame alone.
    std::fill(frame.begin(), frame.end(), 0);
    white_fade_layer_lo(39500, 38700, 800, 0.0f, frame.data());
    EXPECT_EQ(frame[0], 0);
}

TEST(ReducedFlashing, TheShowTakesItsSettingFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        int reduced;
    } cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}, {"yes", 0}, {"", 0}, {"11", 0}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("YULEREEL_REDUCE_FLASHING", c.value, 1);
        else
            unsetenv("YULEREEL_REDUCE_FLASHING");
        EXPECT_EQ(reduce_flashing_requested(), c.reduced) << (c.value ? c.value : "unset");
    }
    unsetenv("YULEREEL_REDUCE_FLASHING");
}
