// yulereel-web-kernels: in the WebAssembly build, each vector kernel against the plain code of
// the same build, byte for byte, over cases the show's own frames never reach: the sphere's rows
// (poles, seam, rim, cut by every edge), the glow ball's rows (groups crossing the row's end,
// tiny and huge radii), the line drawer's rows (slopes, widths, ramps and clipped ends, and the
// fixed-point kernel's limits: lengths near 1, half-widths near 8192 / 255, frame edges), the bump
// surface's cells (spans mirrored about 0, crossing it, wrapping past the texture's end), its
// lighting pass and the cloud's lookup (scrolled far both ways). Each pair draws over the same
// random frame. Prints one line per kernel; exit 1 on any difference.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/arena.h"
#include "gfx2d/glow_ball.h"
#include "gfx2d/testing.h"
#include "gfx3d/line.h"
#include "gfx3d/matrix.h"
#include "gfx3d/testing.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/offset_maps.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/testing.h"

namespace {

uint32_t lcg(uint64_t& seed) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
}

struct Mode {
    int hi, width, height;
};
const Mode modes[] = {{1, 640, 480}, {0, 320, 240}};

std::vector<uint8_t> random_frame(const Mode& m, uint64_t& seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height);
    for (uint8_t& p : frame) p = static_cast<uint8_t>(lcg(seed));
    return frame;
}

// Draws the case twice over one frame, the plain form and the vector one; the cases that differ.
template <typename Select, typename Draw>
int differing(const Mode& m, uint64_t& seed, Select select, Draw draw) {
    std::vector<uint8_t> plain = random_frame(m, seed), vector = plain;
    select(0);
    draw(plain.data());
    select(1);
    draw(vector.data());
    return plain != vector;
}

int report(const char* kernel, int cases, int bad) {
    std::printf("%s: %d cases, %d differ\n", kernel, cases, bad);
    return bad;
}

int sphere_rows() {
    std::vector<uint8_t> texture(65536);
    std::vector<uint16_t> u(65536), v(65536);
    uint64_t seed = 5;
    for (uint8_t& t : texture) t = static_cast<uint8_t>(lcg(seed));
    for (uint16_t& x : u) x = static_cast<uint16_t>(lcg(seed) & 255);
    for (uint16_t& x : v) x = static_cast<uint16_t>(lcg(seed) & 255);
    Sphere s{};
    s.texture = texture.data(), s.u_table = u.data(), s.v_table = v.data();
    // Turns through the poles and the seam; places whole, fractional, tiny, cut by each edge.
    const Vec4 turns[] = {{1.570796, 0, 0, 1},  {0, 0, 0, 1},           {0.3, 2.5, 0, 1},  {5.9, 4.0, 0, 1},
                          {1.570796, -1.570796, 0, 1}, {2.0, 0.7, 1.1, 1}, {3.141592, 4.712388, 0, 1}};
    struct Place {
        double x, y, r;
    };
    const Place places[] = {{380, 180, 50},     {320.5, 240.25, 0}, {100.5, 100.5, 0.7}, {250, 250, 3.3},
                            {321.37, 200.81, 49.999}, {0.3, 100.7, 30}, {630.6, 470.2, 40}, {200, -20, 35},
                            {-30, 300, 45},     {320, 240, 300},    {700, 240, 50},      {638.9, 10.2, 2.2}};
    int cases = 0, bad = 0;
    for (const Mode& m : modes)
        for (const Vec4& turn : turns) {
            Matrix4 matrix;
            matrix_identity(&matrix);
            matrix_rotate(&matrix, &turn);
            matrix_to_axes(&matrix, &s);
            for (const Place& p : places) {
                const double scale = m.hi ? 1.0 : 0.5;
                s.position = {p.x * scale, p.y * scale, 0, 0};
                s.radius_vector = {p.r * scale, 0, 0, 0};
                const int32_t uo = static_cast<int32_t>(lcg(seed) % 600) - 300, vo = static_cast<int32_t>(lcg(seed) % 600) - 300;
                bad += differing(m, seed, sphere_avx2_for_tests, [&](uint8_t* frame) {
                    (m.hi ? sphere_draw_hi : sphere_draw_lo)(frame, &s, uo, vo);
                });
                ++cases;
            }
        }
    sphere_avx2_for_tests(-1);
    return report("sphere rows", cases, bad);
}

int glow_rows() {
    uint64_t seed = 7;
    int cases = 0, bad = 0;
    for (const Mode& m : modes) {
        // Fixed cases at the frame's corners and right edge, then random ones of all sizes.
        std::vector<Vec4> balls = {{0, 0, 0, 0},       {0.5f, 0.5f, 3, 0},   {float(m.width) - 0.5f, 10, 3.7f, 0},
                                   {float(m.width) - 2.2f, float(m.height) - 1.1f, 5.5f, 0},
                                   {float(m.width) + 1.4f, 50, 2.9f, 0}, {-1.5f, 30, 2.5f, 0},
                                   {100.25f, 100.75f, 0.4f, 0}, {200, 150, 1e6f, 0}, {50, 60, 1.9999f, 0}};
        for (int n = 0; n < 400; ++n)
            balls.push_back({float(lcg(seed) % (m.width * 16 + 160)) / 16.0f - 5, float(lcg(seed) % (m.height * 16 + 160)) / 16.0f - 5,
                             float(lcg(seed) % 400) / 16.0f, 0});
        for (const Vec4& b : balls) {
            bad += differing(m, seed, glow_ball_avx2_for_tests, [&](uint8_t* frame) {
                (m.hi ? glow_ball_hi : glow_ball_lo)(frame, float(b.x), float(b.y), float(b.z));
            });
            ++cases;
        }
    }
    glow_ball_avx2_for_tests(-1);
    return report("glow ball rows", cases, bad);
}

int line_rows() {
    uint64_t seed = 9;
    int cases = 0, bad = 0;
    const auto select = [](int form) { line_kernel_for_tests(form ? LineKernel::best : LineKernel::scalar); };
    for (const Mode& m : modes) {
        struct Segment {
            float x0, y0, x1, y1, w;
            int c0, c1;
        };
        // Vertical, horizontal, 3:4, a hair from horizontal, off the frame at both ends, a point.
        std::vector<Segment> segments = {{100, 20, 100, 200, 1, 255, 255},    {10, 50, 300, 50, 2, 0, 255},
                                         {20, 20, 170, 220, 1.5f, 255, 40},   {5, 100, 315, 100.01f, 1, 200, 200},
                                         {-50, -30, float(m.width) + 40, float(m.height) + 20, 3, 255, 0},
                                         {float(m.width) - 1.5f, 3, float(m.width) - 0.2f, 90, 2.5f, 128, 255},
                                         {60, 60, 60, 60, 1, 255, 255}};
        // The fixed-point kernel's limits: length at 1 and a hair either side, half-widths either
        // side of 8192 / 255, rows past eight pixels (fresh first values, then four steps on),
        // and short segments against each edge of the frame (rows cut by the right edge in the
        // middle of a group).
        const float right = float(m.width), bottom = float(m.height);
        const std::vector<Segment> limits = {
            {100, 100, 101, 100, 1, 255, 0},        {100, 100, 100.99999f, 100, 1, 255, 0},
            {100, 100, 101.00001f, 100, 1, 0, 255}, {50, 50, 50, 51, 2, 200, 10},
            {50, 50, 50.6f, 50.8f, 1, 255, 255},   {70.3f, 40.1f, 70.9f, 40.9f, 0.5f, 90, 250},
            {200, 120, 210, 140, 32.1254f, 255, 0}, {200, 120, 210, 140, 32.1256f, 255, 0},
            {60, 100, 61, 100, 32.125f, 0, 255},    {5, 5, 20, 7, 32.12f, 255, 128},
            {10, 100, 70, 102, 2, 0, 255},          {10.5f, 60.25f, 90.75f, 61, 1, 255, 30},
            {20, 80, 45, 80.3f, 4, 40, 220},        {right - 3.2f, 50, right - 1.1f, 58, 1, 255, 255},
            {right - 9.5f, 30, right + 2, 31.5f, 2, 0, 255}, {right - 0.6f, 10, right - 0.3f, 12, 0.5f, 255, 0},
            {-2, 40, 3, 47, 2, 255, 0},             {0.2f, 5, 0.7f, 9, 1, 128, 255},
            {100, -1.5f, 104, 2, 2, 255, 0},        {120, bottom - 2, 126, bottom + 1, 2, 0, 255},
            {right - 4, bottom - 3, right + 1, bottom + 2, 2, 255, 128}, {-1, -1, 1.5f, 0.5f, 1, 255, 255}};
        segments.insert(segments.end(), limits.begin(), limits.end());
        // Short segments in all directions, the tube's widths and wider, over the whole frame
        // and past its edges.
        const float widths[] = {0.5f, 1, 2};
        for (int n = 0; n < 600; ++n) {
            const float x = float(lcg(seed) % ((m.width + 16) * 16)) / 16.0f - 8, y = float(lcg(seed) % ((m.height + 16) * 16)) / 16.0f - 8;
            const float angle = float(lcg(seed) % 6284) / 1000.0f, length = 0.9f + float(lcg(seed) % 2400) / 100.0f;
            const float w = n % 4 ? widths[n % 3] : float(lcg(seed) % 520) / 16.0f + 0.1f;
            segments.push_back({x, y, x + length * std::cos(angle), y + length * std::sin(angle), w, int(lcg(seed) % 256),
                                int(lcg(seed) % 256)});
        }
        for (int n = 0; n < 400; ++n) {
            const auto coordinate = [&](int size) { return float(lcg(seed) % ((size + 80) * 8)) / 8.0f - 40; };
            segments.push_back({coordinate(m.width), coordinate(m.height), coordinate(m.width), coordinate(m.height),
                                float(lcg(seed) % 64) / 16.0f + 0.25f, int(lcg(seed) % 256), int(lcg(seed) % 256)});
        }
        for (const Segment& g : segments) {
            bad += differing(m, seed, select, [&](uint8_t* frame) {
                draw_line(frame, g.x0, g.y0, g.x1, g.y1, g.c0, g.c1, g.w, m.width, m.height);
            });
            ++cases;
        }
    }
    line_kernel_for_tests(LineKernel::best);
    return report("line rows", cases, bad);
}


int bump_cells() {
    uint64_t seed = 11;
    std::vector<uint8_t> texture(65536);
    for (uint8_t& t : texture) t = static_cast<uint8_t>(lcg(seed));
    std::vector<WarpNode> grid(warp_grid_rows * warp_grid_columns);
    BumpSurface s{};
    s.grid = grid.data(), s.texture = texture.data();
    // Per grid: how far u and v stray about each node's own place (32 texels a cell), and about
    // which origin. Near 0 every span crosses or touches it (mirrored reads); far negative all are
    // mirrored; near 256 and far out they wrap past the texture's end; wide ones step many texels
    // a pixel, so their 16-bit sums wrap.
    struct Grid {
        int32_t origin_u, origin_v, spread, scale;
    };
    const Grid grids[] = {{0, 0, 0, 1},         {-300, -200, 0, 1}, {-16, -16, 3, 1},    {-320, 0, 40, 1},
                          {0, -240, 40, 1},     {-5000, -5000, 200, 1}, {224, 224, 8, 1}, {4000, 7000, 300, 1},
                          {0, 0, 180, 1},       {-100, -100, 50, 30},   {0, 0, 0, 0},     {-1, -1, 1, 0}};
    int cases = 0, bad = 0;
    for (const Mode& m : modes)
        for (const Grid& g : grids)
            for (int n = 0; n < 4; ++n) {
                for (int r = 0; r < warp_grid_rows; ++r)
                    for (int k = 0; k < warp_grid_columns; ++k) {
                        const auto stray = [&] { return g.spread ? static_cast<int32_t>(lcg(seed) % (2 * g.spread + 1)) - g.spread : 0; };
                        WarpNode& node = grid[r * warp_grid_columns + k];
                        node.u = g.origin_u + g.scale * 32 * k + stray();
                        node.v = g.origin_v + g.scale * 32 * r + stray();
                        // The shade's whole range, its ends included.
                        node.shade = static_cast<uint8_t>(n == 0 ? 0 : n == 1 ? 254 : lcg(seed) % 255);
                    }
                bad += differing(m, seed, bump_avx2_for_tests, [&](uint8_t* frame) { (m.hi ? warp_expand_hi : warp_expand_lo)(&s, frame); });
                ++cases;
            }
    // And the show's own grids, turned further than it turns them.
    for (const Mode& m : modes)
        for (int n = 0; n < 24; ++n) {
            warp_grid_build(&s, 0.5, 0.375, 40.0 * n, n * 0.7, n * -1.3);
            bad += differing(m, seed, bump_avx2_for_tests, [&](uint8_t* frame) { (m.hi ? warp_expand_hi : warp_expand_lo)(&s, frame); });
            ++cases;
        }
    bump_avx2_for_tests(-1);
    return report("bump cells", cases, bad);
}

// The whole layer from a fresh start, frame by frame: the lighting pass's fade (every gain from
// 1 to 256) and its slide once round; each frame and the lit texture compared.
int bump_lighting() {
    int cases = 0, bad = 0;
    for (const Mode& m : modes) {
        std::vector<uint8_t> frames[2], textures[2];
        for (int form = 0; form < 2; ++form) {
            arena_destroy();
            arena_create();
            bump_prepare();
            bump_avx2_for_tests(form);
            std::vector<uint8_t> frame(static_cast<size_t>(m.width) * m.height);
            for (int f = 0; f < 300; ++f) {
                // 0 ms first (gain 1), then about one gain step a frame, the last ones lit (256).
                (m.hi ? bump_layer_hi : bump_layer_lo)(0, 0, f == 0 ? 0 : 33 + f % 5, 0, frame.data());
                frames[form].insert(frames[form].end(), frame.begin(), frame.end());
                const uint8_t* t = bump_surface_for_tests()->texture;
                textures[form].insert(textures[form].end(), t, t + 65536);
            }
        }
        bad += frames[0] != frames[1] || textures[0] != textures[1];
        ++cases;
    }
    bump_avx2_for_tests(-1);
    arena_destroy();
    arena_create();
    return report("bump lighting", cases, bad);
}

struct Scroll {
    int u, v;
};
// As the show scrolls (-c, 2c), past 0 either way and far out.
const Scroll scrolls[] = {{0, 0}, {-1, 2}, {-255, 510}, {255, -510}, {-70000, 70000}, {32767, -32768}, {123, 45}};

template <int W, int H>
int cloud_cases(uint64_t& seed, const Mode& m) {
    std::vector<uint8_t> field(W * H), texture(65536);
    for (uint8_t& t : texture) t = static_cast<uint8_t>(lcg(seed));
    int bad = 0;
    for (int k : {0, 2, 4, 60}) {
        for (uint8_t& h : field) h = static_cast<uint8_t>(lcg(seed));
        const OffsetMaps* maps = build_offset_maps<W, H>(field.data(), k);
        if (!maps) return -1;
        for (const Scroll& s : scrolls)
            bad += differing(m, seed, displace_avx2_for_tests,
                             [&](uint8_t* frame) { displace_lookup<W, H>(maps, s.u, s.v, texture.data(), frame); });
    }
    return bad;
}

int cloud_rows() {
    uint64_t seed = 13;
    arena_destroy();
    arena_create();
    const int bad = cloud_cases<640, 480>(seed, modes[0]) + cloud_cases<320, 240>(seed, modes[1]);
    displace_avx2_for_tests(-1);
    return report("cloud rows", 2 * 4 * 7, bad < 0 ? 2 * 4 * 7 : bad);
}

}  // namespace

int main() {
    arena_create();
    const int bad = sphere_rows() + glow_rows() + line_rows() + bump_cells() + bump_lighting() + cloud_rows();
    arena_destroy();
    return bad ? 1 : 0;
}
