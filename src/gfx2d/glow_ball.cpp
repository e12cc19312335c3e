#include "gfx2d/glow_ball.h"
#include "gfx2d/testing.h"

#include <cmath>

#include "core/mode.h"
#include "core/numeric.h"

// nearest(v) limited to lo..hi. Decided in double first, so a bound of a huge ball never
// overflows an int; inside the range it is exactly nearest-then-clamp.
static int32_t nearest_within(double v, int32_t lo, int32_t hi) {
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return nearest_int(v);
}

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
        uint8_t* row = frame + j * width;
        for (int32_t i = left; i < right; ++i) {
            double dx = i - cx;
            double a = h - dx * dx;
            // Outside the circle (a <= 0) b is 0, and (256 * p + 255) >> 8 leaves the pixel as it is.
            int32_t b = nearest_in_range((a > 0 ? a : 0.0) * k);  // 0 .. 255
            row[i] = static_cast<uint8_t>(((256 - b) * row[i] + 255 * (b + 1)) >> 8);
        }
    }
}

static void ball_plain(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    glow_ball(frame, width, height, x, y, r);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same loop with four doubles to a register where the processor has AVX2. Without FMA every
// product and difference is rounded on its own, lane by lane as in the plain loop.
__attribute__((target("avx2"))) static void ball_avx2(uint8_t* frame, int32_t width, int32_t height, float x, float y,
                                                      float r) {
    glow_ball(frame, width, height, x, y, r);
}

static bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
static void ball_avx2(uint8_t* frame, int32_t width, int32_t height, float x, float y, float r) {
    glow_ball(frame, width, height, x, y, r);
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
