#include "gfx2d/glow_ball.h"
#include "gfx2d/testing.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/mode.h"
#include "core/numeric.h"
#include "gfx2d/glow_ball_wasm.h"

// nearest(v) limited to lo..hi. Decided in double first, so a bound of a huge ball never
// overflows an int; inside the range it is exactly nearest-then-clamp.
static int32_t nearest_within(double v, int32_t lo, int32_t hi) {
    if (v <= lo) return lo;
    if (v >= hi) return hi;
#if defined(__wasm_simd128__)
    // Between two ints v + 1.5 * 2^52 holds nearest_int(v) in its low 32 bits. WebAssembly's
    // conversion checks its range twice over, and the worms' and particles' balls are rows of a
    // few pixels, so this is much of a row's cost there.
    const double sum = v + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
#else
    return nearest_int(v);
#endif
}

// One row's pixels left .. right - 1 of the ball; the plain loop.
struct PlainRow {
    static inline __attribute__((always_inline)) void run(uint8_t* row, int32_t left, int32_t right, int32_t, double cx,
                                                          double h, double k) {
        for (int32_t i = left; i < right; ++i) {
            double dx = i - cx;
            double a = h - dx * dx;
            // Outside the circle (a <= 0) b is 0, and (256 * p + 255) >> 8 leaves the pixel as it is.
            int32_t b = nearest_in_range((a > 0 ? a : 0.0) * k);  // 0 .. 255
            row[i] = static_cast<uint8_t>(((256 - b) * row[i] + 255 * (b + 1)) >> 8);
        }
    }
};

template <typename Row>
static inline __attribute__((always_inline)) void glow_ball(uint8_t* frame, int32_t width, int32_t height, float x, float y,
                                                           float r) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
    double cx = x, cy = y, radius = r;
    // One and a half pixels past the circle; the tests on h and a below drop what lies outside.
    int32_t top = nearest_within(cy - radius, 0, height);
    int32_t bottom = nearest_within(cy + radius + 1.5, 0, height);
    if (top >= bottom) return;
    double r2 = radius * radius;
    // Radius 0 lights nothing (a is never positive there); k = 0 then rather than infinity keeps
    // 0 * k at 0 for the pixels outside. Any other float radius gives a finite 255 / r2.
    double k = r2 > 0 ? 255.0 / r2 : 0.0;
    for (int32_t j = top; j < bottom; ++j) {
        double dy = j - cy;
        double h = r2 - dy * dy;
        if (h < 0) continue;
        double s = std::sqrt(h);
        int32_t left = nearest_within(cx - s, 0, width);
        int32_t right = nearest_within(cx + s + 1.5, 0, width);
        Row::run(frame + j * width, left, right, width, cx, h, k);
    }
}

static void ball_plain(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    glow_ball<PlainRow>(frame, width, height, x, y, r);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same loop four pixels at a time in four doubles where the processor has AVX2. Without FMA
// every product and difference is rounded on its own, lane by lane as in the plain loop. The rows
// are short (the worms' balls are a few pixels wide), so a row's last group is blended whole and
// only its own pixels are stored, rather than left to a scalar tail.
struct QuadRow {
    static __attribute__((target("avx2"))) void run(uint8_t* row, int32_t left, int32_t right,
                                                                          int32_t width, double cx, double h, double k) {
        const __m256d hv = _mm256_set1_pd(h), kv = _mm256_set1_pd(k), cxv = _mm256_set1_pd(cx);
        const __m256d lanes = _mm256_set_pd(3, 2, 1, 0), zero = _mm256_setzero_pd();
        const __m256d round = _mm256_set1_pd(6755399441055744.0);
        const __m128i c256 = _mm_set1_epi32(256), c255 = _mm_set1_epi32(255);
        int32_t i = left;
        // Whole groups of four bytes that stay inside the row.
        for (; i < right && i + 4 <= width; i += 4) {
            const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(i), lanes), cxv);
            const __m256d a = _mm256_sub_pd(hv, _mm256_mul_pd(dx, dx));
            const __m256d v = _mm256_mul_pd(_mm256_max_pd(a, zero), kv);
            const __m128i b = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(v, round), round));
            int32_t word;
            std::memcpy(&word, row + i, 4);
            const __m128i p = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
            const __m128i mixed = _mm_srai_epi32(
                _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(c256, b), p), _mm_mullo_epi32(c255, _mm_add_epi32(b, _mm_set1_epi32(1)))),
                8);
            const __m128i bytes = _mm_shuffle_epi8(mixed, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
            uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
            const int32_t own = right - i;
            if (own < 4) {
                const uint32_t take = (1u << (8 * own)) - 1;
                out = (out & take) | (static_cast<uint32_t>(word) & ~take);
            }
            std::memcpy(row + i, &out, 4);
        }
        PlainRow::run(row, i, right, width, cx, h, k);
    }
};

__attribute__((target("avx2"))) static void ball_avx2(uint8_t* frame, int32_t width, int32_t height, float x, float y,
                                                      float r) {
    glow_ball<QuadRow>(frame, width, height, x, y, r);
}

static bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#elif defined(__wasm_simd128__)
// In WebAssembly the vector rows stand where the AVX2 ones do (glow_ball_wasm.h).
struct WasmRow {
    static inline __attribute__((always_inline)) void run(uint8_t* row, int32_t left, int32_t right, int32_t width,
                                                          double cx, double h, double k) {
        PlainRow::run(row, glow_row_simd(row, left, right, width, cx, h, k), right, width, cx, h, k);
    }
};
static void ball_avx2(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    glow_ball<WasmRow>(frame, width, height, x, y, r);
}
static bool has_avx2() { return true; }
#else
static void ball_avx2(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    glow_ball<PlainRow>(frame, width, height, x, y, r);
}
static bool has_avx2() { return false; }
#endif

static int ball_form = -1;  // -1 the processor's best, 0 plain, 1 AVX2

static void ball(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    static const bool avx2 = has_avx2();
    if (ball_form < 0 ? avx2 : ball_form == 1)
        ball_avx2(frame, width, height, x, y, r);
    else
        ball_plain(frame, width, height, x, y, r);
}

void glow_ball_hi(uint8_t* frame, float x, float y, float r) { ball(frame, mode_hi.width, mode_hi.height, x, y, r); }
void glow_ball_lo(uint8_t* frame, float x, float y, float r) { ball(frame, mode_lo.width, mode_lo.height, x, y, r); }

bool glow_ball_avx2_for_tests(int form) {
    if (form == 1 && !has_avx2()) return false;
    ball_form = form;
    return true;
}
