// The tube flight: its points, the depth window, the camera moves, the noise and the whole
// stretch of scenes 6 to 17 run through the real run sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/numeric.h"
#include "core/random.h"
#include "core/trig.h"
#include "gfx3d/line.h"
#include "harness.h"
#include "scenes/stream/tube.h"
#include "shell/testing.h"
#include "shell/timeline.h"

namespace {

std::vector<uint8_t> hi_frame(uint8_t fill = 0) { return std::vector<uint8_t>(640 * 480, fill); }
std::vector<uint8_t> lo_frame(uint8_t fill = 0) { return std::vector<uint8_t>(320 * 240, fill); }

// The tube as described, drawn point by point: usable points are in front of the projection
// plane and less than 512 deep; each draws to the same point of the next slice and to the next
// point of its ring.
std::vector<uint8_t> reference_tube(bool hi) {
    const int W = hi ? 640 : 320, H = hi ? 480 : 240;
    std::vector<uint8_t> frame(static_cast<size_t>(W) * H, 0);
    std::vector<Vec4> cam(tube_points(), tube_points() + tube_point_count);
    Matrix4 m;
    matrix_identity(&m);
    matrix_rotate(&m, &tube_angles);
    matrix_translate(&m, &tube_offset);
    transform_vertices(&m, cam.data(), tube_point_count);
    std::vector<Vec4> proj = cam;
    matrix_identity(&m);
    matrix_perspective(&m, 1.0471973f, 1.0f, 512.0f);
    transform_vertices(&m, proj.data(), tube_point_count);
    auto usable = [&](int n) { return proj[n].w > 0 && cam[n].z < 512; };
    auto level = [&](int n) { return 255 - (trunc_int(std::fabs(cam[n].z * 0.498046875)) & 255); };
    auto sx = [&](int n) { return static_cast<float>((proj[n].x / proj[n].w + 320) * (hi ? 1.0 : 0.5)); };
    auto sy = [&](int n) { return static_cast<float>((proj[n].y / proj[n].w + 240) * (hi ? 1.0 : 0.5)); };
    for (int i = 0; i <= 126; ++i)
        for (int k = 0; k < 8; ++k)
            for (int r = 0; r < 2; ++r) {
                int p = 16 * i + 8 * r + k;
                if (!usable(p)) continue;
                int q = 16 * (i + 1) + 8 * r + k;
                if (usable(q))
                    draw_line(frame.data(), sx(p), sy(p), sx(q), sy(q), level(p), level(q), hi ? 1.0f : 0.5f, W, H);
                q = 16 * i + 8 * r + (k + 1) % 8;
                if (usable(q))
                    draw_line(frame.data(), sx(p), sy(p), sx(q), sy(q), level(p), level(q), hi ? 2.0f : 1.0f, W, H);
            }
    return frame;
}

}  // namespace

TEST(Tube, PreparesTwoTubesWindingAroundEachOther) {
    tube_offset = {1, 2, 3, 4};
    tube_angles = {5, 6, 7, 8};
    ASSERT_EQ(tube_prepare(), 1);
    EXPECT_EQ(tube_offset.z, -2048.0);
    EXPECT_EQ(tube_offset.x, 0.0);
    EXPECT_EQ(tube_offset.w, 1.0);
    EXPECT_EQ(tube_angles.x, 0.0);
    EXPECT_EQ(tube_angles.y, 0.0);
    EXPECT_EQ(tube_angles.w, 1.0);
    const Vec4* p = tube_points();
    EXPECT_EQ(p[0].x, 160.0);
    EXPECT_EQ(p[0].y, 0.0);
    EXPECT_NEAR(p[8].x, -96.0, 1e-9);
    EXPECT_NEAR(p[8].y, 128 * sine(3.141592), 1e-12);
    for (int a = 0; a < tube_slices; ++a) {
        // Both rings of a slice are circles of radius 32 around centres 128 from the axis,
        // on opposite sides.
        double ca[2] = {0, 0}, cb[2] = {0, 0};
        for (int k = 0; k < 8; ++k) {
            ca[0] += p[16 * a + k].x / 8, ca[1] += p[16 * a + k].y / 8;
            cb[0] += p[16 * a + 8 + k].x / 8, cb[1] += p[16 * a + 8 + k].y / 8;
        }
        ASSERT_NEAR(std::hypot(ca[0], ca[1]), 128, 1e-3) << a;
        ASSERT_NEAR(ca[0] + cb[0], 0, 1e-3) << a;
        ASSERT_NEAR(ca[1] + cb[1], 0, 1e-3) << a;
        for (int n = 16 * a; n < 16 * a + 16; ++n) {
            const double* c = n < 16 * a + 8 ? ca : cb;
            ASSERT_NEAR(std::hypot(p[n].x - c[0], p[n].y - c[1]), 32, 1e-3) << n;
            ASSERT_EQ(p[n].z, 32.0 * a);
            ASSERT_EQ(p[n].w, 1.0);
        }
    }
    // One turn every 64 slices; half a turn (32 slices) maps each tube onto the other.
    EXPECT_NEAR(p[16 * 64].x, p[0].x, 1e-3);
    EXPECT_NEAR(p[16 * 64].y, p[0].y, 1e-3);
    EXPECT_NEAR(p[16 * 32 + 8 + 3].x, p[3].x, 1e-3);
    EXPECT_NEAR(p[16 * 32 + 8 + 3].y, p[3].y, 1e-3);
}

TEST(Tube, DepthWindowAndFading) {
    struct Case { double z, w; int intensity; } cases[] = {
        {512, 1, -1}, {511.999, 1, 1}, {511, 1, 1}, {509, 1, 2}, {256, 1, 128}, {0, 1, 255},
        {-100, 0.1, 206}, {-50, 0, -1}, {-50, -0.5, -1}, {5000, 1, -1},
    };
    for (const Case& c : cases) {
        const Vec4 cam = {0, 0, c.z, 1}, proj = {0, 0, 0, c.w};
        EXPECT_EQ(tube_point_intensity(cam, proj), c.intensity) << c.z;
    }
    // The projection plane of the flight lies at about -109.4.
    Matrix4 m;
    matrix_identity(&m);
    matrix_perspective(&m, 1.0471973f, 1.0f, 512.0f);
    Vec4 near_plane[2] = {{0, 0, -109.4, 1}, {0, 0, -109.5, 1}};
    Vec4 projected[2] = {near_plane[0], near_plane[1]};
    transform_vertices(&m, projected, 2);
    EXPECT_GT(tube_point_intensity(near_plane[0], projected[0]), 0);
    EXPECT_EQ(tube_point_intensity(near_plane[1], projected[1]), -1);
}

TEST(Tube, LayerDrawsTheUsablePointsSegments) {
    tube_prepare();
    struct Case { Vec4 offset, angles; } cases[] = {
        {{0, 0, -2048, 1}, {0, 0, 0, 1}},            // slice 80 exactly 512 deep: left out
        {{0, 0, -2049, 1}, {0, 0, 0, 1}},            // slice 80 at 511: drawn with intensity 1
        {{0, 0, -2600, 1}, {0, -3.141592, 0, 1}},    // looking back
        {{0, 0, -2900, 1}, {-2.5, -3.141592, 0, 1}}, // rolling
        {{-40, 63, -3071, 1}, {0, 0, 0, 1}},         // shaken
    };
    for (const Case& c : cases) {
        for (bool hi : {true, false}) {
            tube_offset = c.offset;
            tube_angles = c.angles;
            const std::vector<uint8_t> expected = reference_tube(hi);
            std::vector<uint8_t> frame = hi ? hi_frame() : lo_frame();
            (hi ? tube_layer_hi : tube_layer_lo)(0, 0, 0, 0.0f, frame.data());
            EXPECT_EQ(tube_offset.z, c.offset.z);  // no time passed
            int lit = 0;
            for (uint8_t v : frame) lit += v != 0;
            EXPECT_GT(lit, hi ? 8000 : 2000) << c.offset.z;
            EXPECT_TRUE(frame == expected) << c.offset.z << (hi ? " hi" : " lo");
        }
    }
}

TEST(Tube, FlightWrapsBetweenMinus3072AndMinus2048) {
    tube_prepare();
    std::vector<uint8_t> frame = lo_frame();
    for (int n = 1; n <= 300; ++n) {
        tube_layer_lo(0, 0, 16, 0.0f, frame.data());
        double expected = -2048 - 8.0 * (n % 128);
        ASSERT_EQ(tube_offset.z, expected) << n;
    }
    struct Case { double start; int delta; double after; } cases[] = {
        {-2048, 0, -2048}, {-3064, 8, -3068}, {-3064, 16, -2048}, {-2048, 3000, -2524},
        // A frame longer than 2048 ms leaves it below -3072 until a later frame wraps it back.
        {-2048, 5000, -3524}, {-3524, 0, -2500},
    };
    for (const Case& c : cases) {
        tube_offset.z = c.start;
        tube_layer_lo(0, 0, c.delta, 0.0f, frame.data());
        EXPECT_EQ(tube_offset.z, c.after) << c.start << " " << c.delta;
    }
}

TEST(Tube, WrapDoesNotJump) {
    // 1024 deeper the helix looks the same, so the frames on both sides of the wrap match.
    tube_prepare();
    std::vector<uint8_t> a = hi_frame(), b = hi_frame();
    tube_offset.z = -2100;
    tube_layer_hi(0, 0, 0, 0.0f, a.data());
    tube_offset.z = -3124 + 8;
    tube_layer_hi(0, 0, 16, 0.0f, b.data());
    ASSERT_EQ(tube_offset.z, -2100);  // wrapped: the same picture
    EXPECT_TRUE(a == b);
    std::fill(b.begin(), b.end(), 0);
    tube_offset.z = -3123;  // just before the wrap
    tube_layer_hi(0, 0, 0, 0.0f, b.data());
    std::fill(a.begin(), a.end(), 0);
    tube_offset.z = -2099;
    tube_layer_hi(0, 0, 0, 0.0f, a.data());
    int differ = 0, lit = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        lit += a[i] != 0;
        differ += std::abs(a[i] - b[i]) > 24;
    }
    EXPECT_GT(lit, 10000);
    EXPECT_LT(differ, lit / 20) << differ << " of " << lit;
}

TEST(TubeCamera, TurnBackReachesHalfATurnAndHolds) {
    tube_prepare();
    for (int n = 1; n <= 19; ++n) {
        tube_turn_back_layer(0, 96215, 16, 0.0f, nullptr);
        ASSERT_GT(tube_angles.y, -3.141592) << n;  // 304 ms: not yet
    }
    EXPECT_NEAR(tube_angles.y, -3.04, 1e-9);
    tube_turn_back_layer(0, 96215, 16, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.y, -3.141592);
    tube_angles.y = -1.0;  // once done it no longer touches the angle
    tube_turn_back_layer(0, 96215, 16, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.y, -1.0);
    // A new start turns again.
    tube_turn_back_layer(0, 123, 100, 0.0f, nullptr);
    EXPECT_NEAR(tube_angles.y, -2.0, 1e-12);
}

TEST(TubeCamera, FullTurnEndsLookingBack) {
    tube_prepare();
    tube_angles.y = -3.141592;
    double y = -3.141592;
    int frames = 0;
    do {
        tube_full_turn_layer(0, 97495, 20, 0.0f, nullptr);
        y += 0.2;
        ++frames;
        if (y > 3.141592) break;
        ASSERT_NEAR(tube_angles.y, y, 1e-9) << frames;
    } while (frames < 100);
    EXPECT_EQ(frames, 32);  // 640 ms: one whole turn at 10 radians a second
    EXPECT_EQ(tube_angles.y, -3.141592);
    tube_full_turn_layer(0, 97495, 20, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.y, -3.141592);
}

TEST(TubeCamera, RollRestartsInTheNextScene) {
    tube_prepare();
    tube_roll_layer(0, 98867, 16, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.x, 0 - 16 * 0.01);
    for (int n = 0; n < 9; ++n) tube_roll_layer(0, 98867, 16, 0.0f, nullptr);
    EXPECT_NEAR(tube_angles.x, -1.6, 1e-9);
    tube_roll_layer(0, 99141, 16, 0.0f, nullptr);  // scene 16: from level again
    EXPECT_EQ(tube_angles.x, 0 - 16 * 0.01);
    // It stops at a whole turn and holds for the rest of the scene.
    tube_roll_layer(0, 99141, 700, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.x, -6.283184);
    tube_roll_layer(0, 99141, 16, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.x, -6.283184);
    // A first frame longer than a whole turn is clamped too.
    tube_roll_layer(0, 1, 1000, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.x, -6.283184);
}

TEST(TubeCamera, ShakeLevelsTheViewAndJumpsSideways) {
    tube_prepare();
    tube_angles = {-1, -3.141592, 0.5, 1};
    tube_offset.z = -2500;
    show_srand(4711);
    const int r1 = show_rand(), r2 = show_rand(), after = show_rand();
    show_srand(4711);
    tube_shake_layer(0, 0, 16, 0.0f, nullptr);
    EXPECT_EQ(tube_angles.x, 0.0);
    EXPECT_EQ(tube_angles.y, 0.0);
    EXPECT_EQ(tube_angles.z, 0.0);
    EXPECT_EQ(tube_offset.x, 64 - r1 / 32767.0 * 128);
    EXPECT_EQ(tube_offset.y, 64 - r2 / 32767.0 * 128);
    EXPECT_EQ(tube_offset.z, -2500.0);
    EXPECT_EQ(show_rand(), after);  // exactly two draws
    for (int n = 0; n < 1000; ++n) {
        tube_shake_layer(0, 0, 16, 0.0f, nullptr);
        ASSERT_GE(tube_offset.x, -64.0);
        ASSERT_LE(tube_offset.x, 64.0);
        ASSERT_GE(tube_offset.y, -64.0);
        ASSERT_LE(tube_offset.y, 64.0);
    }
}

TEST(Noise, RunsOfRandomColourThatLeaveTheLastColumn) {
    struct Case { bool hi; int W, H, mask, min; } cases[] = {{true, 640, 480, 15, 8}, {false, 320, 240, 7, 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(static_cast<size_t>(c.W) * c.H, 0xA5);
        show_srand(99);
        (c.hi ? noise_layer_hi : noise_layer_lo)(0, 0, 16, 0.0f, frame.data());
        const int next = show_rand();
        show_srand(99);
        for (int y = 0; y < c.H; ++y) {
            int x = 0;
            while (x < c.W - 1) {
                int length = (show_rand() & c.mask) + c.min;
                const int colour = show_rand() & 255;
                for (int i = 0; i < length && x < c.W - 1; ++i, ++x)
                    ASSERT_EQ(frame[y * c.W + x], colour) << x << "," << y;
            }
            ASSERT_EQ(frame[y * c.W + c.W - 1], 0xA5) << y;
        }
        EXPECT_EQ(show_rand(), next) << c.W;  // the same number of draws
    }
}

namespace {

// Runs the real show through the tube flight at about 60 frames a second: the stream clock
// jumps to 94000 ms (scenes 0 to 5 are caught up one a frame) and then runs to the cloud scene.
struct FlightFrame {
    int scene, clock;
    Vec4 offset, angles;
    std::vector<uint8_t> pixels;
};

int idle_layer(int, int, int, float, uint8_t*) { return 0; }

std::vector<FlightFrame> fly(BoxAnswer mode) {
    // The show's lists, with a layer that draws nothing in the earlier scenes that have none
    // yet (a scene without layers ends the stream part).
    static SceneListEntry lists[2][scene_count];
    for (int hi = 0; hi < 2; ++hi) {
        scene_lists_replace_for_tests(nullptr, nullptr);
        for (int i = 0; i < scene_count; ++i) {
            lists[hi][i] = scene_list(hi)[i];
            if (i < 6 && lists[hi][i].layer_count == 0) lists[hi][i] = {lists[hi][i].start_ms, 1, {idle_layer}};
        }
    }
    scene_lists_replace_for_tests(lists[1], lists[0]);
    std::vector<FlightFrame> frames;
    Harness h;
    h.video.box_answer = mode;
    h.first_clocks.stream_ms = 94000;
    h.script = [](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::module) {  // straight to the module's last row
            c.order = 10;
            c.row = 63;
            return;
        }
        c.stream_ms = n < 8 ? 94000 + 120 * n : 94935 + (n - 8) * 1000 / 60;
        c.playing = c.stream_ms < 100200;
    };
    h.look = [&](const OffscreenFrame& f) {
        if (run_probe.part != RunPart::stream) return;
        FlightFrame ff{run_probe.scene, run_probe.clock_ms, tube_offset, tube_angles, {}};
        for (int y = 0; y < f.height; ++y) ff.pixels.insert(ff.pixels.end(), f.pixels + y * f.pitch, f.pixels + y * f.pitch + f.width);
        frames.push_back(std::move(ff));
    };
    h.run("");
    scene_lists_replace_for_tests(nullptr, nullptr);
    return frames;
}

// The camera layers keep their state for the run; the tube's preparation starts each flight afresh.
void check_flight(BoxAnswer mode) {
    const std::vector<FlightFrame> frames = fly(mode);
    const int W = mode == BoxAnswer::yes ? 640 : 320;
    int seen[scene_count] = {};
    for (size_t i = 1; i < frames.size(); ++i) {
        const FlightFrame& f = frames[i];
        const FlightFrame& prev = frames[i - 1];
        ++seen[f.scene];
        if (f.scene < 6 || f.scene > 17) continue;
        const bool first = f.scene != prev.scene;
        const bool last = i + 1 == frames.size() || frames[i + 1].scene != f.scene;
        int lit = 0;
        for (uint8_t v : f.pixels) lit += v != 0;
        if (f.scene == 9 || f.scene == 11 || f.scene == 13) {
            // Noise: the flight pauses and the last column keeps what the frame before left.
            EXPECT_EQ(f.offset.z, prev.offset.z);
            for (size_t y = 0; y < f.pixels.size() / W; ++y)
                ASSERT_EQ(f.pixels[y * W + W - 1], prev.pixels[y * W + W - 1]) << f.scene << " row " << y;
            EXPECT_GT(lit, static_cast<int>(f.pixels.size()) * 9 / 10);
            continue;
        }
        EXPECT_GT(lit, static_cast<int>(f.pixels.size()) / 50) << "scene " << f.scene << " at " << f.clock;
        EXPECT_GT(f.offset.z, -3072.0);
        EXPECT_LE(f.offset.z, -2048.0);
        if (f.scene == 6) {
            EXPECT_EQ(f.angles.y, 0.0);
        }
        if ((f.scene == 7 || f.scene == 8) && last) {
            EXPECT_EQ(f.angles.y, -3.141592) << f.scene;
        }
        if (f.scene >= 10 && f.scene <= 16) {
            EXPECT_EQ(f.angles.y, -3.141592) << f.scene;
        }
        if ((f.scene == 15 || f.scene == 16) && first) {
            EXPECT_EQ(f.angles.x, 0 - (f.clock - prev.clock) * 0.01) << f.scene;
        }
        if (f.scene == 17) {
            EXPECT_EQ(f.angles.x, 0.0);
            EXPECT_EQ(f.angles.y, 0.0);
            EXPECT_NE(f.offset.x, prev.offset.x);
        }
    }
    for (int s = 6; s <= 18; ++s) EXPECT_GT(seen[s], 0) << s;
}

}  // namespace

TEST(TubeFlight, HighResScenesSixToSeventeen) { check_flight(BoxAnswer::yes); }
TEST(TubeFlight, LowResScenesSixToSeventeen) { check_flight(BoxAnswer::no); }
