// Scene 3: the swaying mesh with particles launched on the beats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/beat_windows.h"
#include "core/random.h"
#include "core/testing.h"
#include "core/trig.h"
#include "gfx2d/glow_ball.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"
#include "gray_png.h"
#include "harness.h"
#include "scenes/stream/head_pipeline.h"
#include "scenes/stream/mesh_scene.h"
#include "shell/timeline.h"

namespace {

struct SceneScope {
    explicit SceneScope(int hi) {
        arena_create();
        depth_buffer_create(640, 480);  // room for either form
        prepared = hi ? mesh_scene_prepare_hi() : mesh_scene_prepare_lo();
        load_beat_windows();
    }
    ~SceneScope() { arena_destroy(); }
    int prepared;
};

double random_angle(int r) { return r * (1.0 / 32767) * 6.283184; }

}  // namespace

TEST(MeshScene, PreparesTheRingFromTheSeededSequenceFarBehindTheMesh) {
    struct Case { int hi; double radius; uint32_t seed; } cases[] = {{1, 7.5, 1798848000u}, {0, 25.0, 7u}};
    for (const Case& c : cases) {
        mesh_scene_seed = c.seed;
        SceneScope scene(c.hi);
        ASSERT_EQ(scene.prepared, 1);
        show_srand(c.seed);
        bool matched = true;
        for (const Vec4& p : particle_ring) {
            double a = random_angle(show_rand());
            matched = matched && p.x == c.radius * cosine(a) && p.y == c.radius * sine(a) && p.z == 400.0 &&
                      p.w == 1.0;
        }
        EXPECT_TRUE(matched) << c.hi;
        EXPECT_EQ(particle_ring_index, 0);
        EXPECT_EQ(view_offset.z, -100.0);
        EXPECT_EQ(view_offset.w, 1.0);
        EXPECT_EQ(mesh_angles.x, 0.0);
        EXPECT_EQ(mesh_angles.y, 0.0);  // the load-time turn is undone
        EXPECT_EQ(mesh_angles.z, 0.0);
    }
}

// The scene reads no clock: the run sequence hands it the calendar time in seconds.
TEST(MeshScene, TheRunSequenceSeedsItFromTheCalendarTime) {
    mesh_scene_seed = 0;
    Harness h;
    h.queued = {WindowMessage{WindowMessageKind::key_down, key_escape}};
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(h.run(""), 0);
    std::time_t after = std::time(nullptr);
    EXPECT_GE(mesh_scene_seed, static_cast<uint32_t>(before));
    EXPECT_LE(mesh_scene_seed, static_cast<uint32_t>(after));
}

TEST(MeshScene, PreparationFailsWhenTheMeshDoesNotFit) {
    arena_limit_for_tests(4096);
    arena_create();
    arena_limit_for_tests(0);
    EXPECT_EQ(mesh_scene_prepare_hi(), 0);
    arena_destroy();
}

TEST(MeshScene, AParticleLaunchedAtAngleZeroGlowsLeftOfTheCentre) {
    struct Case { int hi; ParticleMapping mapping; double x, radius; int width; } cases[] = {
        {1, {1.0, 320.0, 240.0, 0.0, 1.0, -50.0, glow_ball_hi, 0.0}, 258.45, 2.831, 640},
        {0, {0.5, 160.0, 120.0, 0.0, 0.5, -60.0, glow_ball_lo, 0.0}, 129.22, 1.416, 320},
    };
    for (const Case& c : cases) {
        SceneScope scene(c.hi);
        particle_ring[0] = {7.0 * cosine(0.0), 7.0 * sine(0.0), 18.75, 1.0};
        mesh_angles = {0.0, 0.0, 0.0, 1.0};
        mesh_transform_and_project();
        EXPECT_EQ(view_particles[0].x, 7.0);
        EXPECT_EQ(view_particles[0].y, 0.0);
        EXPECT_EQ(view_particles[0].z, -81.25);
        EXPECT_NEAR(projected_particles[0].w, -0.1137, 1e-4);
        // Only this particle is near enough to be drawn.
        int visible = 0;
        for (const Vec4& v : view_particles) visible += v.z < c.mapping.visible_below_z;
        EXPECT_EQ(visible, 1);

        const int height = c.width * 3 / 4;
        const double y = height / 2;
        std::vector<uint8_t> frame(size_t(c.width) * height, 0);
        draw_particles(frame.data(), c.mapping);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < c.width; ++i) {
                double d = std::hypot(i - c.x, j - y);
                uint8_t p = frame[size_t(j) * c.width + i];
                if (d > c.radius + 0.02) {
                    ASSERT_EQ(p, 0) << i << "," << j;
                }
                if (d < c.radius - 0.05) {
                    ASSERT_GT(p, 0) << i << "," << j;
                }
            }
    }
}

TEST(MeshScene, LaunchesFourParticlesOnEachBeatFrameAndTheRingWraps) {
    SceneScope scene(1);
    std::vector<uint8_t> frame(640 * 480, 0);
    particle_ring_index = 510;
    show_srand(77);
    double a[8];
    for (double& v : a) v = random_angle(show_rand());
    show_srand(77);
    auto launched = [](int i, double angle) {
        const Vec4& p = particle_ring[i];
        return p.x == 7.0 * cosine(angle) && p.y == 7.0 * sine(angle) && p.z == 18.75 && p.w == 1.0;
    };
    mesh_scene_layer_hi(39000, 38700, 20, 0.0f, frame.data());  // inside window 1 (38959-39305)
    EXPECT_EQ(particle_ring_index, 2);
    EXPECT_TRUE(launched(510, a[0]));
    EXPECT_TRUE(launched(511, a[1]));
    EXPECT_TRUE(launched(0, a[2]));
    EXPECT_TRUE(launched(1, a[3]));
    EXPECT_EQ(particle_ring[2].z, 400.0 + 20 * 0.025);  // drifted, not launched

    mesh_scene_layer_hi(39020, 38700, 20, 0.0f, frame.data());  // the same window: four more
    EXPECT_EQ(particle_ring_index, 6);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(launched(2 + i, a[4 + i])) << i;
    EXPECT_EQ(particle_ring[510].z, 18.75 + 20 * 0.025);

    mesh_scene_layer_hi(39400, 38700, 380, 0.0f, frame.data());  // between windows 1 and 2
    EXPECT_EQ(particle_ring_index, 6);
    EXPECT_EQ(particle_ring[2].z, 18.75 + 380 * 0.025);
}

TEST(MeshScene, SwaysWithAPhaseThatWrapsOnceBySixPointTwoEightThreeOneEightFour) {
    SceneScope scene(0);
    ASSERT_EQ(mesh_scene_prepare_hi(), 1);  // both twins from their preparations
    std::vector<uint8_t> frame(640 * 480, 0);
    mesh_scene_layer_lo(38000, 38700, 6283, 0.0f, frame.data());
    EXPECT_EQ(mesh_angles.x, sine(6283 * 0.001) * 0.2356194);  // 6.283 is not yet past the limit
    EXPECT_EQ(mesh_angles.y, cosine(6283 * 0.001) * 0.785398);
    mesh_scene_layer_lo(38010, 38700, 10, 0.0f, frame.data());
    EXPECT_NEAR(mesh_angles.x, sine(0.009816) * 0.2356194, 1e-13);
    EXPECT_NEAR(mesh_angles.y, cosine(0.009816) * 0.785398, 1e-13);
    EXPECT_EQ(mesh_angles.z, 0.0);
    // The other twin has its own phase.
    mesh_scene_layer_hi(38020, 38700, 500, 0.0f, frame.data());
    EXPECT_EQ(mesh_angles.x, sine(500 * 0.001) * 0.2356194);
}

TEST(MeshScene, AFrameWithoutTimeOrBeatRedrawsTheSameImageAndOnlyTheHeadAtFirst) {
    for (int hi = 0; hi < 2; ++hi) {
        SceneScope scene(hi);
        const int w = hi ? 640 : 320, h = hi ? 480 : 240;
        auto layer = hi ? mesh_scene_layer_hi : mesh_scene_layer_lo;
        std::vector<uint8_t> first(size_t(w) * h, 0), second(size_t(w) * h, 0);
        layer(38000, 38700, 0, 0.0f, first.data());
        layer(38000, 38700, 0, 0.0f, second.data());
        EXPECT_EQ(first, second) << hi;

        // Nothing but the head: every lit pixel lies inside the box of the mapped vertices,
        // which sits around the centre of the frame.
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (int32_t i = 0; i < mesh_vertex_count; ++i) {
            x0 = std::min(x0, mesh_screen_vertices[i].x), x1 = std::max(x1, mesh_screen_vertices[i].x);
            y0 = std::min(y0, mesh_screen_vertices[i].y), y1 = std::max(y1, mesh_screen_vertices[i].y);
        }
        EXPECT_LT(x0, w / 2) << hi;
        EXPECT_GT(x1, w / 2) << hi;
        EXPECT_LT(y0, h / 2) << hi;
        EXPECT_GT(y1, h / 2) << hi;
        int lit = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (first[size_t(j) * w + i] != 0) {
                    ++lit;
                    ASSERT_TRUE(i >= x0 - 1 && i <= x1 + 1 && j >= y0 - 1 && j <= y1 + 1) << i << "," << j;
                }
        EXPECT_GT(lit, hi ? 1500 : 350) << hi;
    }
}

TEST(MeshScene, SwaysOverTheBumpSurfaceWithParticlesOnTheBeatsInTheShow) {
    // Scene 3 of the real run, 20 ms a frame, through the first beat windows.
    for (int hi = 0; hi < 2; ++hi) {
        Harness h;
        h.video.box_answer = hi ? BoxAnswer::yes : BoxAnswer::no;
        h.first_clocks.stream_ms = 38600;
        h.script = [](RunPart part, int n, ScriptedClocks& c) {
            if (part == RunPart::stream) {
                c.stream_ms = 38600 + 20 * n;
                c.playing = c.stream_ms <= 41500;
            }
            if (part == RunPart::module) c.order = 10, c.row = 63;
        };
        std::string folder = gray_png::folder();
        int beat_frames = 0;
        const int windows[][2] = {{38959, 39305}, {39410, 39851}, {40055, 40283}, {40410, 40597},
                                  {40703, 40942}, {41010, 41267}, {41411, 42006}};
        h.look = [&](const OffscreenFrame& f) {
            if (run_probe.part != RunPart::stream) return;
            int t = run_probe.clock_ms;
            if (run_probe.scene == 3)
                for (const auto& win : windows) beat_frames += win[0] < t && t < win[1];
            if (!folder.empty() && (t == 39000 || t == 39300 || t == 40000 || t == 41400))
                gray_png::write(folder + (hi ? "mesh_hi_" : "mesh_lo_") + std::to_string(t) + ".png", f.pixels,
                                f.width, f.height, f.pitch);
        };
        ASSERT_EQ(h.run(""), 0);
        EXPECT_GT(beat_frames, 50) << hi;
        EXPECT_EQ(particle_ring_index, 4 * beat_frames % particle_count) << hi;
    }
}

TEST(MeshScene, JoinsTheChainsAndTheMiddleOfSceneThree) {
    for (int hi = 0; hi < 2; ++hi) {
        int count = 0;
        const Preparation* chain = preparation_chain(hi, &count);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(chain[i].name);
        auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        const std::string mesh = hi ? "mesh_scene_prepare_hi" : "mesh_scene_prepare_lo";
        ASSERT_LT(at(mesh), count) << hi;
        EXPECT_GT(at(mesh), at("prepare_cloud_scene")) << hi;
        EXPECT_LT(at(mesh), at("bump_prepare")) << hi;
        // The depth buffer comes first but for the pictures, at the mode's frame size.
        const long depth = at("depth_buffer_create");
        ASSERT_LT(depth, count) << hi;
        EXPECT_EQ(depth, at("load_pictures") < count ? 1 : 0) << hi;
        arena_create();
        int32_t before = arena.remaining;
        EXPECT_EQ(chain[depth].run(), 1);
        EXPECT_EQ(before - arena.remaining, (hi ? 640 * 480 : 320 * 240) * 4) << hi;
        arena_destroy();

        const SceneListEntry& scene = scene_list(hi)[3];
        ASSERT_EQ(scene.layer_count, 3u);
        EXPECT_EQ(scene.layers[1], hi ? mesh_scene_layer_hi : mesh_scene_layer_lo);
    }
}
