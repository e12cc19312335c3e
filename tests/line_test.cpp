// The anti-aliased line drawer, pinned on known cases and compared byte for byte with a plain
// per-pixel evaluation of its definition on many random segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/numeric.h"
#include "gfx3d/line.h"
#include "gfx3d/testing.h"

namespace {

struct Frame {
    int width, height;
    std::vector<uint8_t> pixels;
    Frame(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void line(float x0, float y0, float x1, float y1, int c0, int c1, float w) {
        draw_line(pixels.data(), x0, y0, x1, y1, c0, c1, w, width, height);
    }
};

// The definition, written out without shortcuts: clip each edge in turn, then evaluate every
// formula per pixel from scratch. Floats where the drawer keeps floats, double elsewhere.
void reference_line(uint8_t* frame, float x0, float y0, float x1, float y1, int c0, int c1, float w, int width,
                    int height) {
    float p[2][2];  // p[0] = upper end (a), p[1] = lower end (b); [0] = x, [1] = y
    int c[2];
    const bool swap = !(y0 < y1);
    p[0][0] = swap ? x1 : x0;
    p[0][1] = swap ? y1 : y0;
    p[1][0] = swap ? x0 : x1;
    p[1][1] = swap ? y0 : y1;
    c[0] = swap ? c1 : c0;
    c[1] = swap ? c0 : c1;
    const float start_x = p[0][0], start_y = p[0][1];
    const float whole_dx = float(double(p[1][0]) - double(p[0][0]));
    const float whole_dy = float(double(p[1][1]) - double(p[0][1]));

    struct Edge { int axis; bool keep_greater; float bound; };
    const Edge edges[4] = {{0, true, -1.0f}, {1, true, -1.0f}, {0, false, float(width)}, {1, false, float(height)}};
    for (const Edge& e : edges) {
        const int o = 1 - e.axis;
        auto beyond = [&](float v) { return e.keep_greater ? v < e.bound : v > e.bound; };
        const bool out0 = beyond(p[0][e.axis]), out1 = beyond(p[1][e.axis]);
        if (out0 && out1) return;
        if (!out0 && !out1) continue;
        const double t = (double(e.bound) - double(p[0][e.axis])) / (double(p[1][e.axis]) - double(p[0][e.axis]));
        const float moved = float(double(p[0][o]) + (double(p[1][o]) - double(p[0][o])) * t);
        const int which = out0 ? 0 : 1;
        p[which][e.axis] = e.bound;
        p[which][o] = moved;
    }
    const double ax = p[0][0], ay = p[0][1], bx = p[1][0], by = p[1][1];
    const double dx = bx - ax, dy = by - ay;
    int ta, tb;
    if (std::fabs(dx) > 0) {
        ta = trunc_int((ax - start_x) * 255 / double(whole_dx));
        tb = trunc_int((bx - start_x) * 255 / double(whole_dx));
    } else if (std::fabs(dy) > 0) {
        ta = trunc_int((ay - start_y) * 255 / double(whole_dy));
        tb = trunc_int((by - start_y) * 255 / double(whole_dy));
    } else {
        return;
    }
    ta = std::min(std::max(ta, 0), 255);
    tb = std::min(std::max(tb, 0), 255);
    const int ca = ((256 - ta) * c[0] + (ta + 1) * c[1]) >> 8;
    const int cb = ((256 - tb) * c[0] + (tb + 1) * c[1]) >> 8;

    const int top = std::max(trunc_int(ay - double(w)), 0);
    const int bottom = std::min(trunc_int(by + double(w) + 0.5), height - 1);
    const int left = std::max(trunc_int(std::min(ax, bx) - double(w)), 0);
    const int right = std::min(trunc_int(std::max(ax, bx) + double(w) + 0.5), width - 1);
    if (top > bottom) return;
    const double L = dy != 0 ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx);
    const float w255 = float(255 * double(w));
    const float L255 = float(255 * L);
    const float invL = float(1 / L);
    for (int y = top; y <= bottom; ++y) {
        int from = left, to = right;
        if (dy != 0) {
            const float span = float(2 * double(w) * L / dy);
            const double xc = ax + (y - ay) * dx / dy;
            const int band_from = trunc_int(xc - double(span) / 2);
            const int band_to = trunc_int(xc - double(span) / 2 + double(span) + 1);
            if (band_from != INT32_MIN && band_to != INT32_MIN) {  // else the whole row
                from = std::max(left, band_from);
                to = std::min(right, band_to);
            }
        }
        for (int x = from; x <= to; ++x) {
            const double along = 255 * ((x - ax) * dx + (y - ay) * dy) / L;
            const double across = 255 * ((x - ax) * dy - (y - ay) * dx) / L;
            int cov = trunc_int(double(w255) - std::fabs(across));
            if (cov < 1) continue;
            if (cov > 255) cov = 255;
            if (along < 0) {
                int64_t prod = int64_t(cov) * trunc_int(double(w255) - std::fabs(along));
                cov = int(prod >> 8);
            } else if (along > double(L255)) {
                int64_t prod = int64_t(cov) * trunc_int(double(w255) - std::fabs(double(L255) - along));
                cov = int(prod >> 8);
            }
            int s = trunc_int(along * double(invL));
            s = s < 0 ? 0 : s > 255 ? 255 : s;
            const int I = ((256 - s) * ca + (s + 1) * cb) >> 8;
            const int alpha = ((cov < 0 ? 0 : cov > 255 ? 255 : cov) * I) >> 8;
            uint8_t& px = frame[y * width + x];
            px = uint8_t(((256 - alpha) * px + (alpha + 1) * I) >> 8);
        }
    }
}

int count_changed(const Frame& f, uint8_t background) {
    int n = 0;
    for (uint8_t v : f.pixels) n += v != background;
    return n;
}

}  // namespace

TEST(Line, ZeroLengthDrawsNothing) {
    Frame f(640, 480);
    f.line(100, 100, 100, 100, 255, 255, 4.0f);
    f.line(0, 0, 0, 0, 255, 255, 40.0f);
    EXPECT_EQ(count_changed(f, 0), 0);
}

TEST(Line, HorizontalSegmentsOverBlack) {
    struct Case {
        float w;
        int top, bottom, left, right;  // the painted rectangle
        int inside;                    // its value away from the end columns
        int end_columns;               // its value in columns left and right
    } cases[] = {
        {1.0f, 10, 10, 10, 20, 254, 254},
        {3.0f, 8, 12, 8, 22, 254, 253},
        {0.5f, 10, 10, 10, 20, 126, 126},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            Frame f(640, 480);
            if (reversed)
                f.line(20, 10, 10, 10, 255, 255, c.w);
            else
                f.line(10, 10, 20, 10, 255, 255, c.w);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    int expected = 0;
                    if (y >= c.top && y <= c.bottom && x >= c.left && x <= c.right)
                        expected = x == c.left || x == c.right ? c.end_columns : c.inside;
                    ASSERT_EQ(f.at(x, y), expected) << "w " << c.w << " at " << x << "," << y;
                }
            EXPECT_EQ(count_changed(f, 0), (c.bottom - c.top + 1) * (c.right - c.left + 1)) << c.w;
        }
    }
}

TEST(Line, FullCoverageOverBlackDependsOnIntensity) {
    struct Case { int intensity, expected; } cases[] = {{255, 254}, {128, 64}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        Frame f(320, 240);
        f.line(50, 100, 150, 100, c.intensity, c.intensity, 2.0f);
        EXPECT_EQ(f.at(100, 100), c.expected) << c.intensity;
    }
}

TEST(Line, IntensityZeroLeavesTheBufferAsItWas) {
    Frame f(320, 240);
    std::mt19937 rng(7);
    for (uint8_t& v : f.pixels) v = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> before = f.pixels;
    f.line(-20, 30, 400, 200, 0, 0, 4.0f);
    f.line(10, 10, 200, 11, 0, 0, 2.5f);
    EXPECT_EQ(f.pixels, before);
}

TEST(Line, NothingBeyondAnEdge) {
    struct Case { float x0, y0, x1, y1; } cases[] = {
        {-5, 10, -1.5f, 200},     // left of x = -1
        {10, 240.5f, 300, 900},   // below y = height
        {330, 10, 320.25f, 100},  // right of x = width
        {10, -3, 300, -1.01f},    // above y = -1
    };
    for (const Case& c : cases) {
        Frame f(320, 240);
        f.line(c.x0, c.y0, c.x1, c.y1, 255, 255, 4.0f);
        EXPECT_EQ(count_changed(f, 0), 0) << c.x0 << "," << c.y0;
    }
}

TEST(Line, ClippedEndTakesTheRampValue) {
    // From intensity 0 far off the left edge to 255 at x = 100: clipped at x = -1, where the ramp
    // is at (-1 + 100) / 200 of the way, so the first column is about half bright, not dark.
    Frame f(320, 240);
    f.line(-100, 50, 100, 50, 0, 255, 1.0f);
    EXPECT_EQ(f.at(0, 50), 65);
    EXPECT_EQ(f.at(99, 50), 252);
    EXPECT_EQ(f.at(100, 50), 254);
    for (int x = 1; x <= 100; ++x) EXPECT_GE(f.at(x, 50), f.at(x - 1, 50)) << x;

    // A steep line from 0 at its upper end to 255 at its lower end, cut at the top and bottom.
    for (float y0 : {20.0f, -300.0f}) {
        for (float y1 : {200.0f, 600.0f}) {
            Frame g(320, 240);
            g.line(150, y0, 170, y1, 0, 255, 2.0f);
            const int lo_row = std::max(0, static_cast<int>(y0) + 5);
            const int hi_row = std::min(239, static_cast<int>(y1) - 5);
            auto row_max = [&](int y) { return *std::max_element(&g.pixels[y * 320], &g.pixels[y * 320 + 320]); };
            EXPECT_LT(row_max(lo_row), row_max(hi_row)) << y0 << " " << y1;
            // The brightness follows the ramp of the whole segment, not of the visible part.
            const double share = (lo_row - y0) / (y1 - y0);
            EXPECT_NEAR(row_max(lo_row), 255 * share * 255 * share / 256, 12) << y0 << " " << y1;
        }
    }
}

// The last pixel of a row that changes: coverage 2 (at full intensity over black, 1), one
// pixel or two from the centre, where the band is cut to what can change. A coverage of 1 is
// not seen (alpha 0), so these are the outermost pixels whose bytes show the band's reach.
TEST(Line, BandEdgePixelsAtTheLeastVisibleCoverage) {
    struct Case {
        float x0, y0, x1, y1;
        float w255;   // exactly representable as 255 * w
        int row_step; // rows whose centre falls on a whole pixel
        int x_step;   // the centre's move over them
        int offset;   // edge pixel's distance from the centre along its row
    } cases[] = {
        {100, 10, 100, 50, 257, 1, 0, 1},  // vertical: distance 1, across 255
        {100, 10, 130, 50, 206, 4, 3, 1},  // slope 3/4: 1.25 px along the row per px across; across 204
        {100, 10, 130, 50, 410, 4, 3, 2},  // the same, two pixels out; across 408
        {130, 10, 100, 50, 206, 4, -3, 1}, // leaning the other way
    };
    struct Kernel { LineKernel kernel; const char* name; } kernels[] = {
        {LineKernel::scalar, "scalar"}, {LineKernel::sse2, "sse2"}, {LineKernel::avx2, "avx2"},
        {LineKernel::avx2_double, "avx2 doubles"}};
    for (const Kernel& k : kernels) {
        if (!line_kernel_for_tests(k.kernel)) continue;
        for (const Case& c : cases) {
            const float w = static_cast<float>(c.w255 / 255.0);
            ASSERT_EQ(static_cast<float>(255.0 * w), c.w255);
            Frame mine(320, 240), ref(320, 240);
            mine.line(c.x0, c.y0, c.x1, c.y1, 255, 255, w);
            reference_line(ref.pixels.data(), c.x0, c.y0, c.x1, c.y1, 255, 255, w, 320, 240);
            EXPECT_EQ(mine.pixels, ref.pixels) << k.name << " w255 " << c.w255;
            for (int j = 3; j <= 7; ++j) {
                const int y = static_cast<int>(c.y0) + j * c.row_step, xc = static_cast<int>(c.x0) + j * c.x_step;
                for (int side : {-1, 1}) {
                    EXPECT_EQ(mine.at(xc + side * c.offset, y), 1) << k.name << " w255 " << c.w255 << " row " << y;
                    EXPECT_EQ(mine.at(xc + side * (c.offset + 1), y), 0) << k.name << " w255 " << c.w255 << " row " << y;
                }
            }
        }
    }
    line_kernel_for_tests(LineKernel::best);
}

TEST(Line, NearlyHorizontalSegmentsDrawLikeHorizontalOnes) {
    // One float step of slope near y = 1 makes the per-row band wider than an int can hold.
    for (float y : {1.0f, 0.001f, 100.0f}) {
        Frame flat(640, 480), tilted(640, 480);
        flat.line(0, y, 600, y, 255, 255, 4.0f);
        tilted.line(0, y, 600, std::nextafter(y, 1000.0f), 255, 255, 4.0f);
        const int lit = count_changed(flat, 0);
        EXPECT_GT(lit, 2000) << y;
        EXPECT_NEAR(count_changed(tilted, 0), lit, 30) << y;
    }
}

TEST(Line, EndPointOrderDoesNotMatter) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-50.0f, 400.0f), width(0.5f, 4.0f);
    std::uniform_int_distribution<int> level(0, 255);
    for (int i = 0; i < 300; ++i) {
        float x0 = pos(rng), y0 = pos(rng), x1 = pos(rng), y1 = pos(rng), w = width(rng);
        int c0 = level(rng), c1 = level(rng);
        if (i % 10 == 0) y1 = y0, c1 = c0;  // horizontal: same pixels when the ends are alike
        Frame a(320, 240, 40), b(320, 240, 40);
        a.line(x0, y0, x1, y1, c0, c1, w);
        b.line(x1, y1, x0, y0, c1, c0, w);
        ASSERT_EQ(a.pixels, b.pixels) << i;
    }
}

namespace {

void random_segments_match_the_definition() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), width(0.5f, 4.0f);
    std::uniform_int_distribution<int> level(0, 255), pick(0, 9);
    for (int mode = 0; mode < 2; ++mode) {
        const int W = mode ? 640 : 320, H = mode ? 480 : 240;
        Frame mine(W, H), ref(W, H);
        for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = ref.pixels[i] = uint8_t(rng());
        auto coordinate = [&](int size) {
            switch (pick(rng)) {
                case 0: return -3000.0f + 6000.0f * unit(rng);               // far outside
                case 1: return -2.0f + 4.0f * unit(rng);                    // around the first edge
                case 2: return float(size) - 2.0f + 4.0f * unit(rng);       // around the last edge
                case 3: return float(int(unit(rng) * size));                // whole pixels
                default: return -20.0f + (size + 40.0f) * unit(rng);        // inside or near
            }
        };
        int drawn = 0;
        for (int i = 0; i < 6000; ++i) {
            float x0 = coordinate(W), y0 = coordinate(H), x1 = coordinate(W), y1 = coordinate(H);
            switch (i % 13) {
                case 0: y1 = y0; break;                            // horizontal
                case 1: x1 = x0; break;                            // vertical
                case 2: y1 = y0 + 0.25f * unit(rng); break;        // nearly horizontal
                case 4: y1 = std::nextafter(y0, 1e9f); break;       // within a hair of it
                case 3: x1 = x0, y1 = y0; break;                   // a point
            }
            const float w = width(rng);
            const int c0 = level(rng), c1 = level(rng);
            const std::vector<uint8_t> before = mine.pixels;
            mine.line(x0, y0, x1, y1, c0, c1, w);
            reference_line(ref.pixels.data(), x0, y0, x1, y1, c0, c1, w, W, H);
            drawn += mine.pixels != before;
            ASSERT_EQ(mine.pixels, ref.pixels) << "segment " << i << ": " << x0 << "," << y0 << " " << x1 << ","
                                               << y1 << " w " << w << " c " << c0 << "," << c1;
        }
        EXPECT_GT(drawn, 3000) << W;  // most segments reach the frame
    }
}

// Ends on whole and half pixels, whole and half widths, axis-parallel and diagonal segments:
// coverage, end and ramp values fall exactly on their steps, where a quotient's last bit decides.
void segments_on_steps_match_the_definition() {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> half_x(-8, 2 * 320 + 8), half_y(-8, 2 * 240 + 8), length(1, 120),
        half_width(1, 6), level(0, 255), pick(0, 4);
    const int W = 320, H = 240;
    Frame mine(W, H), ref(W, H);
    for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = ref.pixels[i] = uint8_t(rng());
    int drawn = 0;
    for (int i = 0; i < 4000; ++i) {
        const float x0 = half_x(rng) * 0.5f, y0 = half_y(rng) * 0.5f;
        const float n = float(length(rng));
        float x1 = x0, y1 = y0;
        switch (pick(rng)) {
            case 0: x1 += n; break;                  // horizontal
            case 1: y1 += n; break;                  // vertical
            case 2: x1 += n, y1 += n; break;         // diagonal
            case 3: x1 -= n, y1 += n * 0.5f; break;  // two across, one down
            default: x1 += n * 0.75f, y1 -= n; break;
        }
        const float w = half_width(rng) * 0.5f;
        const int c0 = level(rng), c1 = level(rng);
        const std::vector<uint8_t> before = mine.pixels;
        mine.line(x0, y0, x1, y1, c0, c1, w);
        reference_line(ref.pixels.data(), x0, y0, x1, y1, c0, c1, w, W, H);
        drawn += mine.pixels != before;
        ASSERT_EQ(mine.pixels, ref.pixels) << "segment " << i << ": " << x0 << "," << y0 << " " << x1 << "," << y1
                                           << " w " << w << " c " << c0 << "," << c1;
    }
    EXPECT_GT(drawn, 3000);
}

// Tube-like segments: short, thin, at every angle, chained end to end over what earlier ones
// drew, as the show's flight draws them; each row's band is a few pixels, so groups of four end
// inside the band, at the frame's right edge and past it.
void chained_segments_match_the_definition() {
    std::mt19937 rng(1225);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> level(0, 255);
    struct Form { int width, height; float w; } forms[] = {{640, 480, 1.0f}, {640, 480, 2.0f}, {320, 240, 0.5f}, {320, 240, 1.0f}};
    for (const Form& f : forms) {
        Frame mine(f.width, f.height), ref(f.width, f.height);
        for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = ref.pixels[i] = uint8_t(rng());
        float x = f.width * 0.5f, y = f.height * 0.5f;
        int c = level(rng);
        for (int i = 0; i < 3000; ++i) {
            const float angle = 6.2831853f * unit(rng), length = 0.3f + 60.0f * unit(rng) * unit(rng);
            float nx = x + length * std::cos(angle), ny = y + length * std::sin(angle);
            if (i % 97 == 0) nx = float(f.width) - 0.5f * unit(rng);  // to the right edge
            const int nc = level(rng);
            mine.line(x, y, nx, ny, c, nc, f.w);
            reference_line(ref.pixels.data(), x, y, nx, ny, c, nc, f.w, f.width, f.height);
            ASSERT_EQ(mine.pixels, ref.pixels) << "segment " << i << ": " << x << "," << y << " " << nx << "," << ny
                                               << " w " << f.w << " c " << c << "," << nc;
            x = std::clamp(nx, -5.0f, f.width + 5.0f);
            y = std::clamp(ny, -5.0f, f.height + 5.0f);
            c = nc;
        }
    }
}

}  // namespace

TEST(Line, MatchesThePlainDefinitionOnRandomSegments) { random_segments_match_the_definition(); }
TEST(Line, MatchesThePlainDefinitionWhereValuesFallOnSteps) { segments_on_steps_match_the_definition(); }
TEST(Line, MatchesThePlainDefinitionOnChainedThinSegments) { chained_segments_match_the_definition(); }

// Every kernel the build has (one pixel at a time, four by SSE2, four by AVX2) gives the
// definition's bytes, whichever the processor would choose.
TEST(Line, EveryKernelMatchesThePlainDefinition) {
    struct Kernel { LineKernel kernel; const char* name; } kernels[] = {
        {LineKernel::scalar, "scalar"}, {LineKernel::sse2, "sse2"}, {LineKernel::avx2, "avx2"},
        {LineKernel::avx2_double, "avx2 doubles"}};
    int ran = 0;
    for (const Kernel& k : kernels) {
        if (!line_kernel_for_tests(k.kernel)) continue;
        SCOPED_TRACE(k.name);
        ++ran;
        random_segments_match_the_definition();
        segments_on_steps_match_the_definition();
        chained_segments_match_the_definition();
    }
    line_kernel_for_tests(LineKernel::best);
    EXPECT_GE(ran, 1);
}

// The fixed-point lanes' limits: lengths about 1 (the largest ramp steps; below 1 the doubles
// take over), segments long enough for the first values' clamps, half-widths about 8192 / 255
// (the last the lanes take) with rows of many groups of eight, and ends on half pixels where
// values fall on steps. Every kernel against the definition, over an old frame of noise.
TEST(Line, FixedPointLimitsMatchTheDefinition) {
    struct Case { float x0, y0, x1, y1, w; } cases[] = {
        {100, 100, 101, 100, 1},       {100, 100, 100, 101, 1},     {100, 100, 100.6f, 100.8f, 1},
        {100, 100, 100.6f, 100.79f, 2}, {100.5f, 100.5f, 101.2f, 101.2f, 0.5f}, {50, 60, 50.999f, 60, 3},
        {2, 3, 630, 470, 1},           {-400, -300, 1000, 900, 0.5f}, {630, 5, 10, 475, 2}, {5, 240.5f, 635, 240.5f, 1},
        {320, 10, 321, 470, 1.5f},     {100, 200, 540, 260, 8191.0f / 255}, {100, 200, 540, 200, 8191.0f / 255},
        {100, 200, 540, 230, 8193.0f / 255}, {300, 100, 340, 300, 20.5f}, {100.5f, 50, 500.5f, 450, 4},
    };
    struct Kernel { LineKernel kernel; const char* name; } kernels[] = {
        {LineKernel::scalar, "scalar"}, {LineKernel::sse2, "sse2"}, {LineKernel::avx2, "avx2"},
        {LineKernel::avx2_double, "avx2 doubles"}};
    for (const Kernel& k : kernels) {
        if (!line_kernel_for_tests(k.kernel)) continue;
        std::mt19937 rng(31);
        for (const Case& c : cases)
            for (int turn = 0; turn < 4; ++turn) {
                // The case, and then mirrored left to right and top to bottom.
                const float x0 = turn & 1 ? 640 - c.x0 : c.x0, x1 = turn & 1 ? 640 - c.x1 : c.x1;
                const float y0 = turn & 2 ? 480 - c.y0 : c.y0, y1 = turn & 2 ? 480 - c.y1 : c.y1;
                Frame mine(640, 480), ref(640, 480);
                for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = ref.pixels[i] = uint8_t(rng());
                const std::vector<uint8_t> before = mine.pixels;
                mine.line(x0, y0, x1, y1, 20, 250, c.w);
                reference_line(ref.pixels.data(), x0, y0, x1, y1, 20, 250, c.w, 640, 480);
                EXPECT_NE(mine.pixels, before) << k.name;
                ASSERT_EQ(mine.pixels, ref.pixels) << k.name << ": " << x0 << "," << y0 << " " << x1 << "," << y1
                                                   << " w " << c.w;
            }
    }
    line_kernel_for_tests(LineKernel::best);
}

// The ends' ramp positions: 0 and 255 where the clipping leaves an end and the float difference
// of the ends is exact, else the divisions' values (x from 0.1 to 100 gives 254.99999..., so
// 254 at that end). Ends in either order, cut on each edge, nearly vertical and vertical.
TEST(Line, EndRampPositionsMatchTheDefinition) {
    const float tenth = 0.1f, hundred = 100.0f;
    const double whole = double(hundred) - double(tenth);
    ASSERT_NE(double(float(whole)), whole);
    ASSERT_EQ(trunc_int(whole * 255 / double(float(whole))), 254);  // the fixture's point
    struct Case { float x0, y0, x1, y1; } cases[] = {
        {0.1f, 10, 100, 12},  {100, 12, 0.1f, 10},    {100, 10, 0.1f, 12},   {0.1f, 12, 100, 10},
        {-50, 20, 100, 24},   {100, 24, -50, 20},     {-50.3f, 20, 100, 24}, {0.1f, 30, 400, 34},
        {10.1f, -30, 100, 50}, {10.1f, 30, 100, 300}, {5, 10, 5, 100},       {5, -20, 5, 100},
        {5, 10, 5.0001f, 100}, {2.9f, 200, 200.5f, 202}, {200.5f, 150, 2.9f, 153}, {3, 40, 300, 42},
    };
    for (const float w : {0.5f, 1.0f, 2.0f}) {
        std::mt19937 rng(7);
        for (const Case& c : cases) {
            Frame mine(320, 240), ref(320, 240);
            for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = ref.pixels[i] = uint8_t(rng());
            mine.line(c.x0, c.y0, c.x1, c.y1, 0, 255, w);
            reference_line(ref.pixels.data(), c.x0, c.y0, c.x1, c.y1, 0, 255, w, 320, 240);
            ASSERT_EQ(mine.pixels, ref.pixels) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " w " << w;
        }
    }
}

TEST(Line, ClipSegmentEdges) {
    struct Case {
        int code;
        float bound;
        float in[4];
        int result;
        float out[4];
    } cases[] = {
        {clip_left, -1, {-11, 0, 9, 10}, 0, {-1, 5, 9, 10}},
        {clip_left, -1, {9, 10, -11, 0}, 0, {9, 10, -1, 5}},
        {clip_left, -1, {-1, 0, 9, 10}, 0, {-1, 0, 9, 10}},  // on the bound is inside
        {clip_left, -1, {-2, 0, -3, 10}, -1, {-2, 0, -3, 10}},
        {clip_top, -1, {0, -11, 10, 9}, 0, {5, -1, 10, 9}},
        {clip_right, 320, {300, 0, 340, 40}, 0, {300, 0, 320, 20}},
        {clip_right, 320, {321, 0, 340, 40}, -1, {321, 0, 340, 40}},
        {clip_bottom, 240, {0, 200, 80, 280}, 0, {0, 200, 40, 240}},
        {clip_bottom, 240, {0, 240, 80, 240}, 0, {0, 240, 80, 240}},
        {16, 240, {0, 0, 1, 1}, -1, {0, 0, 1, 1}},
        {35, 240, {0, 0, 1, 1}, -1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        float p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(clip_segment(&p[0], &p[1], &p[2], &p[3], c.bound, c.code), c.result) << c.code;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.out[i]) << c.code << " " << i;
    }
}
