#include "scenes/stream/sphere.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define YULEREEL_SPHERE_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
// The one-guess tables serve the AVX2 rows and WebAssembly's two-lane rows.
#if defined(YULEREEL_SPHERE_AVX2) || defined(__wasm_simd128__)
#define YULEREEL_SPHERE_BUCKETS 1
#endif

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/heap.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/rates.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx2d/fractal_cloud.h"
#include "gfx2d/pictures.h"
#include "gfx3d/line.h"
#include "scenes/stream/testing.h"

namespace {

struct SphereForm {
    Mode mode;
    double centre_x, centre_y, radius;
    int32_t bough_x;                  // the bough's column; its row is the slide offset
    int32_t caption_x, caption_y;     // the caption's corner
    double knot_x;                    // the strokes hang from (knot_x, slide + knot_y)
    int32_t knot_y, stroke_bottom;    // ... to row slide + stroke_bottom
    double stroke_swing;              // sideways reach of the strokes' lower ends
    double slide_speed;               // px per ms from 20000 ms
    double drift_x, drift_y;          // px per ms from 25000 ms
    void (*bough)(int picture, int x, int y, uint8_t* frame);
    void (*caption)(int picture, int x, int y, uint8_t* frame, int brightness);
};

struct SphereState {
    double caption;  // brightness 0..255
    double swing;    // phase, radians
    double slide;    // rows, negative once the bough slides up
    Sphere* sphere;
};

// Shared by both forms: only one of them runs in a show.
Vec4 angles = {turn::quarter, 0.0, 0.0, 1.0};
Matrix4 scratch;

SphereState state_hi = {0.0, 0.0, 0.0, nullptr};
SphereState state_lo = {0.0, 0.0, 0.0, nullptr};

const double latitude_scale = 81.48734781601175;
const double longitude_scale = 40.743673908005874;

// The texture row (latitude) and column (longitude) of a normal, straight from their formulas. A
// normal at the pole gives latitude index 256 and longitude 6.283184 gives column 256: the first
// is held on the last row, the second wraps to column 0.
int32_t latitude_index(double latitude) {
    int32_t i = nearest_int((latitude + turn::quarter) * latitude_scale);
    if (i > 255) i = 255;
    if (i < 0) i = 0;
    return i;
}

int32_t longitude_index(double m, double ny) {
    double longitude = arccosine(m);
    if (ny < 0) longitude = turn::full - longitude;
    return nearest_int(longitude * longitude_scale) & 255;
}

void texel_indices_direct(double nx, double ny, double nz, int32_t* i, int32_t* j) {
    const double latitude = arcsine(nz);
    *i = latitude_index(latitude);
    *j = longitude_index(nx / cosine(latitude), ny);
}

// Both indices are steps of one variable each: the row of nz alone, the column of
// m = nx / cos(asin(nz)) and the sign of ny. A table holds where each step lies (worked out once)
// and the index the direct formulas give between two steps. A pixel whose
// variable lies well clear of every step takes its index from the table; one within a hair of a
// step (or near a pole) is worked out directly. The hair is far wider than the rounding of the
// direct formulas, so both ways give the same index for every normal.
struct StepTable {
    static constexpr int buckets = 4096;  // over -2 .. 2
    static constexpr int capacity = 264;
    int16_t first[buckets];     // the steps at or below the bucket's start
    double step[capacity + 1];  // ascending, then +infinity
    uint8_t index[capacity + 1];  // index[k] holds from step[k - 1] to step[k]
    int count;
};

int bucket_of(double x) { return static_cast<int>((x + 2.0) * (StepTable::buckets / 4.0)); }

// A table from `n` steps (any order; -1 and 1 are added, where acos and asin stop) and the direct
// formula of the index.
template <typename Index>
void build_steps(StepTable& t, double* steps, int n, Index direct) {
    steps[n++] = -1.0;
    steps[n++] = 1.0;
    std::sort(steps, steps + n);
    t.count = n;
    for (int k = 0; k < n; ++k) t.step[k] = steps[k];
    t.step[n] = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= n; ++k) {
        const double below = k == 0 ? -1.5 : t.step[k - 1];
        const double above = k == n ? 1.5 : t.step[k];
        t.index[k] = static_cast<uint8_t>(direct(k == 0 ? below : k == n ? above : 0.5 * (below + above)));
    }
    for (int b = 0, k = 0; b < StepTable::buckets; ++b) {
        const double start = -2.0 + b * (4.0 / StepTable::buckets);
        while (k < n && t.step[k] <= start) ++k;
        t.first[b] = static_cast<int16_t>(k);
    }
}

// The index of x from the table; false when x lies within `hair` of a step (or outside -2 .. 2).
bool step_lookup(const StepTable& t, double x, double hair, int32_t* out) {
    if (!(x > -2.0 && x < 2.0)) return false;
    // The bucket's count of steps, then on to the step just above x (back first, should the
    // bucket have been rounded up past a step).
    int k = t.first[bucket_of(x)];
    while (k > 0 && x < t.step[k - 1]) --k;
    while (x >= t.step[k]) ++k;
    if (x - (k > 0 ? t.step[k - 1] : -2.0) <= hair || t.step[k] - x <= hair) return false;
    *out = t.index[k];
    return true;
}

#if defined(YULEREEL_SPHERE_BUCKETS)
// For the vector search: per bucket of -1 .. 1, the first step above the bucket's start, the
// steps either side of it (-2 and +infinity past the ends) and its place in the table, side by
// side so that one load fetches a lane's all.
// Aligned so that no record straddles two cache lines.
struct alignas(32) StepBucket {
    double below, first, next;
    int64_t k;
};
struct StepBuckets {
    static constexpr int count = 2048;
    StepBucket at[count];
};

void build_buckets(StepBuckets& b, const StepTable& t) {
    for (int n = 0, k = 0; n < StepBuckets::count; ++n) {
        const double start = -1.0 + n * (2.0 / StepBuckets::count);
        while (k < t.count && t.step[k] <= start) ++k;
        b.at[n] = {k > 0 ? t.step[k - 1] : -2.0, t.step[k], k < t.count ? t.step[k + 1] : t.step[k], k};
    }
}
#endif

struct IndexTables {
    StepTable latitude;           // of nz
    StepTable longitude[2];       // of m: [0] ny >= 0, [1] ny < 0
#if defined(YULEREEL_SPHERE_BUCKETS)
    StepBuckets latitude_buckets, longitude_buckets[2];
#endif
};

void build_index_tables(IndexTables& t) {
    double steps[StepTable::capacity];
    // The row steps where (asin(nz) + quarter) * scale crosses n + 1/2.
    int n = 0;
    for (int k = 0; k < 256; ++k)
        steps[n++] = sine((k + 0.5) / latitude_scale - turn::quarter);
    build_steps(t.latitude, steps, n, [](double nz) { return latitude_index(arcsine(nz)); });
    // The column steps where acos(m) * scale, or (full turn - acos(m)) * scale, crosses n + 1/2.
    for (int side = 0; side < 2; ++side) {
        n = 0;
        for (int k = 0; k < 512; ++k) {
            const double half = (k + 0.5) / longitude_scale;
            const double angle = side == 0 ? half : turn::full - half;
            if (angle >= 0 && angle <= 3.141592653589793) steps[n++] = cosine(angle);
        }
        build_steps(t.longitude[side], steps, n,
                    [side](double m) { return longitude_index(m, side == 0 ? 1.0 : -1.0); });
    }
#if defined(YULEREEL_SPHERE_BUCKETS)
    build_buckets(t.latitude_buckets, t.latitude);
    for (int side = 0; side < 2; ++side) build_buckets(t.longitude_buckets[side], t.longitude[side]);
#endif
}

// Built in place, once: the buckets make the tables too large for a stack.
IndexTables tables_store;

const IndexTables& index_tables() {
    static const bool built = (build_index_tables(tables_store), true);
    (void)built;
    return tables_store;
}

inline void texel_indices(const IndexTables& t, double nx, double ny, double nz, int32_t* i, int32_t* j) {
    // Away from the poles: cos(asin(nz)) is sqrt(1 - nz^2) to within 1e-15 / (1 - nz^2) of m.
    const double c2 = 1.0 - nz * nz;
    if (c2 > 1e-4 && step_lookup(t.latitude, nz, 1e-9, i)) {
        const double m = nx / std::sqrt(c2);
        const double hair = 1e-12 + 1e-12 * (1.0 + std::fabs(m)) / c2;
        if (step_lookup(t.longitude[ny < 0 ? 1 : 0], m, hair, j)) return;
    }
    texel_indices_direct(nx, ny, nz, i, j);
}

// What every pixel of one ball shares.
struct Ball {
    double a1x, a1y, a1z, a2x, a2y, a2z, a3x, a3y, a3z;
    double cx, cy, r, r2;
    const uint16_t* ut;
    const uint16_t* vt;
    const uint8_t* texture;
    int32_t u_offset, v_offset;
};

// The texel at indices (i, j), over the pixel or, on the last pixel and a half of the
// silhouette, blended over what lies behind.
inline void put_texel(const Ball& b, uint8_t* px, int32_t i, int32_t j, double e) {
    const int32_t u = (b.ut[i * 256 + j] + b.u_offset) & 255;
    const int32_t v = (b.vt[i * 256 + j] + b.v_offset) & 255;
    const int32_t texel = b.texture[v * 256 + u];
    if (e >= 1.5) {
        *px = static_cast<uint8_t>(texel);
    } else {
        const int32_t k = nearest_int(e * 255 * 0.6666666666666666);
        *px = static_cast<uint8_t>(((256 - k) * *px + (k + 1) * texel) >> 8);
    }
}

// Every term is evaluated directly, not stepped along the row, so each pixel is exactly what its
// own formulas give.
inline void ball_pixel(const Ball& b, const IndexTables& tables, uint8_t* line, int32_t col, double dy2, double bx,
                       double by, double bz) {
    const double dx = col - b.cx;
    const double q = b.r2 - dx * dx - dy2;
    if (q < 0) return;
    const double z = std::sqrt(q);
    const double e = b.r - std::sqrt(dx * dx + dy2);
    const double nx = dx * b.a1x + bx + z * b.a3x;
    const double ny = dx * b.a1y + by + z * b.a3y;
    const double nz = dx * b.a1z + bz + z * b.a3z;
    int32_t i, j;
    texel_indices(tables, nx, ny, nz, &i, &j);
    put_texel(b, line + col, i, j, e);
}

using BallRow = void (*)(const Ball&, const IndexTables&, uint8_t* line, int32_t left, int32_t right, double dy);

void ball_row_plain(const Ball& b, const IndexTables& tables, uint8_t* line, int32_t left, int32_t right, double dy) {
    const double dy2 = dy * dy;
    const double bx = dy * b.a2x, by = dy * b.a2y, bz = dy * b.a2z;
    for (int32_t col = left; col < right; ++col) ball_pixel(b, tables, line, col, dy2, bx, by, bz);
}

#if defined(YULEREEL_SPHERE_AVX2)

#define SPHERE_AVX2 static inline __attribute__((target("avx2"), always_inline))

// The table's step just above each lane's x, guessed from its bucket (`buckets` per lane), and
// true in the lanes where x lies more than `hair` clear of the steps either side: there the guess
// is the step the scalar search finds, whatever the bucket, as a table's neighbouring steps bound
// one place only. A lane found false (a bucket with two steps, x near a step or outside -2 .. 2)
// takes the scalar search.
SPHERE_AVX2 __m256d step_guess(const StepBucket* const buckets[4], __m256d x, __m256d hair, __m128i* k_out) {
    const __m256d within = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(-2.0), _CMP_GT_OQ),
                                         _mm256_cmp_pd(x, _mm256_set1_pd(2.0), _CMP_LT_OQ));
    __m128i bucket = _mm256_cvttpd_epi32(
        _mm256_mul_pd(_mm256_add_pd(x, _mm256_set1_pd(1.0)), _mm256_set1_pd(StepBuckets::count / 2.0)));
    bucket = _mm_min_epi32(_mm_max_epi32(bucket, _mm_setzero_si128()), _mm_set1_epi32(StepBuckets::count - 1));
    int32_t n[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n), bucket);
    const __m256d r0 = _mm256_loadu_pd(&buckets[0][n[0]].below), r1 = _mm256_loadu_pd(&buckets[1][n[1]].below);
    const __m256d r2 = _mm256_loadu_pd(&buckets[2][n[2]].below), r3 = _mm256_loadu_pd(&buckets[3][n[3]].below);
    // Four records to four lanes of each field.
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    const __m256d before = _mm256_permute2f128_pd(t0, t2, 0x20), next = _mm256_permute2f128_pd(t0, t2, 0x31);
    const __m256d first = _mm256_permute2f128_pd(t1, t3, 0x20), place = _mm256_permute2f128_pd(t1, t3, 0x31);
    const __m256d past = _mm256_cmp_pd(x, first, _CMP_GE_OQ);
    // The places' low halves, and -1 in the lanes that step on.
    const __m128i k0 = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(place)),
                                                       _mm_castpd_ps(_mm256_extractf128_pd(place, 1)), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i on = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(past)),
                                                       _mm_castpd_ps(_mm256_extractf128_pd(past, 1)), _MM_SHUFFLE(2, 0, 2, 0)));
    *k_out = _mm_sub_epi32(k0, on);
    const __m256d below = _mm256_blendv_pd(before, first, past);
    const __m256d above = _mm256_blendv_pd(first, next, past);
    return _mm256_and_pd(within, _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(x, below), hair, _CMP_GT_OQ),
                                               _mm256_cmp_pd(_mm256_sub_pd(above, x), hair, _CMP_GT_OQ)));
}

// Four pixels at a time in four doubles, each product, sum, quotient and root rounded on its own
// as in the plain row (no FMA), so every lane's values are the plain pixel's; the table search
// is the guess above, and the lanes it cannot settle take the plain search.
__attribute__((target("avx2"))) void ball_row_avx2(const Ball& b, const IndexTables& tables, uint8_t* line,
                                                   int32_t left, int32_t right, double dy) {
    const double dy2 = dy * dy;
    const double bx = dy * b.a2x, by = dy * b.a2y, bz = dy * b.a2z;
    const __m256d dy2v = _mm256_set1_pd(dy2), r2 = _mm256_set1_pd(b.r2), rv = _mm256_set1_pd(b.r);
    const __m256d cx = _mm256_set1_pd(b.cx), lanes = _mm256_set_pd(3, 2, 1, 0);
    const __m256d one = _mm256_set1_pd(1.0), pole = _mm256_set1_pd(1e-4);
    const __m256d lat_hair = _mm256_set1_pd(1e-9), tiny = _mm256_set1_pd(1e-12);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    // Squared distances from the centre below which r - sqrt(d2) >= 1.5 with room to spare for
    // the root's and the difference's rounding.
    const __m256d solid = _mm256_set1_pd(b.r >= 1.5 ? (b.r - 1.5) * (b.r - 1.5) * (1 - 1e-12) : -1.0);
    const StepBucket* const rows[4] = {tables.latitude_buckets.at, tables.latitude_buckets.at,
                                       tables.latitude_buckets.at, tables.latitude_buckets.at};
    const StepBucket* const column_buckets[2] = {tables.longitude_buckets[0].at, tables.longitude_buckets[1].at};
    int32_t col = left;
    for (; col + 4 <= right; col += 4) {
        const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(col), lanes), cx);
        const __m256d dx2 = _mm256_mul_pd(dx, dx);
        const __m256d q = _mm256_sub_pd(_mm256_sub_pd(r2, dx2), dy2v);
        const int on_ball = _mm256_movemask_pd(_mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_GE_OQ));
        if (on_ball == 0) continue;
        const __m256d z = _mm256_sqrt_pd(q);
        // Well inside the rim e >= 1.5 whatever its roundings, and its value is not needed.
        const __m256d d2 = _mm256_add_pd(dx2, dy2v);
        const __m256d e = _mm256_movemask_pd(_mm256_cmp_pd(d2, solid, _CMP_LE_OQ)) == 15
                              ? _mm256_set1_pd(1.5)
                              : _mm256_sub_pd(rv, _mm256_sqrt_pd(d2));
        const __m256d nx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(b.a1x)), _mm256_set1_pd(bx)),
                                         _mm256_mul_pd(z, _mm256_set1_pd(b.a3x)));
        const __m256d ny = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(b.a1y)), _mm256_set1_pd(by)),
                                         _mm256_mul_pd(z, _mm256_set1_pd(b.a3y)));
        const __m256d nz = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(b.a1z)), _mm256_set1_pd(bz)),
                                         _mm256_mul_pd(z, _mm256_set1_pd(b.a3z)));
        const __m256d c2 = _mm256_sub_pd(one, _mm256_mul_pd(nz, nz));
        __m128i ki, kj;
        const __m256d lat_ok = _mm256_and_pd(_mm256_cmp_pd(c2, pole, _CMP_GT_OQ), step_guess(rows, nz, lat_hair, &ki));
        const __m256d m = _mm256_div_pd(nx, _mm256_sqrt_pd(c2));
        // Any hair at least the plain one's settles only lanes the plain search settles the same
        // way: 1 / c2 from the approximate reciprocal (within 2^-11) and a thousandth over.
        const __m256d over_c2 = _mm256_mul_pd(_mm256_cvtps_pd(_mm_rcp_ps(_mm256_cvtpd_ps(c2))), _mm256_set1_pd(1.001));
        const __m256d hair = _mm256_mul_pd(
            _mm256_add_pd(tiny, _mm256_mul_pd(_mm256_mul_pd(tiny, _mm256_add_pd(one, _mm256_and_pd(m, magnitude))), over_c2)),
            _mm256_set1_pd(1.001));
        const __m256d south = _mm256_cmp_pd(ny, _mm256_setzero_pd(), _CMP_LT_OQ);
        const int south_bits = _mm256_movemask_pd(south);
        const int sidev[4] = {south_bits & 1, south_bits >> 1 & 1, south_bits >> 2 & 1, south_bits >> 3 & 1};
        const StepBucket* const columns[4] = {column_buckets[sidev[0]], column_buckets[sidev[1]],
                                              column_buckets[sidev[2]], column_buckets[sidev[3]]};
        const __m256d lon_ok = step_guess(columns, m, hair, &kj);
        const int settled = _mm256_movemask_pd(_mm256_and_pd(lat_ok, lon_ok));
        double ev[4], nxv[4], nyv[4], nzv[4];
        int32_t kiv[4], kjv[4];
        _mm256_storeu_pd(ev, e);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kiv), ki);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(kjv), kj);
        if (on_ball & ~settled) {
            _mm256_storeu_pd(nxv, nx);
            _mm256_storeu_pd(nyv, ny);
            _mm256_storeu_pd(nzv, nz);
        }
        for (int n = 0; n < 4; ++n) {
            if (!(on_ball >> n & 1)) continue;
            int32_t i, j;
            if (settled >> n & 1) {
                i = tables.latitude.index[kiv[n]];
                j = tables.longitude[sidev[n]].index[kjv[n]];
            } else {
                texel_indices(tables, nxv[n], nyv[n], nzv[n], &i, &j);
            }
            put_texel(b, line + col + n, i, j, ev[n]);
        }
    }
    for (; col < right; ++col) ball_pixel(b, tables, line, col, dy2, bx, by, bz);
}

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
[[maybe_unused]] bool has_avx2() { return false; }
#endif

#if defined(__wasm_simd128__)
#include "scenes/stream/sphere_wasm.h"
#endif

int ball_form = -1;  // -1 the processor's best, 0 plain, 1 AVX2

BallRow ball_row() {
#if defined(YULEREEL_SPHERE_AVX2)
    static const bool avx2 = has_avx2();
    if (ball_form < 0 ? avx2 : ball_form == 1) return ball_row_avx2;
#endif
#if defined(__wasm_simd128__)
    if (ball_form != 0) return ball_row_simd;
#endif
    return ball_row_plain;
}

void draw_ball(uint8_t* frame, const Sphere* s, int32_t u_offset, int32_t v_offset, int32_t width, int32_t height) {
    const Vec4& rv = s->radius_vector;
    const double r = std::sqrt(rv.x * rv.x + rv.y * rv.y + rv.z * rv.z);
    // Scaled a hair short of 1/r so every normal stays inside the unit ball and asin/acos stay defined.
    const double l = 1 / (r + 0.000001);
    Ball b;
    b.a1x = s->first_axis.x * l, b.a1y = s->first_axis.y * l, b.a1z = s->first_axis.z * l;
    b.a2x = s->second_axis.x * l, b.a2y = s->second_axis.y * l, b.a2z = s->second_axis.z * l;
    b.a3x = s->third_axis.x * l, b.a3y = s->third_axis.y * l, b.a3z = s->third_axis.z * l;
    b.cx = s->position.x, b.cy = s->position.y;
    b.r = r;
    b.r2 = r * r;
    b.ut = s->u_table;
    b.vt = s->v_table;
    b.texture = s->texture;
    b.u_offset = u_offset;
    b.v_offset = v_offset;
    const IndexTables& tables = index_tables();
    const BallRow row_of = ball_row();

    int32_t top = nearest_int(b.cy - r);
    if (top < 0) top = 0;
    int32_t bottom = nearest_int(b.cy + r + 1.5);
    if (bottom > height) bottom = height;
    for (int32_t row = top; row < bottom; ++row) {
        const double dy = row - b.cy;
        const double chord = b.r2 - dy * dy;
        if (chord < 0) continue;
        const double half = std::sqrt(chord);
        int32_t left = nearest_int(b.cx - half);
        if (left < 0) left = 0;
        int32_t right = nearest_int(b.cx + half + 1.5);
        if (right > width) right = width;
        row_of(b, tables, frame + static_cast<int64_t>(row) * width, left, right, dy);
    }
}

int sphere_prepare(const SphereForm& f, SphereState& st) {
    index_tables();  // made now rather than on the first frame
    uint8_t* texture = static_cast<uint8_t*>(arena_alloc(65536));
    if (!texture) return 0;
    fractal_cloud(texture, cloud_seed, cloud_roughness);
    Sphere* s = sphere_create(texture, 1);
    if (!s) return 0;
    s->position.x = f.centre_x;
    s->position.y = f.centre_y;
    s->radius_vector = {f.radius, 0.0, 0.0, 0.0};
    angles = {turn::quarter, 0.0, 0.0, 1.0};
    st = SphereState{0.0, 0.0, 0.0, s};
    return 1;
}

void sphere_layer(const SphereForm& f, SphereState& st, int32_t t, int32_t ms, uint8_t* frame) {
    Sphere* s = st.sphere;
    if (t < 20000) {
        st.caption += ms * rate_0_03;
        if (st.caption > 255) st.caption = 255;
        st.swing += ms * 0.0004;
        if (st.swing > turn::full) st.swing -= turn::full;
        angles.y = turn::half * cosine(st.swing) + turn::quarter;
        if (t > 15000) {
            st.caption -= ms * rate_0_12;
            if (st.caption < 0) st.caption = 0;
        }
    } else {
        angles.x += ms * 0.0003333333333333333;
        angles.y -= ms * 0.001;
        if (angles.x > turn::full) angles.x -= turn::full;
        if (angles.y < 0) angles.y += turn::full;
        st.slide -= f.slide_speed * ms;
    }
    if (t >= 25000) {
        s->radius_vector.x -= ms * 0.005;
        if (s->radius_vector.x < 0) s->radius_vector.x = 0;
        s->position.x += f.drift_x * ms;
        s->position.y += f.drift_y * ms;
    }

    matrix_identity(&scratch);
    matrix_rotate(&scratch, &angles);
    matrix_to_axes(&scratch, s);

    const int32_t uo = 255 - nearest_int(angles.y * 40.58451893180273);
    const int32_t vo = 255 - nearest_int(angles.x * 40.58451893180273);
    const int32_t y = nearest_int(st.slide);
    const int32_t b = nearest_int(st.caption);

    f.bough(picture_bough, f.bough_x, y, frame);
    if (st.caption > 0) f.caption(picture_caption, f.caption_x, f.caption_y, frame, b);
    const float top_y = static_cast<float>(y + f.knot_y);
    const float bottom_y = static_cast<float>(y + f.stroke_bottom);
    const float knot_x = static_cast<float>(f.knot_x);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * cosine(angles.y + turn::three_quarters)),
              bottom_y, 255, 255, 1.0f, f.mode.width, f.mode.height);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * cosine(angles.y + turn::quarter)),
              bottom_y, 255, 255, 1.0f, f.mode.width, f.mode.height);
    draw_ball(frame, s, uo, vo, f.mode.width, f.mode.height);
}

const SphereForm form_hi = {
    .mode = mode_hi,
    .centre_x = 380,
    .centre_y = 180,
    .radius = 50,
    .bough_x = 301,
    .caption_x = 182,
    .caption_y = 300,
    .knot_x = 380,
    .knot_y = 95,
    .stroke_bottom = 130,
    .stroke_swing = 2,
    .slide_speed = rate_0_06,
    .drift_x = -0.006,
    .drift_y = 0.006,
    .bough = blit_opaque,
    .caption = blit_dimmed,
};
const SphereForm form_lo = {
    .mode = mode_lo,
    .centre_x = 190,
    .centre_y = 90,
    .radius = 25,
    .bough_x = 150,
    .caption_x = 91,
    .caption_y = 150,
    .knot_x = 190,
    .knot_y = 47,
    .stroke_bottom = 65,
    .stroke_swing = 1,
    .slide_speed = rate_0_03,
    .drift_x = -0.003,
    .drift_y = 0.003,
    .bough = blit_opaque_half,
    .caption = blit_dimmed_half,
};

}  // namespace

Sphere* sphere_create(uint8_t* texture, int32_t strength) {
    Sphere* s = static_cast<Sphere*>(arena_alloc_aligned(sizeof(Sphere)));
    if (!s) return nullptr;
    uint8_t* height = static_cast<uint8_t*>(heap_alloc(65536));
    if (!height) return nullptr;
    // Six sine periods across the table each way: an egg-crate relief. The angle is a running sum.
    const double step = 0.147262125;
    double wave[256];
    double angle = 0.0;
    for (int32_t k = 0; k < 256; ++k) {
        wave[k] = sine(angle);
        angle += step;
    }
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j)
            height[i * 256 + j] = static_cast<uint8_t>(trunc_int(255 * (0.5 + 0.5 * wave[i] * wave[j])));
    uint16_t* ut = static_cast<uint16_t*>(arena_alloc(131072));
    uint16_t* vt = ut ? static_cast<uint16_t*>(arena_alloc(131072)) : nullptr;
    if (!vt) {
        heap_free(height);
        return nullptr;
    }
    // Each texel is fetched from a little way along the slope towards its right and lower neighbours.
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t i1 = (i + 1) & 255;
        for (int32_t j = 0; j < 256; ++j) {
            const int32_t j1 = (j + 1) & 255;
            const int64_t h = height[i * 256 + j];
            ut[i * 256 + j] = static_cast<uint16_t>((j + strength * (h - height[i * 256 + j1])) & 255);
            vt[i * 256 + j] = static_cast<uint16_t>((i + strength * (h - height[i1 * 256 + j])) & 255);
        }
    }
    heap_free(height);
    s->texture = texture;
    s->u_table = ut;
    s->v_table = vt;
    return s;
}

void sphere_draw_hi(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset) {
    draw_ball(frame, sphere, u_offset, v_offset, mode_hi.width, mode_hi.height);
}

void sphere_draw_lo(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset) {
    draw_ball(frame, sphere, u_offset, v_offset, mode_lo.width, mode_lo.height);
}

int sphere_prepare_hi() { return sphere_prepare(form_hi, state_hi); }
int sphere_prepare_lo() { return sphere_prepare(form_lo, state_lo); }

int sphere_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    sphere_layer(form_hi, state_hi, time_ms, delta_ms, frame);
    return 0;
}

int sphere_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    sphere_layer(form_lo, state_lo, time_ms, delta_ms, frame);
    return 0;
}

void sphere_texel_indices_for_tests(double nx, double ny, double nz, int32_t* i, int32_t* j, int direct) {
    if (direct)
        texel_indices_direct(nx, ny, nz, i, j);
    else
        texel_indices(index_tables(), nx, ny, nz, i, j);
}

bool sphere_avx2_for_tests(int form) {
#if !defined(__wasm_simd128__)
    // In WebAssembly form 1 is the 128-bit vector row, always there.
    if (form == 1 && !has_avx2()) return false;
#endif
    ball_form = form;
    return true;
}

Sphere* sphere_for_tests(int hi_res) { return (hi_res ? state_hi : state_lo).sphere; }
const Vec4& sphere_angles_for_tests() { return angles; }
SphereMotion sphere_motion_for_tests(int hi_res) {
    const SphereState& st = hi_res ? state_hi : state_lo;
    return {st.caption, st.swing, st.slide};
}
