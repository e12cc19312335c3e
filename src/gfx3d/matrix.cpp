#include "gfx3d/matrix.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/trig.h"
#include "gfx3d/sphere_record.h"

static const Matrix4 identity_template = {{
    1.0, 0.0, 0.0, 0.0,
    0.0, 1.0, 0.0, 0.0,
    0.0, 0.0, 1.0, 0.0,
    0.0, 0.0, 0.0, 1.0,
}};

void matrix_identity(Matrix4* m) { *m = identity_template; }

void matrix_multiply(Matrix4* dst, const Matrix4* a, const Matrix4* b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a->m[4 * i + k] * b->m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    *dst = r;  // through a temporary, so dst may alias a or b
}

void matrix_rotate(Matrix4* m, const Vec4* angles) {
    Matrix4 r;
    matrix_identity(&r);
    r.m[0] = cosine(angles->z);
    r.m[1] = sine(angles->z);
    r.m[4] = -sine(angles->z);
    r.m[5] = cosine(angles->z);
    matrix_multiply(m, m, &r);

    matrix_identity(&r);
    r.m[0] = cosine(angles->y);
    r.m[2] = -sine(angles->y);
    r.m[8] = sine(angles->y);
    r.m[10] = cosine(angles->y);
    matrix_multiply(m, m, &r);

    matrix_identity(&r);
    r.m[5] = cosine(angles->x);
    r.m[6] = sine(angles->x);
    r.m[9] = -sine(angles->x);
    r.m[10] = cosine(angles->x);
    matrix_multiply(m, m, &r);
}

void matrix_translate(Matrix4* m, const Vec4* t) {
    Matrix4 r;
    matrix_identity(&r);
    r.m[3] = t->x;
    r.m[7] = t->y;
    r.m[11] = t->z;
    r.m[15] = t->w;
    matrix_multiply(m, m, &r);
}

void matrix_perspective(Matrix4* m, float fov, float near_z, float far_z) {
    // The degree factor and the angle are single precision; the rest is double, except that
    // the sine stored in P(2,2) and P(3,2) is rounded to single precision.
    const float degrees_to_radians = 0.017453289f;
    float f = static_cast<float>(static_cast<double>(fov) * degrees_to_radians);
    double h = static_cast<double>(f) * 0.5;
    double c = cosine(h);
    double sin_h = sine(h);
    float s = static_cast<float>(sin_h);
    double d = 1.0 - static_cast<double>(near_z) / far_z;
    Matrix4 p;
    matrix_identity(&p);
    p.m[0] = c;
    p.m[5] = c;
    p.m[10] = static_cast<double>(s) / d;
    p.m[11] = -(sin_h * near_z) / d;
    p.m[14] = s;
    matrix_multiply(m, m, &p);
}

namespace {

// Each component is ((a0 x + a1 y) + a2 z) + a3 w, rounded step by step: taken as columns times
// a broadcast coordinate, the four components of a vertex come out in one register with the same
// products and sums. The matrix is copied first, so its columns stay in registers whatever the
// vertices alias.
void transform_plain(const Matrix4* m, const Vec4* from, Vec4* to, int count) {
    const Matrix4 c = *m;
    const double* a = c.m;
    for (int i = 0; i < count; ++i) {
        const Vec4 v = from[i];
        Vec4 r;
        r.x = a[0] * v.x + a[1] * v.y + a[2] * v.z + a[3] * v.w;
        r.y = a[4] * v.x + a[5] * v.y + a[6] * v.z + a[7] * v.w;
        r.z = a[8] * v.x + a[9] * v.y + a[10] * v.z + a[11] * v.w;
        r.w = a[12] * v.x + a[13] * v.y + a[14] * v.z + a[15] * v.w;
        to[i] = r;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define YULEREEL_MATRIX_AVX 1
// No FMA: each product and sum is rounded on its own, as in the plain loop.
__attribute__((target("avx"))) void transform_avx(const Matrix4* m, const Vec4* from, Vec4* to, int count) {
    const double* a = m->m;
    const __m256d c0 = _mm256_set_pd(a[12], a[8], a[4], a[0]), c1 = _mm256_set_pd(a[13], a[9], a[5], a[1]);
    const __m256d c2 = _mm256_set_pd(a[14], a[10], a[6], a[2]), c3 = _mm256_set_pd(a[15], a[11], a[7], a[3]);
    for (int i = 0; i < count; ++i) {
        const double* v = &from[i].x;
        const __m256d x = _mm256_broadcast_sd(v), y = _mm256_broadcast_sd(v + 1);
        const __m256d z = _mm256_broadcast_sd(v + 2), w = _mm256_broadcast_sd(v + 3);
        const __m256d r = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c0, x), _mm256_mul_pd(c1, y)), _mm256_mul_pd(c2, z)),
            _mm256_mul_pd(c3, w));
        _mm256_storeu_pd(&to[i].x, r);
    }
}
#endif

using Transform = void (*)(const Matrix4*, const Vec4*, Vec4*, int);

Transform transform_best() {
#if defined(YULEREEL_MATRIX_AVX)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) return transform_avx;
#endif
    return transform_plain;
}

bool plain_only = false;

}  // namespace

void transform_vertices_from(const Matrix4* m, const Vec4* from, Vec4* to, int count) {
    static const Transform best = transform_best();
    (plain_only ? transform_plain : best)(m, from, to, count);
}

void transform_vertices(const Matrix4* m, Vec4* verts, int count) { transform_vertices_from(m, verts, verts, count); }

bool transform_vertices_plain_for_tests(bool plain) {
    plain_only = plain;
    return transform_best() != transform_plain;
}

void matrix_to_axes(const Matrix4* m, Sphere* sphere) {
    const double* a = m->m;
    sphere->first_axis.x = -a[0];
    sphere->first_axis.y = -a[1];
    sphere->first_axis.z = -a[2];
    sphere->second_axis.x = -a[4];
    sphere->second_axis.y = -a[5];
    sphere->second_axis.z = -a[6];
    sphere->third_axis.x = a[8];
    sphere->third_axis.y = a[9];
    sphere->third_axis.z = a[10];
}
