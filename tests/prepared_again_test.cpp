// A preparation run again, as the next run in one process does, starts its effect from where the
// first one did, whatever the frames between left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/beat_windows.h"
#include "core/trig.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"
#include "gfx2d/pictures.h"
#include "scenes/module/scroller.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/testing.h"

namespace {

struct ArenaScope {
    ArenaScope() { arena_create(); }
    ~ArenaScope() { arena_destroy(); }
};

}  // namespace

// Lit after about 8.5 s; prepared again, the surface fades in from black once more.
TEST(PreparedAgain, TheBumpSurfaceFadesInFromBlackAgain) {
    for (bool hi : {true, false}) {
        auto layer = hi ? bump_layer_hi : bump_layer_lo;
        std::vector<uint8_t> frame(hi ? 640 * 480 : 320 * 240);
        ArenaScope a;
        ASSERT_EQ(bump_prepare(), 1);
        for (int n = 0; n < 100; ++n) layer(23500 + 100 * n, 23500, 100, 0.0f, frame.data());
        ASSERT_GT(*std::max_element(frame.begin(), frame.end()), 100) << hi;
        ASSERT_EQ(bump_prepare(), 1);
        layer(23500, 23500, 16, 0.0f, frame.data());
        EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0) << hi;
    }
}

// Left on row 15 with 40 ms toward the next reveal step: prepared again, row 15 is a new row
// that advances the line, and 40 ms more reveal nothing yet.
TEST(PreparedAgain, TheScrollerStartsFromItsFirstLineBlankAndOnNoRow) {
    ArenaScope a;
    ASSERT_EQ(scroller_prepare(), 1);
    std::vector<uint8_t> frame(320 * 240);
    for (int n = 0; n < 5; ++n) scroller_frame(frame.data(), 15, 60, mode_lo);
    scroller_frame(frame.data(), 15, 40, mode_lo);
    ASSERT_EQ(scroller_line_index(), 1);
    ASSERT_GT(scroller_reveal_count(), 0);
    ASSERT_EQ(scroller_prepare(), 1);
    EXPECT_EQ(scroller_line_index(), 0);
    EXPECT_EQ(scroller_reveal_count(), 0);
    EXPECT_EQ(std::string(scroller_text()), std::string(34, ' '));
    scroller_frame(frame.data(), 15, 40, mode_lo);
    EXPECT_EQ(scroller_line_index(), 1);
    EXPECT_EQ(scroller_reveal_count(), 0);
}

// Stopped with its caption lit and its swing under way, or later with the bough sliding up:
// prepared again, caption, swing and slide are all back at 0.
TEST(PreparedAgain, TheSphereHangsStillWithNoCaptionAgain) {
    for (int hi : {1, 0})
        for (int stop : {12000, 21000}) {
            ArenaScope a;
            ASSERT_EQ(load_pictures(), 1);
            auto prepare = hi ? sphere_prepare_hi : sphere_prepare_lo;
            auto layer = hi ? sphere_layer_hi : sphere_layer_lo;
            std::vector<uint8_t> frame(hi ? 640 * 480 : 320 * 240);
            ASSERT_EQ(prepare(), 1);
            for (int t = 0; t < stop; t += 100) layer(t, 0, 100, 0.0f, frame.data());
            const SphereMotion moved = sphere_motion_for_tests(hi);
            ASSERT_NE(moved.swing, 0.0);
            ASSERT_NE(stop == 12000 ? moved.caption : moved.slide, 0.0) << hi << " " << stop;
            ASSERT_EQ(prepare(), 1);
            const SphereMotion m = sphere_motion_for_tests(hi);
            EXPECT_EQ(m.caption, 0.0) << hi << " " << stop;
            EXPECT_EQ(m.swing, 0.0) << hi << " " << stop;
            EXPECT_EQ(m.slide, 0.0) << hi << " " << stop;
        }
}

// Each twin's sway starts again from phase 0 with its preparation.
TEST(PreparedAgain, TheMeshSwaysFromPhaseZeroAgain) {
    for (int hi : {1, 0}) {
        ArenaScope a;
        ASSERT_EQ(depth_buffer_create(640, 480), 1);
        ASSERT_EQ(load_beat_windows(), 1);
        auto prepare = hi ? mesh_scene_prepare_hi : mesh_scene_prepare_lo;
        auto layer = hi ? mesh_scene_layer_hi : mesh_scene_layer_lo;
        std::vector<uint8_t> frame(640 * 480);
        ASSERT_EQ(prepare(), 1);
        layer(38000, 38700, 1500, 0.0f, frame.data());
        ASSERT_EQ(prepare(), 1);
        layer(38000, 38700, 500, 0.0f, frame.data());
        EXPECT_EQ(mesh_angles.x, sine(500 * 0.001) * 0.2356194) << hi;
        EXPECT_EQ(mesh_angles.y, cosine(500 * 0.001) * 0.785398) << hi;
    }
}
