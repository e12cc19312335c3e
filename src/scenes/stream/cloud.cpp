#include "scenes/stream/cloud.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/heap.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/palettes.h"
#include "core/rates.h"
#include "core/trig.h"
#include "gfx2d/fractal_cloud.h"
#include "gfx2d/pictures.h"
#include "scenes/stream/cloud_wasm.h"
#include "scenes/stream/lane_loads.h"
#include "scenes/stream/offset_maps.h"
#include "scenes/stream/testing.h"

// What both functions of a mode share.
struct CloudMode {
    uint8_t* texture;  // 256 x 256, values 128 .. 255
    OffsetMaps* maps;
    uint8_t handover;  // the layer's scroll counter after its last frame
    int ramp_palette_set;  // the layer's palette-set flag
    uint8_t titles_scroll;  // the titles layer's scroll counter
    uint8_t fade_scroll;  // the fade's, taken over from the titles on its first call
    int fade_started;
    double fade_accumulator;
};

template <int W>
static CloudMode& cloud_mode() {
    static CloudMode mode = {};
    return mode;
}

// Per mode: the maps' offset factor, the height field's angle steps (pi taken as 3.141592) and
// where the banner lies.
template <int W>
struct CloudGeometry;
template <>
struct CloudGeometry<mode_hi.width> {
    static constexpr int k = 4;
    static constexpr double column_step = 0.049087375;
    static constexpr double row_step = 0.06544983333333333;
    static constexpr int banner_y = 157;
};
template <>
struct CloudGeometry<mode_lo.width> {
    static constexpr int k = 2;
    static constexpr double column_step = 0.09817475;
    static constexpr double row_step = 0.13089966666666666;
    static constexpr int banner_y = 78;
};

template <int W, int H>
OffsetMaps* build_offset_maps(const uint8_t* h, int k) {
    OffsetMaps* maps = static_cast<OffsetMaps*>(arena_alloc_aligned(static_cast<int32_t>(sizeof(OffsetMaps))));
    if (!maps) return nullptr;
    maps->map_x = static_cast<int16_t*>(arena_alloc(W * H * static_cast<int32_t>(sizeof(int16_t))));
    if (!maps->map_x) return nullptr;
    maps->map_y = static_cast<int16_t*>(arena_alloc(W * H * static_cast<int32_t>(sizeof(int16_t))));
    if (!maps->map_y) return nullptr;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int i = y * W + x;
            int c = h[i];
            int right = x < W - 1 ? h[i + 1] : c;
            int below = y < H - 1 ? h[i + W] : c;
            int mx = x + k * (c - right);
            int my = y + k * (c - below);
            maps->map_x[i] = static_cast<int16_t>(mx < 0 ? 0 : mx > W - 1 ? W - 1 : mx);
            maps->map_y[i] = static_cast<int16_t>(my < 0 ? 0 : my > H - 1 ? H - 1 : my);
        }
    }
    return maps;
}

template <int W, int H>
static inline __attribute__((always_inline)) void displace_rows(const OffsetMaps* maps, int u, int v,
                                                                const uint8_t* texture, uint8_t* frame) {
    const int16_t* mx = maps->map_x;
    const int16_t* my = maps->map_y;
    // A run of texel indices first, then the fetches. Only the low eight bits of each sum are
    // kept, and they depend only on the low bits of the terms: 16-bit lanes do, eight at a time.
    const uint16_t u16 = static_cast<uint16_t>(u), v16 = static_cast<uint16_t>(v);
    for (int run = 0; run < W * H; run += W) {
        uint16_t index[W];
        for (int i = 0; i < W; ++i)
            index[i] = static_cast<uint16_t>(((static_cast<uint16_t>(my[run + i]) + v16) & 255) << 8 |
                                             ((static_cast<uint16_t>(mx[run + i]) + u16) & 255));
        for (int i = 0; i < W; ++i) frame[run + i] = texture[index[i]];
    }
}

template <int W, int H>
static void displace_plain(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame) {
    displace_rows<W, H>(maps, u, v, texture, frame);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One row of texel indices, sixteen at a time.
template <int W>
__attribute__((target("avx2"))) static inline void displace_indices_avx2(const int16_t* mx, const int16_t* my, uint16_t u16,
                                                                         uint16_t v16, uint16_t* index) {
    const __m256i u = _mm256_set1_epi16(static_cast<int16_t>(u16)), v = _mm256_set1_epi16(static_cast<int16_t>(v16));
    const __m256i low_byte = _mm256_set1_epi16(255);
    for (int i = 0; i < W; i += 16) {
        const __m256i column = _mm256_and_si256(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mx + i)), u), low_byte);
        // Shifting left by 8 in 16 bits keeps only the low byte of the row.
        const __m256i row = _mm256_slli_epi16(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(my + i)), v), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i), _mm256_or_si256(row, column));
    }
}

// The lookup in AVX2: each row's indices a row ahead of their loads (a narrow load of a vector
// just stored waits for the store to retire, as the store cannot forward to it), each texel
// loaded straight into its lane, sixteen pixels stored at once.
template <int W, int H>
__attribute__((target("avx2"))) static void displace_avx2(const OffsetMaps* maps, int u, int v, const uint8_t* texture,
                                                          uint8_t* frame) {
    static_assert(W % 16 == 0, "rows go sixteen pixels at a time");
    const int16_t* mx = maps->map_x;
    const int16_t* my = maps->map_y;
    const uint16_t u16 = static_cast<uint16_t>(u), v16 = static_cast<uint16_t>(v);
    uint16_t index[2][W];
    displace_indices_avx2<W>(mx, my, u16, v16, index[0]);
    for (int y = 0; y < H; ++y) {
        const uint16_t* ready = index[y & 1];
        if (y + 1 < H) displace_indices_avx2<W>(mx + (y + 1) * W, my + (y + 1) * W, u16, v16, index[(y + 1) & 1]);
        uint8_t* out = frame + y * W;
        for (int i = 0; i < W; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes_at(texture, ready + i));
        }
    }
}
static bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#elif defined(__wasm_simd128__)
// WebAssembly's vectors stand in for AVX2 (cloud_wasm.h).
template <int W, int H>
static void displace_avx2(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame) {
    displace_rows_simd<W, H>(maps->map_x, maps->map_y, static_cast<uint16_t>(u), static_cast<uint16_t>(v), texture, frame);
}
static bool has_avx2() { return true; }
#else
template <int W, int H>
static void displace_avx2(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame) {
    displace_rows<W, H>(maps, u, v, texture, frame);
}
static bool has_avx2() { return false; }
#endif

static int displace_form = -1;  // -1 the processor's best, 0 plain, 1 AVX2

template <int W, int H>
void displace_lookup(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame) {
    static const bool avx2 = has_avx2();
    const bool by_avx2 = displace_form < 0 ? avx2 : displace_form == 1;
    (by_avx2 ? displace_avx2<W, H> : displace_plain<W, H>)(maps, u, v, texture, frame);
}

bool displace_avx2_for_tests(int form) {
    if (form == 1 && !has_avx2()) return false;
    displace_form = form;
    return true;
}

template <int W, int H>
static int prepare_cloud_scene() {
    using G = CloudGeometry<W>;
    uint8_t* field = static_cast<uint8_t*>(heap_alloc(W * H));
    if (!field) return 0;
    CloudMode& mode = cloud_mode<W>();
    // A new run starts the scroll, the fade and the palette afresh.
    mode = CloudMode{};
    mode.texture = static_cast<uint8_t*>(arena_alloc(65536));
    if (!mode.texture) {
        heap_free(field);
        return 0;
    }
    fractal_cloud(mode.texture, cloud_seed, cloud_roughness);
    // Into the upper half of the palette, the gray ramp of the ramp palette.
    for (int i = 0; i < 65536; ++i) mode.texture[i] = static_cast<uint8_t>((mode.texture[i] >> 1) + 128);

    // Five sine periods each way: a field of round bumps and dips. Every row steps through the
    // same column angles, so their sines are worked out once.
    double column_sine[W];
    double ax = 0.0;
    for (int x = 0; x < W; ++x) {
        column_sine[x] = sine(ax);
        ax += G::column_step;
    }
    double ay = 0.0;
    for (int y = 0; y < H; ++y) {
        const double row_sine = sine(ay);
        for (int x = 0; x < W; ++x)
            field[y * W + x] = static_cast<uint8_t>(trunc_int((row_sine * column_sine[x] * 0.5 + 0.5) * 255));
        ay += G::row_step;
    }
    mode.maps = build_offset_maps<W, H>(field, G::k);
    heap_free(field);
    return mode.maps ? 1 : 0;
}

struct TitleCard {
    int from_ms, until_ms;  // shown while from <= t < until
    int picture;
    int x_hi, y_hi, x_lo, y_lo;
};

// One card at most from each pass.
static const TitleCard first_pass[] = {
    {100600, 101100, 2, 101, 66, 50, 33},   {101100, 101600, 3, 88, 331, 44, 165},
    {101600, 102100, 4, 216, 35, 108, 17},  {102100, 102600, 5, 488, 343, 244, 171},
    {102600, 103100, 6, 464, 72, 232, 36},
};
static const TitleCard second_pass[] = {
    {106340, 106640, 3, 88, 331, 44, 165}, {106640, 106910, 4, 216, 35, 108, 17},
    {106910, 107900, 5, 488, 343, 244, 171},
};
static const int greeting_banner_from_ms = 109304;

template <int W, int H>
static void draw_keyed(int picture, int x, int y, uint8_t* frame) {
    if constexpr (W == mode_hi.width)
        blit_keyed(picture, x, y, frame, W);
    else
        blit_keyed_half(picture, x, y, frame);
}

template <int W, int H, std::size_t N>
static void draw_card(const TitleCard (&pass)[N], int t, uint8_t* frame) {
    for (const TitleCard& c : pass) {
        if (c.from_ms <= t && t < c.until_ms) {
            if constexpr (W == mode_hi.width)
                draw_keyed<W, H>(c.picture, c.x_hi, c.y_hi, frame);
            else
                draw_keyed<W, H>(c.picture, c.x_lo, c.y_lo, frame);
            return;
        }
    }
}

template <int W, int H>
static int cloud_titles_layer(int time_ms, int, int, float, uint8_t* frame) {
    CloudMode& mode = cloud_mode<W>();
    uint8_t& scroll_counter = mode.titles_scroll;
    // A failed set is tried again next frame.
    if (!mode.ramp_palette_set) post_palette(ramp_palette, &mode.ramp_palette_set);
    int c = scroll_counter;
    displace_lookup<W, H>(mode.maps, -c, 2 * c, mode.texture, frame);
    scroll_counter = static_cast<uint8_t>(c + 1);
    draw_keyed<W, H>(time_ms < greeting_banner_from_ms ? picture_banner_name : picture_banner_greeting, 0, CloudGeometry<W>::banner_y, frame);
    draw_card<W, H>(first_pass, time_ms, frame);
    draw_card<W, H>(second_pass, time_ms, frame);
    mode.handover = scroll_counter;
    return 0;
}

template <int W, int H>
static int cloud_fade_out(int, int, int delta_ms, float, uint8_t* frame) {
    CloudMode& mode = cloud_mode<W>();
    uint8_t& scroll_counter = mode.fade_scroll;
    int& started = mode.fade_started;
    double& accumulator = mode.fade_accumulator;
    // A stream that stopped before this scene (its channel ended early) left another palette in
    // force, under which the fade's floor would not be black: set the scene's own first.
    if (!mode.ramp_palette_set) post_palette(ramp_palette, &mode.ramp_palette_set);
    // 0.12 a millisecond: black after about 1067 ms.
    accumulator += delta_ms * rate_0_12;
    if (accumulator > 128.0) {
        std::memset(frame, 0, W * H);
        accumulator = 128.0;
        return 1;
    }
    // The cloud goes on scrolling from where the scene left it.
    if (!started) {
        started = 1;
        scroll_counter = mode.handover;
    }
    int c = scroll_counter;
    displace_lookup<W, H>(mode.maps, -c, 2 * c, mode.texture, frame);
    int a = trunc_int(accumulator);
    // Index 128 is black under the ramp palette: the gray ramp sinks to it.
    for (int i = 0; i < W * H; ++i) {
        int p = frame[i] - a;
        frame[i] = static_cast<uint8_t>(p < 128 ? 128 : p);
    }
    scroll_counter = static_cast<uint8_t>(c + 1);
    if constexpr (W == mode_hi.width)
        blit_faded(picture_banner_greeting, 0, CloudGeometry<W>::banner_y, frame, a >> 3);
    else
        blit_faded_half(picture_banner_greeting, 0, CloudGeometry<W>::banner_y, frame, a >> 3);
    return 0;
}

template OffsetMaps* build_offset_maps<mode_hi.width, mode_hi.height>(const uint8_t*, int);
template OffsetMaps* build_offset_maps<mode_lo.width, mode_lo.height>(const uint8_t*, int);
template void displace_lookup<mode_hi.width, mode_hi.height>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);
template void displace_lookup<mode_lo.width, mode_lo.height>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);

int prepare_cloud_scene_hi() { return prepare_cloud_scene<mode_hi.width, mode_hi.height>(); }
int prepare_cloud_scene_lo() { return prepare_cloud_scene<mode_lo.width, mode_lo.height>(); }
int cloud_titles_layer_hi(int t, int start, int delta, float level, uint8_t* frame) {
    return cloud_titles_layer<mode_hi.width, mode_hi.height>(t, start, delta, level, frame);
}
int cloud_titles_layer_lo(int t, int start, int delta, float level, uint8_t* frame) {
    return cloud_titles_layer<mode_lo.width, mode_lo.height>(t, start, delta, level, frame);
}
int cloud_fade_out_hi(int t, int start, int delta, float level, uint8_t* frame) {
    return cloud_fade_out<mode_hi.width, mode_hi.height>(t, start, delta, level, frame);
}
int cloud_fade_out_lo(int t, int start, int delta, float level, uint8_t* frame) {
    return cloud_fade_out<mode_lo.width, mode_lo.height>(t, start, delta, level, frame);
}
