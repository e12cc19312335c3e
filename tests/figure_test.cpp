// Scenes 4 and 5: the dancing figure with the mesh head.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/beat_windows.h"
#include "core/testing.h"
#include "gfx2d/pictures.h"
#include "gfx3d/line.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"
#include "gray_png.h"
#include "harness.h"
#include "scenes/stream/figure.h"
#include "scenes/stream/head_pipeline.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/testing.h"
#include "shell/timeline.h"

namespace {

constexpr int origin = 64413;

const uint8_t* (*const tracks[12])() = {asset_track_0, asset_track_1, asset_track_2,  asset_track_3,
                                         asset_track_4, asset_track_5, asset_track_6,  asset_track_7,
                                         asset_track_8, asset_track_9, asset_track_10, asset_track_11};

// Key `key` of a track's x (coord 0) or y (coord 1), from the asset; track 12 is the head's
// angle about X (0) and about Y (1), from the table.
double key_value(int track, int key, int coord) {
    if (track == 12) {
        int record = key < 22 ? 0 : key < 152 ? key - 22 : 128;
        return head_angle_table[record][1 + coord];
    }
    if (track == 8 || track == 9) {
        if (coord == 1) return 0.0;
        int32_t v;
        std::memcpy(&v, tracks[track]() + 4 * key, 4);
        return v;
    }
    int32_t v;
    std::memcpy(&v, tracks[track]() + 8 * key + 4 * coord, 4);
    return v;
}

float expected(int track, int coord, int f, float t) {
    auto k = [&](int i) { return static_cast<float>(key_value(track, i, coord)); };
    return cubic_interpolate(k(f - 1), k(f), k(f + 1), k(f + 2), t);
}

// The stick figure drawn from the table of segments, at interval f and fraction t.
void reference_figure(std::vector<uint8_t>& frame, int f, float t, int hi) {
    struct Seg { int a, b; float w_hi, w_lo; } segs[11] = {
        {0, 1, 4.0f, 2.0f},   {2, 0, 3.0f, 1.5f},   {0, 3, 3.0f, 1.5f},   {4, 2, 2.5f, 1.25f},
        {3, 5, 2.5f, 1.25f},  {6, 4, 2.0f, 1.0f},   {5, 7, 2.0f, 1.0f},   {1, 10, 3.5f, 1.75f},
        {1, 11, 3.5f, 1.75f}, {10, 8, 3.5f, 1.75f}, {11, 9, 3.5f, 1.75f},
    };
    const float s = hi ? 2.0f : 1.0f;
    for (const Seg& g : segs) {
        float y1 = g.b == 8 || g.b == 9 ? (hi ? 480.0f : 240.0f) : expected(g.b, 1, f, t) * s;
        draw_line(frame.data(), expected(g.a, 0, f, t) * s, expected(g.a, 1, f, t) * s, expected(g.b, 0, f, t) * s, y1,
                  255, 255, hi ? g.w_hi : g.w_lo, hi ? 640 : 320, hi ? 480 : 240);
    }
}

struct Outputs {
    float nx = -1, ny = -1, ax = -1, ay = -1;
};

Outputs draw_at(std::vector<uint8_t>& frame, int time_ms, int hi) {
    Outputs o;
    figure_draw(frame.data(), origin, time_ms, &o.nx, &o.ny, &o.ax, &o.ay, hi ? mode_hi : mode_lo);
    return o;
}

struct ArenaScope {
    ArenaScope() { arena_create(); }
    ~ArenaScope() { arena_destroy(); }
};

}  // namespace

TEST(Figure, PreparesThirteenKeyArraysAndStartsAtKeyTwo) {
    ArenaScope a;
    int32_t before = arena.remaining;
    ASSERT_EQ(figure_prepare(), 1);
    EXPECT_EQ(before - arena.remaining, 13 * 2560);
    EXPECT_EQ(figure_key_for_tests(), 2);
}

TEST(Figure, PreparationFailsOnAnExhaustedArena) {
    arena_limit_for_tests(12 * 2560 + 100);
    arena_create();
    arena_limit_for_tests(0);
    EXPECT_EQ(figure_prepare(), 0);
    arena_destroy();
}

TEST(Figure, CubicRunsThroughTheMiddleKeys) {
    // a0 = 5, a1 = -6, a2 = 3.
    EXPECT_EQ(cubic_interpolate(1, 2, 4, 8, 0.0f), 2.0f);
    EXPECT_EQ(cubic_interpolate(1, 2, 4, 8, 1.0f), 4.0f);
    EXPECT_EQ(cubic_interpolate(1, 2, 4, 8, 0.5f), 2.625f);
    EXPECT_EQ(cubic_interpolate(1, 2, 4, 8, -1.0f), -12.0f);  // outside its interval
    EXPECT_EQ(cubic_interpolate(1, 2, 4, 8, 2.0f), 24.0f);
    EXPECT_EQ(cubic_interpolate(3, 3, 3, 3, 0.37f), 3.0f);
}

TEST(Figure, SceneFourStartsBetweenKeysTwentyTwoAndTwentyThree) {
    for (int hi = 0; hi < 2; ++hi) {
        ArenaScope a;
        ASSERT_EQ(figure_prepare(), 1);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240;
        std::vector<uint8_t> frame(size_t(w) * h, 20), reference(size_t(w) * h, 20);
        Outputs o = draw_at(frame, 68913, hi);
        EXPECT_EQ(figure_key_for_tests(), 22);
        reference_figure(reference, 22, 0.5f, hi);
        EXPECT_EQ(frame, reference) << hi;
        EXPECT_EQ(o.nx, expected(0, 0, 22, 0.5f));
        EXPECT_EQ(o.ny, expected(0, 1, 22, 0.5f));
        EXPECT_EQ(o.ax, expected(12, 0, 22, 0.5f));
        EXPECT_EQ(o.ay, expected(12, 1, 22, 0.5f));
        // The outputs are in low-res units in both modes.
        EXPECT_GT(o.nx, 4.0f);
        EXPECT_LT(o.nx, 320.0f);
    }
}

TEST(Figure, OnAKeysOwnTimeEveryCoordinateIsThatKey) {
    ArenaScope a;
    ASSERT_EQ(figure_prepare(), 1);
    std::vector<uint8_t> frame(640 * 480, 0), reference(640 * 480, 0);
    for (int k = 3; k <= 158; ++k) {
        Outputs o = draw_at(frame, origin + 200 * k, 1);
        ASSERT_EQ(figure_key_for_tests(), k - 1);
        EXPECT_EQ(o.nx, static_cast<float>(key_value(0, k, 0))) << k;
        EXPECT_EQ(o.ny, static_cast<float>(key_value(0, k, 1))) << k;
        EXPECT_EQ(o.ax, static_cast<float>(key_value(12, k, 0))) << k;
        EXPECT_EQ(o.ay, static_cast<float>(key_value(12, k, 1))) << k;
    }
    draw_at(frame, origin, 1);  // back to key 1 at once, then forward again
    std::fill(frame.begin(), frame.end(), 0);
    draw_at(frame, origin + 200 * 100, 1);
    reference_figure(reference, 99, 1.0f, 1);
    EXPECT_EQ(frame, reference);
}

TEST(Figure, SteppingBackMovesTheKeyIndexOneKeyPerCall) {
    ArenaScope a;
    ASSERT_EQ(figure_prepare(), 1);
    std::vector<uint8_t> frame(320 * 240, 0);
    draw_at(frame, 80000, 0);  // e = 15587
    EXPECT_EQ(figure_key_for_tests(), 77);
    // Back to e = 5587: one key a call until 200 f < e again, at f = 27.
    Outputs o = draw_at(frame, 70000, 0);
    EXPECT_EQ(figure_key_for_tests(), 76);
    float t = (5587 - 200 * 76) * 0.005f;  // evaluated far outside its interval
    EXPECT_LT(t, 0.0f);
    EXPECT_EQ(o.nx, expected(0, 0, 76, t));
    EXPECT_EQ(o.ay, expected(12, 1, 76, t));
    for (int expect = 75; expect >= 27; --expect) {
        draw_at(frame, 70000, 0);
        ASSERT_EQ(figure_key_for_tests(), expect);
    }
    o = draw_at(frame, 70000, 0);
    EXPECT_EQ(figure_key_for_tests(), 27);
    EXPECT_EQ(o.nx, expected(0, 0, 27, 187 * 0.005f));
}

TEST(Figure, PastKeyOneFiftySevenNothingIsDrawnAndTheOutputsAreZero) {
    ArenaScope a;
    ASSERT_EQ(figure_prepare(), 1);
    std::vector<uint8_t> frame(640 * 480, 77);
    Outputs o = draw_at(frame, origin + 200 * 158, 1);  // f = 157: still drawn
    EXPECT_NE(o.nx, 0.0f);
    std::fill(frame.begin(), frame.end(), 77);
    o = draw_at(frame, origin + 200 * 158 + 1, 1);  // f = 158
    EXPECT_EQ(figure_key_for_tests(), 158);
    EXPECT_EQ(o.nx, 0.0f);
    EXPECT_EQ(o.ny, 0.0f);
    EXPECT_EQ(o.ax, 0.0f);
    EXPECT_EQ(o.ay, 0.0f);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t p) { return p == 77; }));
}

TEST(Figure, TheLowerLegsLeaveThroughTheBottomEdge) {
    for (int hi = 0; hi < 2; ++hi) {
        ArenaScope a;
        ASSERT_EQ(figure_prepare(), 1);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240, s = hi ? 2 : 1;
        for (int time : {68913, 75000, 83333, 90000}) {
            std::vector<uint8_t> frame(size_t(w) * h, 0);
            draw_at(frame, time, hi);
            int f = figure_key_for_tests();
            float t = (time - origin - 200 * f) * 0.005f;
            // On the last row, full strength within a pixel or two of where each leg crosses it.
            for (int track : {8, 9}) {
                int x = static_cast<int>(expected(track, 0, f, t) * s);
                uint8_t brightest = 0;
                for (int i = std::max(0, x - 2); i <= std::min(w - 1, x + 2); ++i)
                    brightest = std::max(brightest, frame[size_t(h - 1) * w + i]);
                EXPECT_GE(brightest, 250) << hi << " " << time << " " << track;
            }
        }
    }
}

TEST(Figure, TheHeadComesToRestFromNinetyFourFourThirteen) {
    ArenaScope a;
    ASSERT_EQ(figure_prepare(), 1);
    std::vector<uint8_t> frame(320 * 240, 0);
    draw_at(frame, 94412, 0);
    const float rest_x = static_cast<float>(head_angle_table[128][1]), rest_y = static_cast<float>(head_angle_table[128][2]);
    for (int time = 94413; time <= 94935; ++time) {
        Outputs o = draw_at(frame, time, 0);
        ASSERT_EQ(o.ax, rest_x) << time;
        ASSERT_EQ(o.ay, rest_y) << time;
    }
    EXPECT_FLOAT_EQ(rest_x, 6.710441f);
    EXPECT_FLOAT_EQ(rest_y, 6.415131f);
}

TEST(Figure, TheKeyIndexNeverLeavesTheKeysEarlyOrSteppingBack) {
    ArenaScope a;
    ASSERT_EQ(figure_prepare(), 1);
    std::vector<uint8_t> frame(320 * 240, 0);
    // At or before 200 ms past the origin the figure holds the pose of key 1.
    for (int e : {200, 199, 1, 0, -64413}) {
        Outputs o = draw_at(frame, origin + e, 0);
        EXPECT_EQ(figure_key_for_tests(), 1) << e;
        EXPECT_EQ(o.nx, static_cast<float>(key_value(0, 1, 0))) << e;
        EXPECT_EQ(o.ax, static_cast<float>(key_value(12, 1, 0))) << e;
    }
    draw_at(frame, origin + 201, 0);
    EXPECT_EQ(figure_key_for_tests(), 1);  // 200 f < e from here on
    // Clocks that wander back and forth, far beyond both ends.
    std::mt19937 rng(11);
    int time = 70000;
    for (int i = 0; i < 20000; ++i) {
        time += std::uniform_int_distribution<int>(-3000, 3000)(rng);
        time = std::clamp(time, -100000, 140000);
        Outputs o = draw_at(frame, time, 0);
        int k = figure_key_for_tests();
        ASSERT_GE(k, 1) << time;
        if (k <= 157) {
            ASSERT_TRUE(std::isfinite(o.nx) && std::isfinite(o.ay)) << time;
        } else {
            ASSERT_EQ(o.nx, 0.0f) << time;
        }
    }
}

TEST(Figure, TheHeadSitsOnTheNeckAndTheParticlesFlyOn) {
    for (int hi = 0; hi < 2; ++hi) {
        ArenaScope a;
        ASSERT_EQ(depth_buffer_create(640, 480), 1);
        ASSERT_EQ(hi ? mesh_scene_prepare_hi() : mesh_scene_prepare_lo(), 1);
        ASSERT_EQ(load_beat_windows(), 1);
        ASSERT_EQ(figure_prepare(), 1);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240;
        auto layer = hi ? figure_layer_hi : figure_layer_lo;
        std::vector<uint8_t> frame(size_t(w) * h, 0);
        particle_ring_index = 300;
        layer(69000, 68913, 20, 0.0f, frame.data());  // window 51 (68923-69114): four launches
        EXPECT_EQ(particle_ring_index, 304);
        for (int time : {69000, 76543, 84000, 91042}) {
            std::fill(frame.begin(), frame.end(), 0);
            layer(time, 68913, 20, 0.0f, frame.data());
            int f = figure_key_for_tests();
            float t = (time - origin - 200 * f) * 0.005f;
            EXPECT_EQ(mesh_angles.x, static_cast<double>(expected(12, 0, f, t)));
            EXPECT_EQ(mesh_angles.y, static_cast<double>(expected(12, 1, f, t)));
            EXPECT_EQ(mesh_angles.z, 0.0);
            const double s = hi ? 2.0 : 1.0;
            const double neck_x = expected(0, 0, f, t) * s, neck_y = expected(0, 1, f, t) * s;
            // The bottom of the head (its lowest vertex in the model) lies on the neck.
            int32_t bottom = 0;
            for (int32_t i = 1; i < mesh_vertex_count; ++i)
                if (mesh_base_vertices[i].y < mesh_base_vertices[bottom].y) bottom = i;
            const Vec4& b = mesh_screen_vertices[bottom];
            EXPECT_NEAR(b.x, neck_x, 10 * s) << hi << " " << time;
            EXPECT_NEAR(b.y, neck_y, 10 * s) << hi << " " << time;
            // The head is drawn over the figure: solid faces at the neck's column above it.
            int solid = 0;
            for (int j = std::max(0, static_cast<int>(neck_y - 20 * s)); j < static_cast<int>(neck_y); ++j)
                solid += frame[size_t(j) * w + static_cast<int>(neck_x)] != 0;
            EXPECT_GT(solid, 5 * s) << hi << " " << time;
        }
    }
}

TEST(Figure, DancesThroughScenesFourAndFiveInTheShow) {
    const int windows[][2] = {{68923, 69114}, {69255, 69967}, {70205, 71419}, {71501, 71718}, {71832, 74359},
                              {76001, 76522}, {76607, 77630}, {77702, 78315}, {78375, 80280}, {81051, 82261},
                              {82364, 84410}, {84599, 85009}, {85607, 87039}, {87311, 87587}, {88477, 94953}};
    for (int hi = 0; hi < 2; ++hi) {
        Harness h;
        h.video.box_answer = hi ? BoxAnswer::yes : BoxAnswer::no;
        h.first_clocks.stream_ms = 68880;
        h.script = [](RunPart part, int n, ScriptedClocks& c) {
            if (part == RunPart::stream) {
                c.stream_ms = 68880 + 20 * n;
                c.playing = c.stream_ms < 94935;
            }
            if (part == RunPart::module) c.order = 10, c.row = 63;
        };
        std::string folder = gray_png::folder();
        int beat_frames = 0, scene_four_frames = 0;
        double first_scene_four_mean = -1, later_mean = -1;
        std::vector<uint64_t> scene_five_palettes;
        h.look = [&](const OffscreenFrame& f) {
            if (run_probe.part != RunPart::stream) return;
            int t = run_probe.clock_ms, scene = run_probe.scene;
            if (scene >= 3)
                for (const auto& win : windows) beat_frames += win[0] < t && t < win[1];
            if ((scene == 4 && scene_four_frames++ == 0) || t == 72000) {
                double sum = 0;
                for (int j = 0; j < f.height; ++j)
                    for (int i = 0; i < f.width; ++i) sum += f.pixels[j * f.pitch + i];
                (t == 72000 ? later_mean : first_scene_four_mean) = sum / (f.width * f.height);
            }
            if (scene == 5) scene_five_palettes.push_back(palette_hash(f.palette));
            if (!folder.empty() && (t == 69000 || t == 72000 || t == 80000 || t == 91060 || t == 93000))
                gray_png::write(folder + (hi ? "figure_hi_" : "figure_lo_") + std::to_string(t) + ".png", f.pixels,
                                f.width, f.height, f.pitch);
        };
        ASSERT_EQ(h.run(""), 0);
        // The white fade at the start of scene 4 covers the figure too.
        EXPECT_GT(first_scene_four_mean, 240.0) << hi;
        EXPECT_LT(later_mean, 200.0) << hi;
        // Scene 5 strobes in random palettes.
        std::sort(scene_five_palettes.begin(), scene_five_palettes.end());
        EXPECT_GT(std::unique(scene_five_palettes.begin(), scene_five_palettes.end()) - scene_five_palettes.begin(), 3);
        // Four launches on every beat frame, from scene 3's last frames on.
        EXPECT_GT(beat_frames, 500) << hi;
        EXPECT_EQ(particle_ring_index, 4 * beat_frames % particle_count) << hi;
        EXPECT_EQ(figure_key_for_tests(), 152) << hi;
    }
}

TEST(Figure, ItsLinesStandOutFromTheShippedBackdropWhereverItDances) {
    // Every 100 ms from the end of scene 4's white fade to the end of scene 5: the core pixels
    // of the lines (three quarters of full strength or more, drawn alone on black) against the
    // mean of the backdrop beside them. The frame starts white, as the fade leaves it, so a
    // keyed pixel on the path shows as white: the trails and the white sky the dancer was lost in.
    for (int hi = 0; hi < 2; ++hi) {
        ArenaScope a;
        ASSERT_EQ(load_pictures(), 1);
        ASSERT_EQ(figure_prepare(), 1);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240, reach = hi ? 6 : 3;
        std::vector<uint8_t> backdrop(size_t(w) * h, 255);
        if (hi)
            backdrop_layer_hi(69700, 68913, 0, 0.0f, backdrop.data());
        else
            backdrop_layer_lo(69700, 68913, 0, 0.0f, backdrop.data());
        int64_t counted = 0, passed = 0;
        double worst_frame = 1.0;
        for (int t = 69700; t < 94935; t += 100) {
            std::vector<uint8_t> lines(size_t(w) * h, 0), shown = backdrop;
            draw_at(lines, t, hi);
            draw_at(shown, t, hi);
            int frame_counted = 0, frame_passed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (lines[y * w + x] < 192) continue;
                    int sum = 0, n = 0;
                    for (int v = std::max(0, y - reach); v <= std::min(h - 1, y + reach); ++v)
                        for (int u = std::max(0, x - reach); u <= std::min(w - 1, x + reach); ++u)
                            if (lines[v * w + u] == 0) sum += backdrop[v * w + u], ++n;
                    if (n == 0) continue;
                    ++frame_counted;
                    frame_passed += shown[y * w + x] - double(sum) / n >= 96.0;
                }
            ASSERT_GT(frame_counted, 0) << t;
            counted += frame_counted;
            passed += frame_passed;
            worst_frame = std::min(worst_frame, double(frame_passed) / frame_counted);
        }
        EXPECT_GE(double(passed) / double(counted), 0.95) << hi;
        EXPECT_GE(worst_frame, 0.9) << hi;
    }
}
