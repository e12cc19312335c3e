// The closing cloud scene: offset maps, lookup, banner and cards, and the fade-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "backends/offline/offscreen.h"
#include "core/arena.h"
#include "core/heap.h"
#include "core/palettes.h"
#include "core/testing.h"
#include "core/trig.h"
#include "gfx2d/fractal_cloud.h"
#include "picture_fixture.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/offset_maps.h"
#include "scenes/stream/testing.h"
#include "shell/display.h"
#include "shell/window.h"

namespace {

struct DisplayScope {
    DisplayScope() {
        offscreen_use(OffscreenSettings{});
        create_main_window();
        display_open(640, 480);
        arena_create();
    }
    ~DisplayScope() {
        arena_destroy();
        display_release();
        destroy_main_window();
    }
};

// Pictures 0 and 1 are banners of 1 and 2, pictures 2..6 cards of 12..16: none is a cloud value.
void title_pictures(PictureFixture& p) {
    p.fill(0, 640, 166, 1);
    p.fill(1, 640, 166, 2);
    for (int n = 2; n <= 6; ++n) p.fill(n, 73, 99, 10 + n);
}

// The cloud of a mode as the scene is meant to show it, built here from its description: the
// fractal texture moved into 128..255, and maps from a field of sines.
template <int W, int H>
struct ReferenceCloud {
    std::vector<uint8_t> texture = std::vector<uint8_t>(65536);
    OffsetMaps* maps = nullptr;
    ReferenceCloud(double column_step, double row_step, int k) {
        fractal_cloud(texture.data(), 34872621, 4096);
        for (uint8_t& t : texture) t = static_cast<uint8_t>((t >> 1) + 128);
        std::vector<uint8_t> field(W * H);
        double ay = 0.0;
        for (int y = 0; y < H; ++y, ay += row_step) {
            double ax = 0.0;
            for (int x = 0; x < W; ++x, ax += column_step)
                field[y * W + x] = static_cast<uint8_t>(static_cast<int>((sine(ay) * sine(ax) * 0.5 + 0.5) * 255));
        }
        maps = build_offset_maps<W, H>(field.data(), k);
    }
    std::vector<uint8_t> frame(int c) const {
        std::vector<uint8_t> f(W * H);
        displace_lookup<W, H>(maps, -c, 2 * c, texture.data(), f.data());
        return f;
    }
};

}  // namespace

// Every build of the lookup against the lookup written out pixel by pixel: random maps over the
// whole int16 range (only their low eight bits count) and scrolls of either sign.
TEST(CloudMaps, EveryBuildOfTheLookupReadsTheTexelItsMapsName) {
    std::mt19937 rng(31);
    std::vector<uint8_t> texture(65536);
    for (uint8_t& t : texture) t = static_cast<uint8_t>(rng());
    std::vector<int16_t> mx(640 * 480), my(640 * 480);
    for (size_t i = 0; i < mx.size(); ++i) mx[i] = static_cast<int16_t>(rng()), my[i] = static_cast<int16_t>(rng());
    OffsetMaps maps{mx.data(), my.data()};
    int ran = 0;
    for (int form : {0, 1}) {
        if (!displace_avx2_for_tests(form)) continue;
        ++ran;
        for (int c : {0, 1, 127, 200, 255}) {
            for (int hi : {1, 0}) {
                const int w = hi ? 640 : 320, h = hi ? 480 : 240;
                std::vector<uint8_t> frame(w * h, 0), expected(w * h);
                for (int i = 0; i < w * h; ++i)
                    expected[i] = texture[((my[i] + 2 * c) & 255) * 256 + ((mx[i] - c) & 255)];
                if (hi)
                    displace_lookup<640, 480>(&maps, -c, 2 * c, texture.data(), frame.data());
                else
                    displace_lookup<320, 240>(&maps, -c, 2 * c, texture.data(), frame.data());
                ASSERT_EQ(frame, expected) << "form " << form << " scroll " << c << " hi " << hi;
            }
        }
    }
    displace_avx2_for_tests(-1);
    EXPECT_GE(ran, 1);
}

TEST(CloudMaps, ConstantFieldGivesIdentityMapsAndEdgesAreLimited) {
    ASSERT_EQ(arena_create(), 1);
    std::vector<uint8_t> flat(640 * 480, 77);
    OffsetMaps* m = build_offset_maps<640, 480>(flat.data(), 4);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 640 * 480; ++i) {
        ASSERT_EQ(m->map_x[i], i % 640);
        ASSERT_EQ(m->map_y[i], i / 640);
    }
    std::vector<uint8_t> flat_lo(320 * 240, 3);
    OffsetMaps* lo = build_offset_maps<320, 240>(flat_lo.data(), 2);
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->map_x[320 * 240 - 1], 319);
    EXPECT_EQ(lo->map_y[320 * 240 - 1], 239);

    // Slopes: (x, y, c, right, below) on a field of 100 elsewhere -> map_x, map_y.
    struct Case { int x, y, c, right, below, map_x, map_y; } cases[] = {
        {630, 10, 200, 0, 200, 639, 10},   // 630 + 800 is limited to 639
        {5, 10, 0, 200, 0, 0, 10},         // 5 - 800 is limited to 0
        {300, 10, 110, 100, 110, 340, 10}, // 300 + 4 x 10
        {300, 470, 90, 90, 100, 300, 430}, // 470 - 40
        {300, 475, 200, 200, 0, 300, 479},
        {639, 20, 0, -1, 0, 639, 20},      // last column: right is the pixel itself
        {20, 479, 0, 0, -1, 20, 479},      // last row: below is the pixel itself
    };
    for (const Case& c : cases) {
        arena_destroy();
        ASSERT_EQ(arena_create(), 1);
        std::vector<uint8_t> field(640 * 480, 100);
        field[c.y * 640 + c.x] = static_cast<uint8_t>(c.c);
        if (c.right >= 0) field[c.y * 640 + c.x + 1] = static_cast<uint8_t>(c.right);
        if (c.below >= 0) field[(c.y + 1) * 640 + c.x] = static_cast<uint8_t>(c.below);
        OffsetMaps* s = build_offset_maps<640, 480>(field.data(), 4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->map_x[c.y * 640 + c.x], c.map_x) << c.x << "," << c.y;
        EXPECT_EQ(s->map_y[c.y * 640 + c.x], c.map_y) << c.x << "," << c.y;
    }
    arena_destroy();
}

TEST(CloudMaps, FailWhenTheArenaRunsOut) {
    std::vector<uint8_t> field(320 * 240, 0);
    // The record takes 16 bytes and each map 153600; any shortfall fails.
    for (int32_t room : {4, 16, 16 + 153596, 16 + 153600 + 153596, 16 + 2 * 153600}) {
        arena_limit_for_tests(room);
        ASSERT_EQ(arena_create(), 1);
        arena_limit_for_tests(0);
        OffsetMaps* maps = build_offset_maps<320, 240>(field.data(), 2);
        EXPECT_EQ(maps != nullptr, room == 16 + 2 * 153600) << room;
        arena_destroy();
    }
}

TEST(CloudLookup, IdentityMapsTileTheTextureFromTheCornerShifted) {
    ASSERT_EQ(arena_create(), 1);
    std::vector<uint8_t> flat(640 * 480, 0);
    OffsetMaps* m = build_offset_maps<640, 480>(flat.data(), 4);
    std::vector<uint8_t> texture(65536);
    for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>((i / 256) * 7 + (i % 256) * 13);
    for (int c : {0, 5, 200, 255}) {
        std::vector<uint8_t> frame(640 * 480);
        displace_lookup<640, 480>(m, -c, 2 * c, texture.data(), frame.data());
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(frame[y * 640 + x], texture[((y + 2 * c) & 255) * 256 + ((x - c) & 255)]) << c;
    }
    arena_destroy();
}

TEST(CloudScene, PreparationFailsCleanlyWithoutMemory) {
    for (int hi = 0; hi < 2; ++hi) {
        ASSERT_EQ(arena_create(), 1);
        heap_fail_in(0);  // the temporary height field
        EXPECT_EQ((hi ? prepare_cloud_scene_hi() : prepare_cloud_scene_lo()), 0);
        heap_fail_in(-1);
        arena_alloc(arena.remaining - 65536);  // the texture fits, the maps do not
        EXPECT_EQ((hi ? prepare_cloud_scene_hi() : prepare_cloud_scene_lo()), 0);
        EXPECT_EQ(arena.remaining, 0);
        arena_destroy();
    }
}

TEST(CloudScene, ScrollsTheLensedCloudInBothForms) {
    DisplayScope d;
    PictureFixture pictures;
    pictures.fill(0, 640, 166, 255);  // banners fully transparent: only the cloud shows
    pictures.fill(1, 640, 166, 255);
    ASSERT_EQ(pictures.load(), 1);
    ASSERT_EQ((prepare_cloud_scene_hi()), 1);
    ASSERT_EQ((prepare_cloud_scene_lo()), 1);
    ReferenceCloud<640, 480> hi(0.049087375, 0.06544983333333333, 4);
    ReferenceCloud<320, 240> lo(0.09817475, 0.13089966666666666, 2);
    std::vector<uint8_t> frame(640 * 480);
    // No cards at 104000 ms; 258 frames cross the 8-bit counter's wrap.
    for (int c = 0; c < 258; ++c) {
        cloud_titles_layer_hi(104000, 100159, 16, 0.0f, frame.data());
        if (c == 0 || c == 1 || c == 257) {
            ASSERT_EQ(frame, hi.frame(c & 255)) << c;
        }
    }
    std::vector<uint8_t> small(320 * 240);
    cloud_titles_layer_lo(104000, 100159, 16, 0.0f, small.data());
    EXPECT_EQ(small, lo.frame(0));  // each form has its own counter
    int lo_values = 0, lens = 0;
    for (uint8_t p : small) lo_values += p >= 128;
    EXPECT_EQ(lo_values, 320 * 240);
    // The lenses move the lookup: a flat field would show the texture unbent.
    for (int i = 0; i < 320 * 240; ++i) lens += lo.maps->map_x[i] != i % 320;
    EXPECT_GT(lens, 320 * 240 / 2);
}

TEST(CloudScene, ShowsTheBannerAndCardsAtTheirTimes) {
    DisplayScope d;
    PictureFixture pictures;
    title_pictures(pictures);
    ASSERT_EQ(pictures.load(), 1);
    ASSERT_EQ((prepare_cloud_scene_hi()), 1);
    ASSERT_EQ((prepare_cloud_scene_lo()), 1);
    struct Place { int picture, x, y, x_lo, y_lo; } places[] = {
        {2, 101, 66, 50, 33}, {3, 88, 331, 44, 165}, {4, 216, 35, 108, 17}, {5, 488, 343, 244, 171}, {6, 464, 72, 232, 36},
    };
    struct Case { int t, card, banner; } cases[] = {
        {100159, 0, 0}, {100599, 0, 0}, {100600, 2, 0}, {101099, 2, 0}, {101100, 3, 0}, {101600, 4, 0},
        {102100, 5, 0}, {102600, 6, 0}, {103099, 6, 0}, {103100, 0, 0}, {106339, 0, 0}, {106340, 3, 0},
        {106639, 3, 0}, {106640, 4, 0}, {106910, 5, 0}, {107899, 5, 0}, {107900, 0, 0}, {109303, 0, 0},
        {109304, 0, 1}, {112000, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> hi(640 * 480), lo(320 * 240);
        cloud_titles_layer_hi(c.t, 100159, 16, 0.0f, hi.data());
        cloud_titles_layer_lo(c.t, 100159, 16, 0.0f, lo.data());
        EXPECT_EQ(hi[(157 + 80) * 640 + 20], 1 + c.banner) << c.t;
        EXPECT_EQ(hi[(157 + 165) * 640 + 639], 1 + c.banner) << c.t;
        EXPECT_EQ(hi[(157 + 166) * 640 + 20] >= 128, true) << c.t;  // the row below is cloud
        EXPECT_EQ(lo[(78 + 82) * 320 + 319], 1 + c.banner) << c.t;
        EXPECT_EQ(lo[(78 + 83) * 320 + 10] >= 128, true) << c.t;
        for (const Place& p : places) {
            bool shown = p.picture == c.card;
            // Both corners of the card; a corner over the banner shows the banner when no card.
            for (int dy : {0, 98})
                for (int dx : {0, 72}) {
                    uint8_t v = hi[(p.y + dy) * 640 + p.x + dx];
                    if (shown) EXPECT_EQ(v, 10 + p.picture) << c.t << " card " << p.picture;
                    else EXPECT_NE(v, 10 + p.picture) << c.t << " card " << p.picture;
                    uint8_t w = lo[(p.y_lo + dy / 2) * 320 + p.x_lo + dx / 2];
                    if (shown) EXPECT_EQ(w, 10 + p.picture) << c.t << " low-res card " << p.picture;
                    else EXPECT_NE(w, 10 + p.picture) << c.t << " low-res card " << p.picture;
                }
            if (shown) {
                EXPECT_NE(hi[(p.y + 99) * 640 + p.x], 10 + p.picture);  // 73 x 99, no more
                EXPECT_NE(lo[(p.y_lo + 50) * 320 + p.x_lo], 10 + p.picture);  // 37 x 50
            }
        }
    }
}

TEST(CloudScene, SetsTheRampPaletteOnceRetryingWhileItFails) {
    DisplayScope d;
    PictureFixture pictures;
    title_pictures(pictures);
    ASSERT_EQ(pictures.load(), 1);
    ASSERT_EQ((prepare_cloud_scene_hi()), 1);
    std::vector<uint8_t> frame(640 * 480);
    offscreen_state().settings.palette_failures = 2;
    const PaletteEntry* p = offscreen_state().palette;
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(p[128].red, 128) << n;  // still gray
        cloud_titles_layer_hi(100200 + 16 * n, 100159, 16, 0.0f, frame.data());
        hand_over_palettes();
    }
    EXPECT_EQ(p[128].red, 0);  // the ramp palette: 128 is black, 20 is red
    EXPECT_EQ(p[20].red, 64);
    EXPECT_EQ(p[20].green, 0);
    set_gray_palette();
    cloud_titles_layer_hi(100300, 100159, 16, 0.0f, frame.data());
    hand_over_palettes();
    EXPECT_EQ(p[128].red, 128);  // set once: not again
}

TEST(CloudFade, ContinuesTheScrollAndSinksToBlackOnItsSixtySeventhCall) {
    for (int hi = 0; hi < 2; ++hi) {
        DisplayScope d;
        PictureFixture pictures;
        pictures.fill(0, 640, 166, 255);
        // The greeting banner: a colour ramp top, the gray ramp, the key.
        pictures.set(1, 640, 166, [](int i, int) { return i < 60 ? 37 : i < 120 ? 200 : 255; });
        ASSERT_EQ(pictures.load(), 1);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240, banner_y = hi ? 157 : 78;
        ASSERT_EQ((hi ? prepare_cloud_scene_hi() : prepare_cloud_scene_lo()), 1);
        auto layer = hi ? cloud_titles_layer_hi : cloud_titles_layer_lo;
        auto fade = hi ? cloud_fade_out_hi : cloud_fade_out_lo;
        std::vector<uint8_t> expected_cloud;
        {
            // The layer has drawn five frames (counters 0..4); the fade goes on with 5.
            std::vector<uint8_t> scratch(w * h);
            for (int n = 0; n < 5; ++n) layer(104000 + n, 100159, 16, 0.0f, scratch.data());
        }
        std::vector<uint8_t> next(w * h);
        if (hi) {
            ReferenceCloud<640, 480> r(0.049087375, 0.06544983333333333, 4);
            expected_cloud = r.frame(5);
            next = r.frame(6);
        } else {
            ReferenceCloud<320, 240> r(0.09817475, 0.13089966666666666, 2);
            expected_cloud = r.frame(5);
            next = r.frame(6);
        }
        std::vector<uint8_t> frame(w * h);
        // First call, 16 ms: a = 1 (1.92), fade amount 0. The cloud goes on with counter 5 and
        // sinks by 1, never below 128; the banner's colour and gray stay as drawn.
        EXPECT_EQ(fade(16, 0, 16, 0.0f, frame.data()), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int i = y * w + x, row = y - banner_y;
                int want = std::max(expected_cloud[i] - 1, 128);
                if (row >= 0 && row < (hi ? 120 : 60)) want = row < (hi ? 60 : 30) ? 37 : 200;
                ASSERT_EQ(frame[i], want) << hi << " " << x << "," << y;
            }
        // Second call: a = 3 (3.84), counter 6.
        EXPECT_EQ(fade(32, 0, 16, 0.0f, frame.data()), 0);
        for (int x = 0; x < w; ++x) {
            int i = (h - 1) * w + x;
            ASSERT_EQ(frame[i], std::max(next[i] - 3, 128)) << hi << " " << x;
        }
        for (int calls = 3; calls <= 66; ++calls) ASSERT_EQ(fade(16 * calls, 0, 16, 0.0f, frame.data()), 0) << calls;
        // After 66 calls a = 126 (126.72), fade amount 15: 37 has reached its ramp's base 32; 200 - 120
        // would leave the gray ramp, so the sunk cloud (128 or 129) shows through.
        EXPECT_EQ(frame[banner_y * w + 3], 32);
        int under = frame[(banner_y + (hi ? 60 : 30)) * w + 3];
        EXPECT_TRUE(under == 128 || under == 129) << under;
        // The 67th returns 1 with an all-black frame.
        EXPECT_EQ(fade(16 * 67, 0, 16, 0.0f, frame.data()), 1);
        for (uint8_t p : frame) ASSERT_EQ(p, 0);
    }
}
