// The textured bauble: its offset tables, the ball compared byte for byte with a direct per-pixel
// evaluation of its definition, the rim, the poles and seam, and the layer's swing, caption, slide,
// spin, drift and shrink.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/arena.h"
#include "core/heap.h"
#include "core/random.h"
#include "core/testing.h"
#include "core/trig.h"
#include "gfx2d/fractal_cloud.h"
#include "gfx2d/pictures.h"
#include "gfx3d/line.h"
#include "picture_fixture.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/testing.h"

namespace {

struct ArenaScope {
    ArenaScope() { arena_create(); }
    ~ArenaScope() { arena_destroy(); }
};

struct Form {
    int hi, width, height;
    double cx, cy, radius;
    int bough_x, caption_x, caption_y;
    float knot_x;
    int knot_y, stroke_bottom;
    double swing, slide_speed, drift_x, drift_y;
    int (*prepare)();
    int (*layer)(int, int, int, float, uint8_t*);
    void (*draw)(uint8_t*, const Sphere*, int32_t, int32_t);
};
const Form forms[] = {
    {1, 640, 480, 380, 180, 50, 301, 182, 300, 380, 95, 130, 2, 0.05999999999879999, -0.006, 0.006,
     sphere_prepare_hi, sphere_layer_hi, sphere_draw_hi},
    {0, 320, 240, 190, 90, 25, 150, 91, 150, 190, 47, 65, 1, 0.030000000003, -0.003, 0.003,
     sphere_prepare_lo, sphere_layer_lo, sphere_draw_lo},
};

uint64_t lcg(uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
}

// How often the reference met the cases that need care.
struct Reach {
    long poles = 0, seams = 0, blended = 0, solid = 0;
};

// The ball from its definition alone: every pixel of the frame is tested against the circle, the
// normal is worked out afresh for each pixel, and only the two indices that may reach 256 are
// brought back into the tables (latitude held at 255, longitude wrapped to 0).
void reference_ball(const Sphere& s, int uo, int vo, int width, int height, std::vector<uint8_t>& frame, Reach& reach) {
    const Vec4& rv = s.radius_vector;
    const double r = std::sqrt(rv.x * rv.x + rv.y * rv.y + rv.z * rv.z);
    const double l = 1 / (r + 0.000001);
    const Vec4* axes[3] = {&s.first_axis, &s.second_axis, &s.third_axis};
    double a[3][3];
    for (int k = 0; k < 3; ++k) {
        a[k][0] = axes[k]->x * l;
        a[k][1] = axes[k]->y * l;
        a[k][2] = axes[k]->z * l;
    }
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const double dx = col - s.position.x, dy = row - s.position.y;
            const double q = r * r - dx * dx - dy * dy;
            if (q < 0) continue;
            const double z = std::sqrt(q);
            const double e = r - std::sqrt(dx * dx + dy * dy);
            double n[3];
            for (int c = 0; c < 3; ++c) n[c] = dx * a[0][c] + dy * a[1][c] + z * a[2][c];
            const double latitude = arcsine(n[2]);
            double longitude = arccosine(n[0] / cosine(latitude));
            if (n[1] < 0) longitude = 6.283184 - longitude;
            long i = std::lrint((latitude + 1.570796) * 81.48734781601175);
            long j = std::lrint(longitude * 40.743673908005874);
            if (i == 256) i = 255, ++reach.poles;
            if (j == 256) j = 0, ++reach.seams;
            if (i < 0 || i > 255 || j < 0 || j > 255) {
                ADD_FAILURE() << "index " << i << "," << j << " at " << col << "," << row;
                return;
            }
            const int u = ((s.u_table[i * 256 + j] + uo) % 256 + 256) % 256;
            const int v = ((s.v_table[i * 256 + j] + vo) % 256 + 256) % 256;
            const int texel = s.texture[v * 256 + u];
            uint8_t& p = frame[static_cast<size_t>(row) * width + col];
            if (e >= 1.5) {
                p = static_cast<uint8_t>(texel);
                ++reach.solid;
            } else {
                const long k = std::lrint(e * 255 * 0.6666666666666666);
                p = static_cast<uint8_t>(((256 - k) * p + (k + 1) * texel) >> 8);
                ++reach.blended;
            }
        }
}

// A record of the test's own: tables and texture it chooses, axes from angles.
struct OwnBall {
    std::vector<uint8_t> texture = std::vector<uint8_t>(65536, 0);
    std::vector<uint16_t> u = std::vector<uint16_t>(65536, 0);
    std::vector<uint16_t> v = std::vector<uint16_t>(65536, 0);
    Sphere record{};
    OwnBall() {
        record.texture = texture.data();
        record.u_table = u.data();
        record.v_table = v.data();
        turn({1.570796, 0, 0, 1});
    }
    void turn(Vec4 angles) {
        Matrix4 m;
        matrix_identity(&m);
        matrix_rotate(&m, &angles);
        matrix_to_axes(&m, &record);
    }
    void place(double x, double y, double radius) {
        record.position = {x, y, 0, 0};
        record.radius_vector = {radius, 0, 0, 0};
    }
    void randomise(uint64_t& seed) {
        for (uint8_t& t : texture) t = static_cast<uint8_t>(lcg(seed));
        for (uint16_t& x : u) x = static_cast<uint16_t>(lcg(seed) & 255);
        for (uint16_t& x : v) x = static_cast<uint16_t>(lcg(seed) & 255);
    }
};

std::vector<uint8_t> random_frame(const Form& f, uint64_t& seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height);
    for (uint8_t& p : frame) p = static_cast<uint8_t>(lcg(seed));
    return frame;
}

// The egg-crate height field of the offset tables, from its definition.
std::vector<int> egg_crate() {
    std::vector<double> angle(256);
    double a = 0.0;
    for (int k = 0; k < 256; ++k, a += 0.147262125) angle[k] = a;
    std::vector<int> h(65536);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            h[i * 256 + j] = static_cast<int>(255 * (0.5 + 0.5 * sine(angle[i]) * sine(angle[j])));
    return h;
}

void expect_tables(const Sphere* s, int strength, const char* what) {
    static const std::vector<int> h = egg_crate();
    int flat = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            int here = h[i * 256 + j], right = h[i * 256 + (j + 1) % 256], below = h[((i + 1) % 256) * 256 + j];
            ASSERT_EQ(s->u_table[i * 256 + j], ((j + strength * (here - right)) % 256 + 256) % 256) << what << i << "," << j;
            ASSERT_EQ(s->v_table[i * 256 + j], ((i + strength * (here - below)) % 256 + 256) % 256) << what << i << "," << j;
            flat += here == right && here == below;
        }
    EXPECT_GT(flat, 0) << what;
}

}  // namespace

TEST(Sphere, CreateBuildsEggCrateOffsetsAndFreesItsHeightField) {
    ArenaScope a;
    std::vector<uint8_t> texture(65536, 7);
    for (int strength : {1, 3, -2}) {
        // Whatever 4-byte step the arena stands on, the record comes aligned for its doubles.
        if (reinterpret_cast<uintptr_t>(arena.next) % 8 == 0) arena_alloc(4);
        size_t before = mallinfo2().uordblks;
        Sphere* s = sphere_create(texture.data(), strength);
        size_t after = mallinfo2().uordblks;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % alignof(Sphere), 0u);
        EXPECT_LT(after, before + 65536) << "the 64 KiB height field is given back";
        EXPECT_EQ(s->texture, texture.data());
        expect_tables(s, strength, "strength ");
    }
}

TEST(Sphere, CreateAndPreparationsFailWithoutTheirMemory) {
    std::vector<uint8_t> texture(65536, 0);
    // 0: no room for the record; 1: the record fits but not the tables; 2: no heap block.
    for (int cut = 0; cut < 3; ++cut) {
        ArenaScope a;
        if (cut == 0) arena_alloc(arena.remaining - 8);
        if (cut == 1) arena_alloc(arena.remaining - 131072 - 512);
        if (cut == 2) heap_fail_in(0);
        EXPECT_EQ(sphere_create(texture.data(), 1), nullptr) << cut;
        heap_fail_in(-1);
    }
    for (const Form& f : forms)
        for (int cut = 0; cut < 3; ++cut) {
            ArenaScope a;
            if (cut == 0) arena_alloc(arena.remaining - 65000);  // not even the texture
            if (cut == 1) arena_alloc(arena.remaining - 65536 - 131072 - 512);
            if (cut == 2) heap_fail_in(0);
            EXPECT_EQ(f.prepare(), 0) << f.hi << " " << cut;
            heap_fail_in(-1);
        }
}

TEST(Sphere, PreparationsPlaceTheBallAndLeaveTheGeneratorWhereACloudDoes) {
    std::vector<uint8_t> cloud(65536);
    show_srand(99);
    fractal_cloud(cloud.data(), cloud_seed, cloud_roughness);
    const int after_cloud = show_rand();
    for (const Form& f : forms) {
        ArenaScope a;
        show_srand(12345);
        ASSERT_EQ(f.prepare(), 1);
        EXPECT_EQ(show_rand(), after_cloud) << f.hi;
        const Sphere* s = sphere_for_tests(f.hi);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->position.x, f.cx);
        EXPECT_EQ(s->position.y, f.cy);
        EXPECT_EQ(s->radius_vector.x, f.radius);
        EXPECT_EQ(s->radius_vector.y, 0.0);
        EXPECT_EQ(s->radius_vector.z, 0.0);
        EXPECT_EQ(std::vector<uint8_t>(s->texture, s->texture + 65536), cloud) << f.hi;
        expect_tables(s, 1, f.hi ? "hi " : "lo ");
        const Vec4& angles = sphere_angles_for_tests();
        EXPECT_EQ(angles.x, 1.570796);
        EXPECT_EQ(angles.y, 0.0);
        EXPECT_EQ(angles.z, 0.0);
        EXPECT_EQ(angles.w, 1.0);
    }
}

static void draw_matches_a_direct_evaluation() {
    struct Turn {
        Vec4 angles;
    };
    const Turn turns[] = {{{1.570796, 0, 0, 1}},    {{0, 0, 0, 1}},          {{0.3, 2.5, 0, 1}},
                          {{5.9, 4.0, 0, 1}},       {{1.570796, -1.570796, 0, 1}}, {{2.0, 0.7, 1.1, 1}},
                          {{3.141592, 4.712388, 0, 1}}};
    // Centre and radius in high-res pixels; low-res takes half of each. Whole, fractional, tiny,
    // and cut by each edge of the frame and by all four at once.
    struct Place {
        double x, y, r;
    };
    const Place places[] = {{380, 180, 50},      {320, 240, 0},        {320.5, 240.25, 0},  {100.5, 100.5, 0.7},
                            {250, 250, 3.3},     {321.37, 200.81, 49.999}, {0.3, 100.7, 30}, {630.6, 470.2, 40},
                            {200, -20, 35},      {-30, 300, 45},       {320, 240, 300},     {700, 240, 50}};
    const int offsets[][2] = {{0, 0}, {-70, 300}, {255, -1}, {64, 191}};
    uint64_t seed = 3;
    Reach reach;
    int cases = 0;
    for (const Form& f : forms) {
        OwnBall own;
        own.randomise(seed);
        for (const Turn& turn : turns) {
            own.turn(turn.angles);
            for (const Place& p : places) {
                const double scale = f.hi ? 1.0 : 0.5;
                own.place(p.x * scale, p.y * scale, p.r * scale);
                const int* o = offsets[cases % 4];
                std::vector<uint8_t> frame = random_frame(f, seed), expected = frame;
                f.draw(frame.data(), &own.record, o[0], o[1]);
                reference_ball(own.record, o[0], o[1], f.width, f.height, expected, reach);
                ASSERT_EQ(frame, expected) << "form " << f.hi << " angles " << turn.angles.x << "," << turn.angles.y
                                           << "," << turn.angles.z << " at " << p.x << "," << p.y << " r " << p.r;
                ++cases;
            }
        }
    }
    // The comparison went through the pole (latitude index 256), the seam (longitude index 256),
    // the blended rim and the solid face.
    EXPECT_GT(reach.poles, 0);
    EXPECT_GT(reach.seams, 0);
    EXPECT_GT(reach.blended, 1000);
    EXPECT_GT(reach.solid, 100000);
}

TEST(Sphere, DrawMatchesADirectEvaluationOfEveryPixel) { draw_matches_a_direct_evaluation(); }

// The plain row kernel and the AVX2 one (whose table guesses hand the lanes they cannot settle to
// the plain search), whichever the processor would choose.
TEST(Sphere, EveryRowKernelMatchesTheDirectEvaluation) {
    int ran = 0;
    for (int form : {0, 1}) {
        if (!sphere_avx2_for_tests(form)) continue;
        SCOPED_TRACE(form);
        ++ran;
        draw_matches_a_direct_evaluation();
    }
    sphere_avx2_for_tests(-1);
    EXPECT_GE(ran, 1);
}

TEST(Sphere, ShowsTexturesAndTablesAsPreparedAlongTheSwingAndSpin) {
    // The show's own record, over the angles the layer passes through.
    ArenaScope a;
    for (const Form& f : forms) {
        ASSERT_EQ(f.prepare(), 1);
        Sphere* s = sphere_for_tests(f.hi);
        uint64_t seed = 11;
        Reach reach;
        for (int step = 0; step < 8; ++step) {
            Vec4 angles = {1.570796 + 0.8 * step, 4.712388 - 0.9 * step, 0, 1};
            Matrix4 m;
            matrix_identity(&m);
            matrix_rotate(&m, &angles);
            matrix_to_axes(&m, s);
            const int uo = 255 - static_cast<int>(std::lrint(angles.y * 40.58451893180273));
            const int vo = 255 - static_cast<int>(std::lrint(angles.x * 40.58451893180273));
            std::vector<uint8_t> frame = random_frame(f, seed), expected = frame;
            f.draw(frame.data(), s, uo, vo);
            reference_ball(*s, uo, vo, f.width, f.height, expected, reach);
            ASSERT_EQ(frame, expected) << f.hi << " step " << step;
        }
    }
}

TEST(Sphere, RadiusZeroLeavesTheFrameUnchanged) {
    uint64_t seed = 5;
    for (const Form& f : forms) {
        OwnBall own;
        own.randomise(seed);
        for (Vec4 angles : {Vec4{1.570796, 0, 0, 1}, Vec4{0, 0, 0, 1}, Vec4{0.4, 2.2, 0, 1}}) {
            own.turn(angles);
            // At a whole centre one pixel passes q >= 0, with e = 0 and k = 0: it keeps its value.
            for (double x : {100.0, 100.5, 99.25}) {
                own.place(x, 77.0, 0.0);
                std::vector<uint8_t> frame = random_frame(f, seed), before = frame;
                f.draw(frame.data(), &own.record, 13, -9);
                EXPECT_EQ(frame, before) << f.hi << " x " << x;
            }
        }
    }
}

TEST(Sphere, RimBlendsOverAPixelAndAHalf) {
    // Texture 200 everywhere over a frame of 40; the pixel (110, 100) lies 10 from the centre, so a
    // radius of 10 + e puts it e inside the silhouette: k = nearest(e x 170).
    struct Case {
        double e;
        int pixel;
    };
    const Case cases[] = {
        {0.0, 40},    // k = 0: the old pixel stays
        {0.6, 104},   // k = 102
        {0.75, 120},  // 127.5 rounds to the even 128
        {1.2, 168},   // k = 204
        {1.499, 200}, // k = 255: the texel all but replaces it, (40 + 256 x 200) >> 8
        {1.5, 200},   // the solid face
        {4.0, 200},
    };
    for (const Form& f : forms) {
        OwnBall own;
        std::fill(own.texture.begin(), own.texture.end(), 200);
        for (const Case& c : cases) {
            own.place(100, 100, 10 + c.e);
            std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height, 40);
            f.draw(frame.data(), &own.record, 0, 0);
            EXPECT_EQ(frame[100 * f.width + 110], c.pixel) << f.hi << " e " << c.e;
            EXPECT_EQ(frame[100 * f.width + 115], 40) << f.hi << " outside";
            EXPECT_EQ(frame[100 * f.width + 100], 200) << f.hi;
        }
        // Over white, a texel of 0 at k = 255 keeps only 255 >> 8 = 0 of it.
        std::fill(own.texture.begin(), own.texture.end(), 0);
        own.place(100, 100, 11.499);
        std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height, 255);
        f.draw(frame.data(), &own.record, 0, 0);
        EXPECT_EQ(frame[100 * f.width + 110], 0);
        EXPECT_EQ(frame[100 * f.width + 112], 255);
    }
}

TEST(Sphere, CentrePixelReadsRow128Column192WhenTurnedAQuarterAboutX) {
    for (const Form& f : forms) {
        OwnBall own;  // angles (1.570796, 0, 0)
        EXPECT_NEAR(own.record.third_axis.x, 0, 1e-6);
        EXPECT_NEAR(own.record.third_axis.y, -1, 1e-6);
        EXPECT_NEAR(own.record.third_axis.z, 0, 1e-6);
        // Only table entry (128, 192) leads to the bright texel (row 7, column 5).
        std::fill(own.texture.begin(), own.texture.end(), 10);
        own.texture[7 * 256 + 5] = 250;
        own.u[128 * 256 + 192] = 5;
        own.v[128 * 256 + 192] = 7;
        own.place(120, 90, 20);
        std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height, 0);
        f.draw(frame.data(), &own.record, 0, 0);
        EXPECT_EQ(frame[90 * f.width + 120], 250) << f.hi;
        for (int d : {-1, 1}) {
            EXPECT_EQ(frame[90 * f.width + 120 + d], 10) << f.hi;
            EXPECT_EQ(frame[(90 + d) * f.width + 120], 10) << f.hi;
        }
        // The offsets move the lookup: u + 3 and v - 2 now lead to (5, 8).
        own.texture[5 * 256 + 8] = 222;
        f.draw(frame.data(), &own.record, 3, -2);
        EXPECT_EQ(frame[90 * f.width + 120], 222) << f.hi;
        f.draw(frame.data(), &own.record, 3 + 256 * 3, -2 - 256);
        EXPECT_EQ(frame[90 * f.width + 120], 222) << f.hi;
    }
}

namespace {

// Picture 7 (the bough) and 11 (the caption) with patterns that show where each row lands; the
// bough is kept in a block of exactly its size so a sanitizer build catches any read beyond it.
struct ScenePictures {
    PictureFixture fixture;
    std::vector<uint8_t> bough;
    ScenePictures() {
        fixture.set(7, 339, 203, [](int i, int j) { return 1 + (i * 7 + j) % 50; });
        fixture.set(11, 277, 31, [](int i, int j) { return 100 + (i * 3 + j) % 100; });
        EXPECT_EQ(fixture.load(), 1);
        Picture* p = const_cast<Picture*>(picture_at(7));
        bough.assign(p->pixels, p->pixels + 339 * 203);
        p->pixels = bough.data();
    }
};

// The frame the layer should leave over a cleared frame, put together from the primitives in the
// drawing order: picture 7, caption, strokes, ball (or, to show that the order matters, the ball
// first).
std::vector<uint8_t> composed(const Form& f, bool ball_first) {
    const SphereMotion m = sphere_motion_for_tests(f.hi);
    const Vec4& angles = sphere_angles_for_tests();
    const Sphere* s = sphere_for_tests(f.hi);
    const int y = static_cast<int>(std::lrint(m.slide));
    const int b = static_cast<int>(std::lrint(m.caption));
    const int uo = 255 - static_cast<int>(std::lrint(angles.y * 40.58451893180273));
    const int vo = 255 - static_cast<int>(std::lrint(angles.x * 40.58451893180273));
    std::vector<uint8_t> out(static_cast<size_t>(f.width) * f.height, 0);
    if (ball_first) f.draw(out.data(), s, uo, vo);
    if (f.hi) blit_opaque(7, f.bough_x, y, out.data());
    else blit_opaque_half(7, f.bough_x, y, out.data());
    if (m.caption > 0) {
        if (f.hi) blit_dimmed(11, f.caption_x, f.caption_y, out.data(), b);
        else blit_dimmed_half(11, f.caption_x, f.caption_y, out.data(), b);
    }
    for (double turn : {4.712388, 1.570796})
        draw_line(out.data(), f.knot_x, static_cast<float>(y + f.knot_y),
                  static_cast<float>(f.knot_x + f.swing * cosine(angles.y + turn)),
                  static_cast<float>(y + f.stroke_bottom), 255, 255, 1.0f, f.width, f.height);
    if (!ball_first) f.draw(out.data(), s, uo, vo);
    return out;
}

// The bough's rows as they should show above the strokes' knot.
void expect_bough(const Form& f, const std::vector<uint8_t>& frame, const ScenePictures& pics, int t) {
    const int y = static_cast<int>(std::lrint(sphere_motion_for_tests(f.hi).slide));
    const int step = f.hi ? 1 : 2;
    int rows = 0;
    for (int row = 0; row < f.knot_y + y - 2; ++row) {
        const int source = (row - y) * step;
        if (source >= 203) break;
        for (int col = 0; col < (f.hi ? 339 : 170); ++col)
            ASSERT_EQ(frame[row * f.width + f.bough_x + col], pics.bough[source * 339 + col * step])
                << f.hi << " t " << t << " row " << row << " col " << col;
        ++rows;
    }
    if (t < 20000) {
        EXPECT_EQ(rows, f.knot_y - 2) << t;
    }
}

}  // namespace

TEST(SphereLayer, SwingsFadesSlidesSpinsDriftsAndShrinks) {
    for (const Form& f : forms) {
        ArenaScope a;
        ScenePictures pics;
        ASSERT_EQ(f.prepare(), 1);
        const Sphere* s = sphere_for_tests(f.hi);
        const Vec4& angles = sphere_angles_for_tests();
        std::vector<uint8_t> frame(static_cast<size_t>(f.width) * f.height);
        double swing = 0, y_at_20000 = 0;
        int caption_gone = 0, bough_gone = 0, radius_gone = 0;
        for (int t = 20; t <= 35000; t += 20) {
            std::fill(frame.begin(), frame.end(), 0);  // the clear layer
            f.layer(t, t < 23500 ? 0 : 23500, 20, 0.0f, frame.data());
            const SphereMotion m = sphere_motion_for_tests(f.hi);
            const int y = static_cast<int>(std::lrint(m.slide));
            if (t < 20000) {
                // Swing about Y between -1.570796 and 4.712388, period about 15708 ms.
                swing += 0.0004 * 20;
                if (swing > 6.283184) swing -= 6.283184;
                ASSERT_NEAR(angles.y, 3.141592 * cosine(swing) + 1.570796, 1e-9) << t;
                ASSERT_EQ(angles.x, 1.570796) << t;
                ASSERT_EQ(m.slide, 0.0) << t;
                // The caption brightens by 0.03 per ms to 255 and from 15000 darkens by a net 0.09.
                if (t <= 15000) ASSERT_NEAR(m.caption, std::min(255.0, 0.03 * t), 1e-6) << t;
                else ASSERT_NEAR(m.caption, std::max(0.0, 254.4 - 0.09 * (t - 15000)), 1e-6) << t;
                if (m.caption == 0 && !caption_gone) caption_gone = t;
                y_at_20000 = angles.y;
            } else {
                // Picture 7 and the strokes slide up; the ball spins about X and, backwards, about Y.
                ASSERT_NEAR(m.slide, -f.slide_speed * (t - 19980), 1e-6) << t;
                double x = 1.570796 + (t - 19980) / 3000.0;
                if (x > 6.283184) x -= 6.283184;
                ASSERT_NEAR(angles.x, x, 1e-9) << t;
                double ya = y_at_20000 - 0.001 * (t - 19980);
                while (ya < 0) ya += 6.283184;
                ASSERT_NEAR(angles.y, ya, 1e-9) << t;
                if ((f.hi ? -y >= 203 : -2 * y >= 203) && !bough_gone) bough_gone = t;
            }
            if (t < 25000) {
                ASSERT_EQ(s->radius_vector.x, f.radius) << t;
                ASSERT_EQ(s->position.x, f.cx) << t;
                ASSERT_EQ(s->position.y, f.cy) << t;
            } else {
                // Drift down and to the left while the radius shrinks by 0.005 per ms in both modes.
                const double ms = t - 24980;
                ASSERT_NEAR(s->radius_vector.x, std::max(0.0, f.radius - 0.005 * ms), 1e-9) << t;
                ASSERT_NEAR(s->position.x, f.cx + f.drift_x * ms, 1e-9) << t;
                ASSERT_NEAR(s->position.y, f.cy + f.drift_y * ms, 1e-9) << t;
                if (s->radius_vector.x == 0 && !radius_gone) radius_gone = t;
            }
            if (t % 1000 == 0) expect_bough(f, frame, pics, t);
            if (t == 8480) {
                EXPECT_EQ(std::lrint(m.caption), 254);
            }
            if (t == 8500) {
                EXPECT_EQ(m.caption, 255.0);
            }
            if (t == 1000 || t == 8500 || t == 16000 || t == 19000 || t == 21000 || t == 27000) {
                ASSERT_EQ(frame, composed(f, false)) << f.hi << " t " << t;
                // The ball hangs in front of the bough: the other order would show.
                if (t < 20000) {
                    EXPECT_NE(frame, composed(f, true)) << f.hi << " t " << t;
                }
            }
            if (t == 8500) {
                // Brightness 255 copies the caption as it is.
                const int step = f.hi ? 1 : 2;
                for (int i = 0; i < 31; i += step)
                    for (int j = 0; j < 277; j += step)
                        ASSERT_EQ(frame[(f.caption_y + i / step) * f.width + f.caption_x + j / step],
                                  100 + (i * 3 + j) % 100);
            }
            if (t == 18000) {
                // The caption has faded out and is not drawn at all.
                for (int i = 0; i < 31 / (f.hi ? 1 : 2); ++i)
                    for (int j = 0; j < 277 / (f.hi ? 1 : 2); ++j)
                        ASSERT_EQ(frame[(f.caption_y + i) * f.width + f.caption_x + j], 0);
            }
            if (t == 35000) {
                // Slid to about -900 (-450 in low-res) and shrunk to nothing: nothing at all is drawn.
                EXPECT_NEAR(m.slide, f.hi ? -901.2 : -450.6, 1e-6);
                EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0) << f.hi;
            }
        }
        EXPECT_GT(caption_gone, 17700);
        EXPECT_LT(caption_gone, 17900);
        // The bough leaves the frame about 3.4 s after 20000 in both modes.
        EXPECT_GT(bough_gone, 23300) << f.hi;
        EXPECT_LT(bough_gone, 23450) << f.hi;
        // Radius 0 at 35000 (at the frame's centre) in high-res, at 30000 in low-res.
        EXPECT_NEAR(radius_gone, f.hi ? 35000 : 30000, 20) << f.hi;
        if (f.hi) {
            EXPECT_NEAR(s->position.x, 320, 0.2);
            EXPECT_NEAR(s->position.y, 240, 0.2);
        } else {
            EXPECT_NEAR(s->position.x, 160, 0.2);
            EXPECT_NEAR(s->position.y, 120, 0.2);
        }
        // The X angle passed 6.283184 once and was wrapped; the Y angle wrapped below 0.
        EXPECT_LT(angles.x, 0.5);
    }
}

// The ball reads a normal's texture row and column from step tables and works them out from the
// formulas only near a step. Both ways must agree for every normal: normals on each step and a
// few ulps, a hair and more either side of it, on the edges of acos (m = +-1 and beyond), near
// the poles, and random ones all over the ball.
TEST(Sphere, StepTablesGiveTheIndicesOfTheFormulas) {
    long compared = 0;
    auto check = [&compared](double nx, double ny, double nz) {
        int32_t fi = -1, fj = -1, di = -1, dj = -1;
        sphere_texel_indices_for_tests(nx, ny, nz, &fi, &fj, 0);
        sphere_texel_indices_for_tests(nx, ny, nz, &di, &dj, 1);
        ++compared;
        return fi == di && fj == dj;
    };
    const double offsets[] = {0,     1e-16, 4e-16, 1e-15, 1e-14, 1e-13, 1e-12, 3e-12, 1e-11,
                              1e-10, 5e-10, 1e-9,  2e-9,  5e-9,  1e-8,  1e-7,  1e-6,  1e-4};
    uint64_t seed = 5;
    auto unit = [&seed] { return static_cast<double>(lcg(seed)) / 2147483648.0; };  // [0, 1)
    // Rows: nz on each step, where (asin(nz) + 1.570796) * 81.48734781601175 is n + 1/2.
    for (int k = 0; k < 256; ++k) {
        const double step = sine((k + 0.5) / 81.48734781601175 - 1.570796);
        for (double off : offsets)
            for (int sign : {-1, 1})
                for (int ulps = -2; ulps <= 2; ++ulps) {
                    double nz = step + sign * off;
                    for (int u = 0; u < std::abs(ulps); ++u) nz = std::nextafter(nz, ulps > 0 ? 2.0 : -2.0);
                    const double c = std::sqrt(std::max(0.0, 1 - nz * nz)) * 0.999, a = 6.283185307179586 * unit();
                    ASSERT_TRUE(check(c * cosine(a), c * sine(a), nz)) << "row step " << k << " nz " << nz;
                }
    }
    // Columns: m = nx / cos(asin(nz)) on each step, where acos(m) * 40.743673908005874 (ny >= 0) or
    // (6.283184 - acos(m)) * 40.743673908005874 (ny < 0) is n + 1/2, and on m = -1 and 1.
    std::vector<std::pair<double, int>> steps = {{-1.0, 1}, {1.0, 1}, {-1.0, -1}, {1.0, -1}};
    for (int k = 0; k < 256; ++k) {
        const double a0 = (k + 0.5) / 40.743673908005874, a1 = 6.283184 - a0;
        if (a0 <= 3.141592653589793) steps.push_back({cosine(a0), 1});
        if (a1 >= 0 && a1 <= 3.141592653589793) steps.push_back({cosine(a1), -1});
    }
    const double heights[] = {0.0, 0.3, -0.6, 0.9, -0.99, 0.9999, -0.99994, 0.99996, 0.999999};
    for (const auto& [m0, side] : steps)
        for (double nz : heights)
            for (double off : offsets)
                for (int sign : {-1, 1}) {
                    const double c = std::sqrt(1 - nz * nz);
                    const double m = m0 + sign * off;
                    const double nx = m * c;
                    const double rest = std::max(0.0, 1 - nz * nz - nx * nx);
                    const double ny = side * std::sqrt(rest) * 0.5 + (side < 0 ? -0.0 : 0.0);
                    ASSERT_TRUE(check(nx, ny, nz)) << "column step " << m0 << " side " << side << " m " << m << " nz " << nz;
                    ASSERT_TRUE(check(nx, side < 0 ? -1e-300 : 0.0, nz)) << "column step " << m0 << " on the seam";
                }
    // Random normals inside the ball, and some close to the poles.
    for (int n = 0; n < 300000; ++n) {
        double x, y, z;
        do {
            x = 2 * unit() - 1, y = 2 * unit() - 1, z = 2 * unit() - 1;
        } while (x * x + y * y + z * z >= 1);
        if (n % 4 == 0) {
            z = (z < 0 ? -1 : 1) * (1 - std::pow(10.0, -1 - 12 * unit()));
            const double c = std::sqrt(1 - z * z) * unit();
            x *= c, y *= c;
        }
        ASSERT_TRUE(check(x, y, z)) << x << "," << y << "," << z;
    }
    EXPECT_GT(compared, 500000);
}
