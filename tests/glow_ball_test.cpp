// The glow ball: pinned pixels, the blend, clipping, radii of any size, and a straightforward
// second implementation compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gfx2d/glow_ball.h"
#include "gfx2d/testing.h"

namespace {

struct Twin {
    int width, height;
    void (*ball)(uint8_t*, float, float, float);
};
const Twin twins[] = {{640, 480, glow_ball_hi}, {320, 240, glow_ball_lo}};

// Every pixel of the frame whose (r² - dy²) - dx² is positive, strength nearest(a x 255/r²) with
// halves to even, blended toward 255. No bounds are worked out: the scan covers a box that holds
// the circle with room to spare, clipped to the frame.
void reference_ball(std::vector<uint8_t>& frame, int width, int height, float fx, float fy, float fr) {
    double x = fx, y = fy, r = fr;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
    double r2 = r * r, k = 255.0 / r2;
    double reach = std::fabs(r) + 3;
    double y0 = std::max(0.0, std::floor(y - reach)), y1 = std::min<double>(height - 1, std::ceil(y + reach));
    double x0 = std::max(0.0, std::floor(x - reach)), x1 = std::min<double>(width - 1, std::ceil(x + reach));
    for (double j = y0; j <= y1; ++j)
        for (double i = x0; i <= x1; ++i) {
            double a = (r2 - (j - y) * (j - y)) - (i - x) * (i - x);
            if (!(a > 0)) continue;
            long b = std::lrint(a * k);
            uint8_t& p = frame[static_cast<size_t>(j) * width + static_cast<size_t>(i)];
            p = static_cast<uint8_t>(((256 - b) * p + 255 * (b + 1)) >> 8);
        }
}

// A small linear congruential generator of the test's own, for backgrounds and ball positions.
struct Draws {
    uint64_t s;
    double next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

}  // namespace

TEST(GlowBall, RadiusFourAtOneHundredOverBlack) {
    std::vector<uint8_t> f(640 * 480, 0);
    glow_ball_hi(f.data(), 100.0f, 100.0f, 4.0f);
    auto at = [&](int i, int j) { return f[j * 640 + i]; };
    EXPECT_EQ(at(100, 100), 255);
    EXPECT_EQ(at(102, 100), 191);  // a = 12, b = nearest(191.25)
    EXPECT_EQ(at(102, 102), 128);  // a = 8, b = nearest(127.5) = 128, (255 x 129) >> 8
    int lit = 0;
    for (int j = 0; j < 480; ++j)
        for (int i = 0; i < 640; ++i) {
            int d2 = (i - 100) * (i - 100) + (j - 100) * (j - 100);
            if (d2 >= 16) {
                ASSERT_EQ(at(i, j), 0) << i << "," << j;
            }
            lit += at(i, j) != 0;
        }
    EXPECT_EQ(lit, 45);  // every pixel strictly inside the circle has a strength of at least 1
}

TEST(GlowBall, BlendsTowardWhiteAndAddsUp) {
    std::vector<uint8_t> f(640 * 480, 0);
    f[100 * 640 + 100] = 255;
    f[100 * 640 + 102] = 255;
    glow_ball_hi(f.data(), 100.0f, 100.0f, 4.0f);
    EXPECT_EQ(f[100 * 640 + 100], 255);
    EXPECT_EQ(f[100 * 640 + 102], 255);
    // Strength 128 at (102, 102): 0 -> 128 -> 192. The black centre goes to 255 at once.
    std::vector<uint8_t> g(640 * 480, 0);
    glow_ball_hi(g.data(), 100.0f, 100.0f, 4.0f);
    EXPECT_EQ(g[102 * 640 + 102], 128);
    glow_ball_hi(g.data(), 100.0f, 100.0f, 4.0f);
    EXPECT_EQ(g[102 * 640 + 102], 192);
    EXPECT_EQ(g[100 * 640 + 100], 255);
    // A strength of 0 leaves the pixel as it was: a just above 0 at the rim.
    std::vector<uint8_t> h(640 * 480, 77);
    glow_ball_hi(h.data(), 100.0f, 100.0f, 4.01f);  // (104, 100): a = 0.0801, a x k = 1.27
    glow_ball_hi(h.data(), 100.0f, 100.0f, 4.001f); // (104, 100): a x k = 0.127, b = 0
    EXPECT_EQ(h[100 * 640 + 104], ((256 - 1) * 77 + 255 * 2) >> 8);
}

TEST(GlowBall, DegenerateAndHugeRadiiStayInsideTheFrame) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Twin& t : twins) {
        const size_t n = static_cast<size_t>(t.width) * t.height;
        // Nothing drawn: radius 0 (also on integer centres), non-finite radius or centre, a ball
        // wholly above, below, left or right of the frame, a negative radius past the crossing.
        struct Case { float x, y, r; } nothing[] = {
            {100, 100, 0},     {100.5f, 50.5f, 0}, {100, 100, inf},   {100, 100, -inf},  {100, 100, nan},
            {nan, 100, 4},     {100, nan, 4},      {inf, 100, 4},     {100, -inf, 4},    {100, -10, 8},
            {100, float(t.height) + 8.6f, 8},      {-10, 100, 8},     {float(t.width) + 8.6f, 100, 8},
            {100, 100, -4},    {100, 1e30f, 1e20f}, {-1e30f, 100, 1e20f},
        };
        for (const Case& c : nothing) {
            std::vector<uint8_t> f(n, 9);
            t.ball(f.data(), c.x, c.y, c.r);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(f[i], 9) << c.x << " " << c.y << " " << c.r;
            }
        }
        // A radius far beyond the frame brightens the whole frame to 255, and no more.
        const float huge[] = {1e5f, 3e9f, 1e30f, std::numeric_limits<float>::max()};
        for (float r : huge) {
            for (float y : {0.0f, float(t.height)}) {
                std::vector<uint8_t> f(n + 64, 3);
                t.ball(f.data(), 10, y, r);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(f[i], 255) << r << " " << y;
                }
                for (size_t i = n; i < n + 64; ++i) {
                    ASSERT_EQ(f[i], 3);  // nothing past the end
                }
            }
        }
    }
}

TEST(GlowBall, ClipsToTheFrameOfItsTwin) {
    for (const Twin& t : twins) {
        std::vector<uint8_t> f(static_cast<size_t>(t.width) * t.height + 64, 0), ref = f;
        // Left of the frame with the rim inside, across every edge and corner.
        const float balls[][3] = {{-3, 50, 6}, {float(t.width) + 2, 50, 9}, {50, -4, 7},
                                  {50, float(t.height) + 1, 5}, {0, 0, 20}, {float(t.width), float(t.height), 30}};
        for (const auto& b : balls) {
            t.ball(f.data(), b[0], b[1], b[2]);
            reference_ball(ref, t.width, t.height, b[0], b[1], b[2]);
        }
        EXPECT_EQ(f, ref);
        int left_column = 0;
        for (int j = 0; j < t.height; ++j) left_column += f[j * t.width] != 0;
        EXPECT_GT(left_column, 0);
    }
}

namespace {

void matches_a_straightforward_implementation() {
    for (const Twin& t : twins) {
        Draws d{static_cast<uint64_t>(t.width)};
        std::vector<uint8_t> f(static_cast<size_t>(t.width) * t.height);
        for (uint8_t& p : f) p = static_cast<uint8_t>(d.next() * 256);
        std::vector<uint8_t> ref = f;
        for (int i = 0; i < 3000; ++i) {
            float x = static_cast<float>(d.next() * (t.width + 100) - 50);
            float y = static_cast<float>(d.next() * (t.height + 100) - 50);
            // Whole, half and arbitrary positions; tiny to large radii.
            if (i % 3 == 0) x = std::floor(x), y = std::floor(y);
            if (i % 3 == 1) x = std::floor(x) + 0.5f, y = std::floor(y) + 0.5f;
            float r = static_cast<float>(i % 5 == 0 ? d.next() * 2 : d.next() * 40);
            if (i % 97 == 0) r = static_cast<float>(d.next() * 600);
            t.ball(f.data(), x, y, r);
            reference_ball(ref, t.width, t.height, x, y, r);
            if (i % 500 == 0) {
                ASSERT_EQ(f, ref) << i;
            }
        }
        EXPECT_EQ(f, ref);
    }
}

}  // namespace

TEST(GlowBall, MatchesAStraightforwardImplementation) { matches_a_straightforward_implementation(); }

// The plain build of the loop and its AVX2 build, whichever the processor would choose.
TEST(GlowBall, EveryBuildOfTheLoopMatchesTheStraightforwardImplementation) {
    int ran = 0;
    for (int form : {0, 1}) {
        if (!glow_ball_avx2_for_tests(form)) continue;
        SCOPED_TRACE(form);
        ++ran;
        matches_a_straightforward_implementation();
    }
    glow_ball_avx2_for_tests(-1);
    EXPECT_GE(ran, 1);
}
