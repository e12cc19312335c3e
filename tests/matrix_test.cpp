// Matrices and the vertex transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/trig.h"
#include "gfx3d/matrix.h"
#include "scenes/stream/sphere.h"

namespace {
Matrix4 sample_matrix() {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = 0.25 * (i + 1) - 1.5 * (i % 3) + 0.125 * (i * i % 7);
    return m;
}
}  // namespace

TEST(Matrix, RotateByZeroLeavesTheMatrixExactly) {
    Matrix4 m = sample_matrix();
    const Matrix4 before = m;
    const Vec4 zero = {0.0, 0.0, 0.0, 1.0};
    matrix_rotate(&m, &zero);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], before.m[i]) << i;
}

TEST(Matrix, MultiplyThroughFullAliasingGivesTheSquare) {
    const Matrix4 a = sample_matrix();
    Matrix4 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * a.m[4 * k + j];
            expected.m[4 * i + j] = sum;
        }
    Matrix4 m = a;
    matrix_multiply(&m, &m, &m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected.m[i]) << i;

    // dst aliasing only one operand.
    Matrix4 b = sample_matrix(), c;
    matrix_identity(&c);
    c.m[3] = 2.0;
    Matrix4 d = b;
    matrix_multiply(&b, &b, &c);  // b x c: column 3 gains 2 x column 0
    for (int r = 0; r < 4; ++r) EXPECT_EQ(b.m[4 * r + 3], d.m[4 * r + 3] + 2.0 * d.m[4 * r]) << r;
    matrix_multiply(&c, &d, &c);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.m[i], b.m[i]) << i;
}

TEST(Matrix, RotationsTurnTheWayTheyAreWritten) {
    struct Case { Vec4 angles, v, expected; } cases[] = {
        // Half a turn about Y.
        {{0, 3.141592, 0, 1}, {3, 5, 7, 1}, {-3, 5, -7, 1}},
        // X step: (y, z) -> (cos a y + sin a z, -sin a y + cos a z).
        {{1.570796, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}},
        // Y step: (x, z) -> (cos b x - sin b z, sin b x + cos b z).
        {{0, 1.570796, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}},
        // Z step: (x, y) -> (cos c x + sin c y, -sin c x + cos c y).
        {{0, 0, 1.570796, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}},
        // X acts first, then Y: (0,1,0) -> (0,0,-1) -> (1,0,0) after a quarter turn about Y.
        {{1.570796, 1.570796, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        matrix_identity(&m);
        matrix_rotate(&m, &c.angles);
        Vec4 v = c.v;
        transform_vertices(&m, &v, 1);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5);
        EXPECT_NEAR(v.z, c.expected.z, 1e-5);
        EXPECT_EQ(v.w, 1.0);
    }
}

TEST(Matrix, TranslationIsScaledByWAndCountZeroTouchesNothing) {
    Matrix4 m;
    matrix_identity(&m);
    const Vec4 t = {10, -20, 30, 1};
    matrix_translate(&m, &t);
    Vec4 v[3] = {{1, 2, 3, 1}, {1, 2, 3, 0}, {1, 2, 3, 2}};
    transform_vertices(&m, v, 0);
    EXPECT_EQ(v[0].x, 1.0);
    transform_vertices(&m, v, -4);
    EXPECT_EQ(v[0].x, 1.0);
    transform_vertices(&m, v, 3);
    const Vec4 expected[3] = {{11, -18, 33, 1}, {1, 2, 3, 0}, {21, -38, 63, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_EQ(v[i].z, expected[i].z) << i;
        EXPECT_EQ(v[i].w, expected[i].w) << i;
    }
    // All four components: T(3,3) takes t.w.
    const Vec4 t2 = {0, 0, 0, 3};
    matrix_identity(&m);
    matrix_translate(&m, &t2);
    EXPECT_EQ(m.m[15], 3.0);
}

TEST(Matrix, TransformReadsEachVertexBeforeWritingIt) {
    Matrix4 m;
    matrix_identity(&m);
    const Vec4 quarter = {0, 0, 1.570796, 1};
    matrix_rotate(&m, &quarter);
    Vec4 v = {1, 2, 0, 1};
    transform_vertices(&m, &v, 1);
    EXPECT_NEAR(v.x, 2.0, 1e-5);  // cos c x + sin c y with the old x and y
    EXPECT_NEAR(v.y, -1.0, 1e-5);
}

TEST(Matrix, PerspectiveWithNoFieldOfViewPassesXAndY) {
    Matrix4 m;
    matrix_identity(&m);
    matrix_perspective(&m, 0.0f, 1.0f, 512.0f);
    Vec4 v = {3.5, -7.25, 100, 1};
    transform_vertices(&m, &v, 1);
    EXPECT_EQ(v.x, 3.5);
    EXPECT_EQ(v.y, -7.25);
    EXPECT_EQ(v.z, 0.0);
    EXPECT_EQ(v.w, 1.0);
}

TEST(Matrix, PerspectiveOfTheMeshScene) {
    Matrix4 m;
    matrix_identity(&m);
    matrix_perspective(&m, 1.570796f, 100.0f, 500.0f);
    const double c = m.m[0], s = m.m[14];
    EXPECT_NEAR(c, 0.999906, 1e-6);
    EXPECT_EQ(m.m[5], c);
    EXPECT_NEAR(s, 0.0137073, 1e-7);
    EXPECT_NEAR(m.m[10], 0.0171342, 1e-7);
    EXPECT_EQ(m.m[15], 1.0);
    // The reading: the angle and the stored sine are single precision, the rest double.
    const float f = static_cast<float>(static_cast<double>(1.570796f) * 0.017453289f);
    const double h = static_cast<double>(f) * 0.5;
    EXPECT_EQ(c, cosine(h));
    EXPECT_EQ(s, static_cast<double>(static_cast<float>(sine(h))));
    EXPECT_EQ(m.m[10], s / 0.8);
    EXPECT_EQ(m.m[11], -(sine(h) * 100.0) / 0.8);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(m.m[i], 0.0) << i;
    // w' = s z + 1: zero on the plane z = -1/s.
    Vec4 v = {10, 10, -1.0 / s, 1};
    transform_vertices(&m, &v, 1);
    EXPECT_NEAR(v.w, 0.0, 1e-12);
    EXPECT_NEAR(-1.0 / s, -72.95, 0.01);
}

TEST(Matrix, AxesComeFromTheRotationRows) {
    Sphere sphere = {};
    sphere.position = {380, 180, 7, 9};
    sphere.first_axis.w = 11;
    sphere.third_axis.w = 13;
    Matrix4 m = sample_matrix();
    matrix_to_axes(&m, &sphere);
    EXPECT_EQ(sphere.first_axis.x, -m.m[0]);
    EXPECT_EQ(sphere.first_axis.y, -m.m[1]);
    EXPECT_EQ(sphere.first_axis.z, -m.m[2]);
    EXPECT_EQ(sphere.second_axis.x, -m.m[4]);
    EXPECT_EQ(sphere.second_axis.y, -m.m[5]);
    EXPECT_EQ(sphere.second_axis.z, -m.m[6]);
    EXPECT_EQ(sphere.third_axis.x, m.m[8]);
    EXPECT_EQ(sphere.third_axis.y, m.m[9]);
    EXPECT_EQ(sphere.third_axis.z, m.m[10]);
    EXPECT_EQ(sphere.first_axis.w, 11.0);
    EXPECT_EQ(sphere.third_axis.w, 13.0);
    EXPECT_EQ(sphere.position.x, 380.0);
    EXPECT_EQ(sphere.position.w, 9.0);

    // The ball's start angles give a third axis pointing up the screen.
    const Vec4 angles = {1.570796, 0, 0, 1};
    matrix_identity(&m);
    matrix_rotate(&m, &angles);
    matrix_to_axes(&m, &sphere);
    EXPECT_NEAR(sphere.third_axis.x, 0.0, 1e-6);
    EXPECT_NEAR(sphere.third_axis.y, -1.0, 1e-6);
    EXPECT_NEAR(sphere.third_axis.z, 0.0, 1e-6);
}

// The vector kernel against the plain left-to-right sums, bit for bit: terms of mixed magnitude
// and sign, where another order of the sums (or a fused product) rounds differently.
TEST(Matrix, TransformKernelMatchesThePlainSumsExactly) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = std::ldexp(1.0 + 0.3183098861837907 * i, (i * 7) % 61 - 30) * (i % 3 ? 1 : -1);
    constexpr int count = 67;  // odd, so no kernel can assume pairs
    Vec4 from[count];
    uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::ldexp(static_cast<double>(static_cast<int64_t>(state) >> 11), static_cast<int>(state % 40) - 60);
    };
    for (Vec4& v : from) v = {next(), next(), next(), next()};
    from[0] = {1e300, -1e300, 1.0, 1.0};  // overflow to infinity and back
    from[1] = {1.0, 1e-16, -1.0, 1e-16};  // cancellation that leaves only the rounding
    Vec4 plain[count], best[count], in_place[count];
    transform_vertices_plain_for_tests(true);
    transform_vertices_from(&m, from, plain, count);
    transform_vertices_plain_for_tests(false);
    transform_vertices_from(&m, from, best, count);
    std::copy(from, from + count, in_place);
    transform_vertices(&m, in_place, count);
    for (int i = 0; i < count; ++i) {
        const double* p = &plain[i].x;
        for (int k = 0; k < 4; ++k) {
            // The definition itself, term by term.
            const double* a = m.m + 4 * k;
            const double want = a[0] * from[i].x + a[1] * from[i].y + a[2] * from[i].z + a[3] * from[i].w;
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(p[k])) << i << ' ' << k;
            } else {
                EXPECT_EQ(p[k], want) << i << ' ' << k;
            }
            EXPECT_EQ(std::memcmp(&(&best[i].x)[k], &p[k], 8), 0) << i << ' ' << k;
            EXPECT_EQ(std::memcmp(&(&in_place[i].x)[k], &p[k], 8), 0) << i << ' ' << k;
        }
    }
}
