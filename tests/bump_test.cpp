// The grid-warped bump surface: its maps, the fade-in and slide, the warp grid, and the expansion
// compared byte for byte with a second implementation that evaluates every pixel directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/arena.h"
#include "core/heap.h"
#include "core/random.h"
#include "core/testing.h"
#include "core/trig.h"
#include "gfx2d/fractal_cloud.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/testing.h"

namespace {

struct ArenaScope {
    ArenaScope() { arena_create(); }
    ~ArenaScope() { arena_destroy(); }
};

struct BumpMode {
    int hi, block, divisor, width, height;
    void (*expand)(const BumpSurface*, uint8_t*);
    int (*layer)(int, int, int, float, uint8_t*);
};
const BumpMode modes[] = {{1, 32, 8192, 640, 480, warp_expand_hi, bump_layer_hi},
                      {0, 16, 4096, 320, 240, warp_expand_lo, bump_layer_lo}};

// Integer division toward zero, worked out through floating point on purpose.
int64_t toward_zero(int64_t n, int64_t d) { return static_cast<int64_t>(std::trunc(static_cast<long double>(n) / d)); }
int64_t floor_div256(int64_t n) { return static_cast<int64_t>(std::floor(n / 256.0L)); }

// A texture coordinate read from 8.8 fixed point: floor, mirror negatives about 0, wrap.
int texture_index(int64_t fixed) {
    int64_t i = floor_div256(fixed);
    if (i < 0) i = 256 - i;
    return static_cast<int>(((i % 256) + 256) % 256);
}

// Each pixel from the corner nodes directly: edge value at line y is corner x 256 plus y edge
// steps; the value at pixel x is the line's left value plus x span steps.
void reference_expand(const BumpSurface& s, int block, int divisor, std::vector<uint8_t>& frame) {
    const int width = 20 * block;
    auto node = [&](int r, int k) { return s.grid[r * 21 + k]; };
    for (int r = 0; r < 15; ++r)
        for (int k = 0; k < 20; ++k) {
            WarpNode tl = node(r, k), tr = node(r, k + 1), bl = node(r + 1, k), br = node(r + 1, k + 1);
            int64_t corners[4][3] = {{tl.u, tl.v, tl.shade}, {tr.u, tr.v, tr.shade},
                                     {bl.u, bl.v, bl.shade}, {br.u, br.v, br.shade}};
            for (int y = 0; y < block; ++y)
                for (int x = 0; x < block; ++x) {
                    int64_t value[3];
                    for (int c = 0; c < 3; ++c) {
                        int64_t left = corners[0][c] * 256 + y * toward_zero((corners[2][c] - corners[0][c]) * 65536, divisor);
                        int64_t right = corners[1][c] * 256 + y * toward_zero((corners[3][c] - corners[1][c]) * 65536, divisor);
                        value[c] = left + x * toward_zero((right - left) * 256, divisor);
                    }
                    int64_t bright = floor_div256(value[2]);
                    int pixel = 0;
                    if (bright > 0) {
                        bright = std::min<int64_t>(bright, 255);
                        int texel = s.texture[texture_index(value[1]) * 256 + texture_index(value[0])];
                        pixel = static_cast<int>(((bright + 1) * texel) >> 8);
                    }
                    frame[static_cast<size_t>(r * block + y) * width + k * block + x] = static_cast<uint8_t>(pixel);
                }
        }
}

// A record of the test's own: a grid and a texture it chooses.
struct OwnSurface {
    std::vector<WarpNode> grid = std::vector<WarpNode>(336, WarpNode{0, 0, 255});
    std::vector<uint8_t> texture = std::vector<uint8_t>(65536, 0);
    BumpSurface record{grid.data(), nullptr, nullptr, texture.data()};
    WarpNode& node(int r, int k) { return grid[r * 21 + k]; }
};

uint64_t lcg(uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
}

}  // namespace

TEST(Bump, MapsPointAlongTheSlopesOfTheCloud) {
    ArenaScope a;
    show_srand(5);
    ASSERT_EQ(bump_prepare(), 1);
    int after_prepare = show_rand();
    std::vector<uint8_t> h(65536);
    show_srand(77);
    fractal_cloud(h.data(), cloud_seed, cloud_roughness);
    // The generator is left where one cloud leaves it, whatever came before.
    EXPECT_EQ(show_rand(), after_prepare);
    const BumpSurface* s = bump_surface_for_tests();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bump_light_map_for_tests(), bump_light_map_for_tests() + 65536), h);
    int flat = 0;
    for (int j = 0; j < 256; ++j)
        for (int k = 0; k < 256; ++k) {
            int here = h[j * 256 + k], right = h[j * 256 + (k + 1) % 256], below = h[((j + 1) % 256) * 256 + k];
            ASSERT_EQ(s->bump_u[j * 256 + k], ((k + here - right) % 256 + 256) % 256) << j << "," << k;
            ASSERT_EQ(s->bump_v[j * 256 + k], ((j + here - below) % 256 + 256) % 256) << j << "," << k;
            if (here == right && here == below) {
                ++flat;
                EXPECT_EQ(s->bump_u[j * 256 + k], k);
                EXPECT_EQ(s->bump_v[j * 256 + k], j);
            }
        }
    EXPECT_GT(flat, 100);
}

TEST(Bump, PreparationFailsWithoutItsMemory) {
    // 0: no room in the arena at all; 1: the record fits but not the bump maps; 2: no heap block.
    for (int cut = 0; cut < 3; ++cut) {
        ArenaScope a;
        if (cut == 0) arena_alloc(arena.remaining - 100);
        if (cut == 1) arena_alloc(arena.remaining - 65536 * 2 - 64);
        if (cut == 2) heap_fail_in(0);
        EXPECT_EQ(bump_prepare(), 0) << cut;
        heap_fail_in(-1);
    }
}

TEST(Bump, FadesInFromAlmostBlackAndSlidesTheLightAFrameAtATime) {
    // The plain lighting pass and its AVX2 form, whichever the processor has, each from a fresh
    // preparation.
    int ran = 0;
    for (int form : {0, 1}) {
        if (!bump_avx2_for_tests(form)) continue;
        SCOPED_TRACE(form);
        ++ran;
        ArenaScope a;
        ASSERT_EQ(bump_prepare(), 1);
        const BumpSurface* s = bump_surface_for_tests();
        const uint8_t* light = bump_light_map_for_tests();
        for (const BumpMode& m : modes) {
            std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height, 99), expected(frame.size());
            // First frame of 16 ms: fade 0.48, so every texel is L x 1 >> 8 = 0, and so is every pixel.
            m.layer(23500, 23500, 16, 0.0f, frame.data());
            EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0) << m.hi;
            // 100 ms frames: fade 0.48 + 3.0000000003 n; lit once it passes 255 (the 85th of them).
            double fade = 16 * 0.030000000003;
            for (int n = 1; n <= 90; ++n) {
                m.layer(23500 + 16 + 100 * n, 23500, 100, 0.0f, frame.data());
                fade = std::min(255.0, fade + 100 * 0.030000000003);
                int gain = static_cast<int>(fade) + 1;
                int slide = n;  // frames drawn before this one
                for (int i = 0; i < 65536; ++i) {
                    int L = light[((s->bump_v[i] + slide) % 256) * 256 + (s->bump_u[i] + slide) % 256];
                    ASSERT_EQ(s->texture[i], (L * gain) >> 8) << m.hi << " frame " << n << " texel " << i;
                }
                if (n == 1) {
                    EXPECT_LE(*std::max_element(frame.begin(), frame.end()), 3);
                }
                if (n <= 2 || (n >= 84 && n <= 86)) {
                    reference_expand(*s, m.block, m.divisor, expected);
                    ASSERT_EQ(frame, expected) << m.hi << " frame " << n;
                }
            }
            EXPECT_EQ(fade, 255.0);
            // A flat texel is lit from its own position plus the slide (91 frames so far).
            for (int i = 0; i < 65536; ++i)
                if (s->bump_u[i] == i % 256 && s->bump_v[i] == i / 256) {
                    ASSERT_EQ(s->texture[i], light[((i / 256 + 90) % 256) * 256 + (i % 256 + 90) % 256]);
                }
        }
    }
    bump_avx2_for_tests(-1);
    EXPECT_GE(ran, 1);
}

TEST(Bump, GridStaysNearItsLatticeWithShadesUpTo254) {
    OwnSurface own;
    int lowest = 255, highest = 0;
    for (int p = 0; p < 64; ++p) {
        double phase = p * 0.1;
        warp_grid_build(&own.record, 0.5, 0.375, 180, cosine(phase) * 3.141592, sine(phase) * 3.141592);
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 21; ++k) {
                const WarpNode& n = own.node(r, k);
                ASSERT_LE(std::abs(n.u - 32 * k), 180);
                ASSERT_LE(std::abs(n.v - 32 * r), 180);
                lowest = std::min<int>(lowest, n.shade);
                highest = std::max<int>(highest, n.shade);
            }
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_LE(highest, 254);
    EXPECT_GE(highest, 240);
    // Phase 0: the first node's angles are -1.570796 - 3.141592 across and -1.178097 down.
    warp_grid_build(&own.record, 0.5, 0.375, 180, 3.141592, 0);
    double ua = 0.5 * -3.141592 - 3.141592, va = 0.375 * -3.141592;
    EXPECT_EQ(own.node(0, 0).u, std::lrint(180 * cosine(ua) * sine(va)));
    EXPECT_EQ(own.node(0, 0).v, std::lrint(180 * sine(ua) * cosine(va)));
    EXPECT_EQ(own.node(0, 0).shade, std::lrint(127 * sine(ua) * sine(va) + 127));
    // The shade amplitude is 3c held to 127: c = 10 gives 30.
    warp_grid_build(&own.record, 0.5, 0.375, 10, 3.141592, 0);
    EXPECT_EQ(own.node(0, 0).shade, std::lrint(30 * sine(ua) * sine(va) + 30));
}

namespace {

void expansion_matches_a_direct_evaluation() {
    uint64_t seed = 1;
    for (const BumpMode& m : modes) {
        OwnSurface own;
        for (uint8_t& t : own.texture) t = static_cast<uint8_t>(lcg(seed));
        for (int round = 0; round < 6; ++round) {
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k < 21; ++k) {
                    // Lattice plus up to +-420 texels: negative and far coordinates, every shade.
                    own.node(r, k).u = 32 * k + static_cast<int>(lcg(seed) % 841) - 420;
                    own.node(r, k).v = 32 * r + static_cast<int>(lcg(seed) % 841) - 420;
                    own.node(r, k).shade = static_cast<uint8_t>(round == 0 ? 255 : lcg(seed) % 256);
                }
            std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height + 64, 7), expected = frame;
            m.expand(&own.record, frame.data());
            reference_expand(own.record, m.block, m.divisor, expected);
            ASSERT_EQ(frame, expected) << m.hi << " round " << round;
        }
        // Grids on the texture's last row, spans on and next to its last texels (where a four-byte
        // read from the texel would run past the texture).
        for (int end = 0; end < 3; ++end) {
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k < 21; ++k) {
                    own.node(r, k).u = end == 0 ? 255 : end == 1 ? 252 + (k + r) % 4 : 255 - 3 * (k % 2);
                    own.node(r, k).v = 255;
                    own.node(r, k).shade = static_cast<uint8_t>(200 + k);
                }
            std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height, 7), expected = frame;
            m.expand(&own.record, frame.data());
            reference_expand(own.record, m.block, m.divisor, expected);
            ASSERT_EQ(frame, expected) << m.hi << " end " << end;
        }
        // And the show's own grids.
        for (int p = 0; p < 8; ++p) {
            warp_grid_build(&own.record, 0.5, 0.375, 180, cosine(p * 0.8) * 3.141592, sine(p * 0.8) * 3.141592);
            std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height, 7), expected = frame;
            m.expand(&own.record, frame.data());
            reference_expand(own.record, m.block, m.divisor, expected);
            ASSERT_EQ(frame, expected) << m.hi << " phase " << p;
        }
    }
}

}  // namespace

TEST(Bump, ExpansionMatchesADirectEvaluationOfEveryPixel) { expansion_matches_a_direct_evaluation(); }

// The plain build of the expansion and its AVX2 build, whichever the processor would choose.
TEST(Bump, EveryBuildOfTheExpansionMatchesTheDirectEvaluation) {
    int ran = 0;
    for (int form : {0, 1}) {
        if (!bump_avx2_for_tests(form)) continue;
        SCOPED_TRACE(form);
        ++ran;
        expansion_matches_a_direct_evaluation();
    }
    bump_avx2_for_tests(-1);
    EXPECT_GE(ran, 1);
}

TEST(Bump, NegativeCoordinatesReadTheTextureMirrored) {
    // Node coordinate -> column (or row) read. Pixel = ((255 + 1) x texel) >> 8 = texel.
    struct Case { int coordinate, read; } cases[] = {
        {-1, 1}, {-2, 2}, {-255, 255}, {-256, 0}, {-257, 1}, {0, 0}, {255, 255}, {256, 0}, {300, 44},
    };
    for (const BumpMode& m : modes)
        for (int axis = 0; axis < 2; ++axis) {
            OwnSurface own;
            for (int i = 0; i < 65536; ++i) own.texture[i] = static_cast<uint8_t>(axis == 0 ? i % 256 : i / 256);
            for (const Case& c : cases) {
                for (WarpNode& n : own.grid) (axis == 0 ? n.u : n.v) = c.coordinate;
                std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height);
                m.expand(&own.record, frame.data());
                for (uint8_t p : frame) ASSERT_EQ(p, c.read) << m.hi << " axis " << axis << " at " << c.coordinate;
            }
        }
}

// Spans that cross zero in u or in v read the mirrored texels from the first negative pixel on:
// a crossing at every place within the high-res cell's two groups of sixteen, rising and falling.
TEST(Bump, SpansCrossingZeroMirrorFromTheFirstNegativePixel) {
    uint64_t seed = 9;
    OwnSurface own;
    for (uint8_t& t : own.texture) t = static_cast<uint8_t>(lcg(seed));
    for (int form : {0, 1}) {
        if (!bump_avx2_for_tests(form)) continue;
        for (const BumpMode& m : modes)
            for (int axis = 0; axis < 2; ++axis)
                for (int sign : {1, -1})
                    for (int cross : {0, 1, 2, 7, 8, 15, 16, 17, 23, 30, 31}) {
                        // Along every span the mirrored coordinate is sign x (32 k - cross) texels:
                        // in cell column 0 it is 0 at pixel `cross` (of 32 in high-res) and
                        // negative before it (rising) or after it (falling).
                        for (int r = 0; r < 16; ++r)
                            for (int k = 0; k < 21; ++k) {
                                WarpNode& n = own.node(r, k);
                                const int crossing = sign * (32 * k - cross);
                                n.u = axis == 0 ? crossing : 32 * k + 3;
                                n.v = axis == 1 ? crossing : 32 * r + 5;
                                n.shade = static_cast<uint8_t>(128 + k + r);
                            }
                        std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height, 7), expected = frame;
                        m.expand(&own.record, frame.data());
                        reference_expand(own.record, m.block, m.divisor, expected);
                        ASSERT_EQ(frame, expected) << "form " << form << " hi " << m.hi << " axis " << axis << " sign "
                                                   << sign << " cross " << cross;
                    }
    }
    bump_avx2_for_tests(-1);
}

TEST(Bump, SpanStepsTruncateTowardZero) {
    // Block (0, 0) in high-res: only its bottom-right node is at column -1. The right edge falls by
    // 8/256 a line, so line y spans -8y/256, a step of (-8y x 256) / 8192 = -y/4 per pixel: 0 on
    // lines 1 to 3 (rounding down would give -1 and read the mirrored column 1), -1 from line 4.
    OwnSurface own;
    for (int i = 0; i < 65536; ++i) own.texture[i] = static_cast<uint8_t>(i % 256);
    own.node(1, 1).u = -1;
    std::vector<uint8_t> frame(640 * 480);
    warp_expand_hi(&own.record, frame.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(frame[y * 640 + x], 0) << x << "," << y;
    EXPECT_EQ(frame[4 * 640 + 0], 0);
    EXPECT_EQ(frame[4 * 640 + 1], 1);  // u = -1/256: column -1, mirrored
    // A shade that ends at 0 blacks out its corner: no shade, no light.
    OwnSurface dark;
    std::fill(dark.texture.begin(), dark.texture.end(), 200);
    for (WarpNode& n : dark.grid) n.shade = 0;
    std::fill(frame.begin(), frame.end(), 5);
    warp_expand_hi(&dark.record, frame.data());
    EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0);
}
