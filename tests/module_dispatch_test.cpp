// The module loop draws by order: the build-up, the three cards, or the winter scene and its text.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "assets/catalogue.h"
#include "harness.h"
#include "scenes/module/module_effects.h"
#include "scenes/module/scroller.h"

namespace {

struct Shown {
    int order, row;
    std::vector<uint8_t> pixels;  // the frame as drawn, before any doubling
};

// The embedded picture `n`: its size and index bytes.
struct Embedded {
    int width, height;
    const uint8_t* pixels;
};
Embedded embedded(int n) {
    const uint8_t* p = asset_pictures()[n];
    return {p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24, p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24, p + 8};
}

// A card frame as the card orders should show it: the flash fill, then the card (variants 0 and
// 1, keyed) or the key pixels of the two closing lines in `lines` (variant 2).
std::vector<uint8_t> card(bool hi, int variant, int fill, int lines) {
    int w = hi ? 640 : 320, h = hi ? 480 : 240;
    std::vector<uint8_t> f(size_t(w) * h, static_cast<uint8_t>(fill));
    auto put = [&](int n, int x, int y, bool keyed_fill) {
        Embedded e = embedded(n);
        for (int i = 0; i < e.height; ++i)
            for (int j = 0; j < e.width; ++j) {
                uint8_t c = e.pixels[i * e.width + j];
                if (keyed_fill && c == 255) f[(y + i) * w + x + j] = static_cast<uint8_t>(lines);
                if (!keyed_fill && c != 255) f[(y + i) * w + x + j] = c;
            }
    };
    if (variant < 2) put(variant == 0 ? 9 : 10, hi ? 160 : 0, hi ? 120 : 0, false);
    if (variant == 2) {
        put(8, hi ? 182 : 22, hi ? 225 : 105, true);
        put(12, hi ? 182 : 22, hi ? 256 : 136, true);
    }
    return f;
}

// Runs the module part alone over `script` (order, row, module ms), one entry a frame.
std::vector<Shown> run_module(bool hi, const std::vector<std::array<int, 3>>& script) {
    std::vector<Shown> shown;
    Harness h;
    h.video.box_answer = hi ? BoxAnswer::yes : BoxAnswer::no;
    h.first_clocks.order = script[0][0];
    h.first_clocks.row = script[0][1];
    h.first_clocks.module_ms = script[0][2];
    h.script = [&script](RunPart part, int n, ScriptedClocks& c) {
        if (part != RunPart::module || n >= static_cast<int>(script.size())) return;
        c.order = script[n][0], c.row = script[n][1], c.module_ms = script[n][2];
    };
    h.look = [&shown, hi](const OffscreenFrame& f) {
        if (run_probe.part != RunPart::module) return;
        int w = hi ? 640 : 320, h = hi ? 480 : 240;
        Shown s{run_probe.order, run_probe.row, std::vector<uint8_t>(size_t(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.pixels[y * w + x] = f.pixels[y * f.pitch + x];
        shown.push_back(std::move(s));
    };
    EXPECT_EQ(h.run("s"), 0);
    return shown;
}

void dispatches_by_order(bool hi) {
    int w = hi ? 640 : 320, s = hi ? 2 : 1;
    const std::vector<std::array<int, 3>> script = {
        {0, 0, 0},    {0, 7, 840},   {0, 15, 1800},  // sky, ground, Santa
        {3, 0, 1900}, {3, 0, 1920},  {3, 1, 2000},   // the title card flashing
        {1, 0, 2100}, {1, 1, 2220},                  // the winter scene
        {5, 1, 2300},                                // the credits card, its own flash
        {2, 15, 2400},                               // the winter scene: the next line
        {10, 59, 2500}, {10, 60, 2600}, {10, 63, 2700},
    };
    std::vector<Shown> f = run_module(hi, script);
    ASSERT_EQ(f.size(), script.size());
    auto at = [&](int frame, int x, int y) { return f[frame].pixels[y * s * w + x * s]; };

    for (uint8_t b : f[0].pixels) ASSERT_EQ(b, 128);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(at(1, x, 179), 128);
        ASSERT_EQ(at(1, x, 180), 32);  // the ground's top edge
    }
    EXPECT_NE(f[2].pixels, f[1].pixels);  // Santa stepped in
    EXPECT_EQ(f[1].pixels[0], 128);

    EXPECT_EQ(f[3].pixels, card(hi, 0, 31, 0));
    EXPECT_EQ(f[4].pixels, card(hi, 0, 30, 0));
    EXPECT_EQ(f[5].pixels, card(hi, 0, 31, 0));

    // The winter scene: sky, the ground's edge left of Santa, and the text's first cells.
    for (int frame : {6, 7}) {
        EXPECT_EQ(at(frame, 0, 0), 128);
        for (int x = 0; x < 134; ++x) ASSERT_EQ(at(frame, x, 180), 32) << frame;
    }
    EXPECT_EQ(f[8].pixels, card(hi, 1, 31, 0));
    EXPECT_EQ(f[10].pixels, card(hi, 2, 31, 15));
    EXPECT_EQ(f[11].pixels, card(hi, 2, 30, 14));  // row 60 of order 10: no new flash
    EXPECT_EQ(f[12].pixels, card(hi, 2, 29, 13));

    // The effects saw the rows and times of the main scene's frames only: row 0 sent elf 0 up,
    // row 15 of order 2 advanced the text.
    EXPECT_EQ(elves_view()[0].state, elf_scattered);
    EXPECT_EQ(next_elf_view(), 1);
    EXPECT_EQ(scroller_line_index(), 1);
}

}  // namespace

TEST(ModuleDispatch, DrawsByOrderHighRes) { dispatches_by_order(true); }
TEST(ModuleDispatch, DrawsByOrderLowRes) { dispatches_by_order(false); }

TEST(ModuleDispatch, TheFirstModuleFrameGetsTheFirstModuleTimeAsItsDelta) {
    for (bool hi : {true, false}) {
        // Order 1, row 1 (no trigger) at 500 ms, then the end.
        std::vector<Shown> f = run_module(hi, {{1, 1, 500}, {10, 63, 520}});
        ASSERT_EQ(f.size(), 2u);
        // 500 ms of walking: 100 pixels of the 320 x 240 space.
        EXPECT_EQ(elves_view()[0].x[0], -36.0 + 100.0) << hi;
        EXPECT_EQ(elves_view()[1].x[0], 98.0 - 100.0) << hi;
        EXPECT_EQ(elves_view()[0].state, elf_walking) << hi;
        EXPECT_EQ(scroller_reveal_count(), 1) << hi;  // more than 50 ms: one reveal step
    }
}
