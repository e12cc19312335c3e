// The display on the offscreen backend: palettes, the first screen, copying and doubling.
#include <gtest/gtest.h>

#include <vector>

#include "backends/offline/offscreen.h"
#include "core/palettes.h"
#include "shell/display.h"
#include "shell/window.h"

namespace {

std::vector<uint8_t> last_frame;
int last_pitch = 0;

void keep(const OffscreenFrame& f, void*) {
    last_frame.assign(f.pixels, f.pixels + size_t(f.pitch) * f.height);
    last_pitch = f.pitch;
}

struct Display {
    explicit Display(int w, int h, int padding = 0) {
        OffscreenSettings s;
        s.pitch_padding = padding;
        s.on_frame = keep;
        offscreen_use(s);
        create_main_window();
        opened = display_open(w, h);
    }
    ~Display() {
        display_release();
        destroy_main_window();
    }
    int opened;
};

struct Rgb {
    int r, g, b;
};
Rgb at(int i) {
    const PaletteEntry& e = offscreen_state().palette[i];
    EXPECT_EQ(e.flags, 0);
    return {e.red, e.green, e.blue};
}

}  // namespace

TEST(Display, FailsWithoutAWindowAndOnARefusedMode) {
    OffscreenSettings s;
    s.window_fails = true;
    offscreen_use(s);
    create_main_window();
    EXPECT_EQ(display_open(640, 480), 0);
    display_release();
    s.window_fails = false;
    s.refuse_320x240 = true;
    offscreen_use(s);
    create_main_window();
    EXPECT_EQ(display_open(320, 240), 0);
    display_release();
    EXPECT_EQ(display_open(640, 480), 1);  // may be opened again after a release
    display_release();
    destroy_main_window();
}

TEST(Display, ShowsMidGrayUnderTheGrayPaletteFirst) {
    Display d(640, 480, 16);
    ASSERT_EQ(d.opened, 1);
    ASSERT_EQ(offscreen_state().flips, 1u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640 + 16; ++x)
            ASSERT_EQ(last_frame[size_t(y) * last_pitch + x], x < 640 ? 128 : 0xA5) << x << "," << y;
    for (int i = 0; i < 256; ++i) {
        Rgb c = at(i);
        EXPECT_TRUE(c.r == i && c.g == i && c.b == i) << i;
    }
}

TEST(Display, BuildsTheRampAndModulePalettesExactly) {
    Display d(320, 240);
    const Rgb ramps[8] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0, 0}};
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(pass ? set_module_palette() : set_ramp_palette(), 1);
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 16; ++k) {
                Rgb c = at(16 * r + k);
                int v = 16 * k;
                EXPECT_EQ(c.r, ramps[r].r * v);
                EXPECT_EQ(c.g, r == 7 ? 8 * k : ramps[r].g * v);
                EXPECT_EQ(c.b, ramps[r].b * v);
            }
        for (int j = 0; j < 128; ++j) {
            Rgb c = at(128 + j);
            if (pass == 0) {
                EXPECT_TRUE(c.r == 2 * j && c.g == 2 * j && c.b == 2 * j) << j;
            } else if (j < 32) {
                EXPECT_TRUE(c.r == 8 * j && c.g == 127 - 4 * j && c.b == 255 - 8 * j) << j;
            } else {
                EXPECT_TRUE(c.r == 255 && c.g == 0 && c.b == 0) << j;
            }
        }
    }
    EXPECT_EQ(at(128).b, 255);  // the module palette's sky blue
    EXPECT_EQ(at(159).r, 248);
    ASSERT_EQ(set_gray_palette(), 1);
    EXPECT_EQ(at(255).r, 255);
    EXPECT_EQ(at(255).b, 255);
}

TEST(Display, AFailedPaletteSetChangesNothing) {
    Display d(640, 480);
    offscreen_state().settings.palette_failures = 1;
    EXPECT_EQ(set_module_palette(), 0);
    EXPECT_EQ(at(255).b, 255);  // still gray
    EXPECT_EQ(set_module_palette(), 1);
    EXPECT_EQ(at(255).b, 0);
    PaletteEntry custom[256] = {};
    custom[7] = PaletteEntry{1, 2, 3, 0};
    EXPECT_EQ(set_palette_entries(custom), 1);
    EXPECT_EQ(at(7).g, 2);
}

TEST(Display, CopiesEveryModeRowByRowLeavingThePitchAlone) {
    struct Case { int w, h, hi, doubling, padding; } cases[] = {
        {640, 480, 1, 0, 0}, {640, 480, 1, 0, 24}, {320, 240, 0, 0, 0}, {320, 240, 0, 0, 8}, {640, 480, 0, 1, 12},
    };
    for (const Case& c : cases) {
        Display d(c.w, c.h, c.padding);
        int fw = c.hi ? 640 : 320, fh = c.hi ? 480 : 240;
        std::vector<uint8_t> frame(size_t(fw) * fh);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7 + i / fw * 13) % 251);
        // Bytes beyond the width hold whatever the surface had: the display's first screen left
        // them alone, so they still read as the fresh surface's pattern.
        present_frame(frame.data(), c.hi ? mode_hi : mode_lo, c.doubling);
        ASSERT_EQ(last_pitch, c.w + c.padding);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w + c.padding; ++x) {
                uint8_t got = last_frame[size_t(y) * last_pitch + x];
                uint8_t want = x >= c.w ? 0xA5 : c.doubling ? frame[size_t(y / 2) * fw + x / 2] : frame[size_t(y) * fw + x];
                ASSERT_EQ(got, want) << c.w << " pad " << c.padding << " at " << x << "," << y;
            }
    }
}

TEST(Display, DropsAFrameWhoseSurfaceCannotBeLocked) {
    Display d(640, 480);
    offscreen_state().settings.lock_fails = [](uint64_t, void*) { return true; };
    std::vector<uint8_t> frame(640 * 480, 9);
    uint64_t flips = offscreen_state().flips;
    present_frame(frame.data(), mode_hi, 0);
    EXPECT_EQ(offscreen_state().flips, flips);
    EXPECT_EQ(last_frame[0], 128);  // the screen keeps the last flipped frame
}

// The frame and palette hashes are the standard 64-bit FNV-1a, so anyone can check a frame of a
// capture with any FNV-1a: the published test vectors, also through a padded pitch.
TEST(Display, FrameAndPaletteHashesAreStandardFnv1a) {
    struct Case {
        const char* bytes;
        int width, height, pitch;
        uint64_t hash;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0xcbf29ce484222325ull},
        {"a", 1, 1, 1, 0xaf63dc4c8601ec8cull},
        {"foobar", 6, 1, 6, 0x85944171f73967e8ull},
        {"foo-bar-", 3, 2, 4, 0x85944171f73967e8ull},  // "foo" and "bar", each with a byte of pitch
    };
    for (const Case& c : cases) {
        OffscreenFrame f{reinterpret_cast<const uint8_t*>(c.bytes), c.width, c.height, c.pitch, nullptr, 0};
        EXPECT_EQ(offscreen_frame_hash(f), c.hash) << '"' << c.bytes << '"';
    }
    // The palette's hash is that of its 768 bytes red, green, blue.
    PaletteEntry palette[256];
    uint8_t rgb[768];
    for (int i = 0; i < 256; ++i) {
        palette[i] = PaletteEntry{uint8_t(i), uint8_t(7 * i), uint8_t(255 - i), uint8_t(i ^ 0x55)};
        rgb[3 * i] = palette[i].red;
        rgb[3 * i + 1] = palette[i].green;
        rgb[3 * i + 2] = palette[i].blue;
    }
    EXPECT_EQ(palette_hash(palette), offscreen_frame_hash(OffscreenFrame{rgb, 768, 1, 768, nullptr, 0}));
    PaletteEntry black[256] = {};
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 768; ++i) h *= 0x100000001b3ull;  // (h ^ 0) * prime
    EXPECT_EQ(palette_hash(black), h);
}
