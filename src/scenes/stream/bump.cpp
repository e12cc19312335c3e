#include "scenes/stream/bump.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/arena.h"
#include "core/heap.h"
#include "core/numeric.h"
#include "core/rates.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx2d/fractal_cloud.h"
#include "scenes/stream/bump_wasm.h"
#include "scenes/stream/lane_loads.h"
#include "scenes/stream/testing.h"

static_assert(sizeof(WarpNode) == 12, "the grid is 336 nodes of 12 bytes");

struct BumpForm {
    double phase = 0;
    double fade = 0;
    int lit = 0;
    uint8_t slide = 0;
};

// The maps and each form's fade, turn and slide; the preparation starts a fresh one, so the
// surface fades in from black in every run.
struct BumpState {
    uint8_t* light_map = nullptr;
    BumpSurface* surface = nullptr;
    BumpForm form_hi, form_lo;
};
static BumpState bump;
static uint8_t*& light_map = bump.light_map;
static BumpSurface*& surface = bump.surface;
static BumpForm& form_hi = bump.form_hi;
static BumpForm& form_lo = bump.form_lo;

BumpSurface* bump_maps_build(uint8_t* texture) {
    BumpSurface* s = static_cast<BumpSurface*>(arena_alloc(sizeof(BumpSurface)));
    if (!s) return nullptr;
    // The height field is the same cloud as the light map, made again in a block of its own.
    uint8_t* height = static_cast<uint8_t*>(heap_alloc(65536));
    if (!height) return nullptr;
    fractal_cloud(height, cloud_seed, cloud_roughness);
    uint16_t* bu = static_cast<uint16_t*>(arena_alloc(131072));
    uint16_t* bv = static_cast<uint16_t*>(arena_alloc(131072));
    if (!bu || !bv) {
        heap_free(height);
        return nullptr;
    }
    // A texel is lit from the light-map texel its slope toward the right and lower neighbours
    // points at; a flat texel is lit from its own position.
    for (int32_t j = 0; j < 256; ++j) {
        int32_t j1 = (j + 1) & 255;
        for (int32_t k = 0; k < 256; ++k) {
            int32_t k1 = (k + 1) & 255;
            int32_t h = height[j * 256 + k];
            bu[j * 256 + k] = static_cast<uint16_t>((k + h - height[j * 256 + k1]) & 255);
            bv[j * 256 + k] = static_cast<uint16_t>((j + h - height[j1 * 256 + k]) & 255);
        }
    }
    heap_free(height);
    WarpNode* grid = static_cast<WarpNode*>(arena_alloc(warp_grid_rows * warp_grid_columns * sizeof(WarpNode)));
    if (!grid) return nullptr;
    s->grid = grid;
    s->bump_u = bu;
    s->bump_v = bv;
    s->texture = texture;
    return s;
}

int bump_prepare() {
    bump = BumpState{};
    uint8_t* texture = static_cast<uint8_t*>(arena_alloc(65536));
    light_map = static_cast<uint8_t*>(arena_alloc(65536));
    if (!texture || !light_map) return 0;
    fractal_cloud(light_map, cloud_seed, cloud_roughness);
    surface = bump_maps_build(texture);
    return surface ? 1 : 0;
}

void warp_grid_build(BumpSurface* s, double a, double b, double c, double d, double e) {
    double su = a * turn::full * 0.047619047619047616;
    double sv = b * turn::full * 0.0625;
    double us = a * -turn::half;
    double vs = b * -turn::half;
    double m = 3 * c;
    if (m > 127) m = 127;
    if (m < -127) m = -127;
    // Both angles are running sums; the column sum restarts for every row, so every row sees the
    // same column angles and their sines and cosines are taken once.
    double cos_u[warp_grid_columns], sin_u[warp_grid_columns];
    double column_angle = us;
    for (int32_t k = 0; k < warp_grid_columns; ++k) {
        const double ua = column_angle - d;
        cos_u[k] = cosine(ua);
        sin_u[k] = sine(ua);
        column_angle += su;
    }
    WarpNode* node = s->grid;
    double row_angle = vs;
    for (int32_t r = 0; r < warp_grid_rows; ++r) {
        const double va = row_angle - e;
        const double sin_v = sine(va), cos_v = cosine(va);
        for (int32_t k = 0; k < warp_grid_columns; ++k) {
            node->u = nearest_int(c * cos_u[k] * sin_v) + 32 * k;
            node->v = nearest_int(c * sin_u[k] * cos_v) + 32 * r;
            node->shade = static_cast<uint8_t>(nearest_int(m * sin_u[k] * sin_v + m));
            ++node;
        }
        row_angle += sv;
    }
}

// A texture coordinate from 8.8 fixed point: rounded down, negatives mirrored about 0, wrapped.
// (256 - i and -i have the same low eight bits.)
static inline int32_t texture_index(int32_t fixed) {
    int32_t i = fixed >> 8;
    return (i < 0 ? -i : i) & 255;
}

// One span's texel indices and gains: plain integer steps, which the compiler does several at a
// time.
template <int32_t block>
static inline __attribute__((always_inline)) void span_indices(int32_t lu, int32_t lv, int32_t ls, int32_t u_step, int32_t v_step, int32_t s_step,
                                uint16_t* index, uint16_t* gain) {
    const int32_t last = block - 1;
    const int32_t su = lu + last * u_step, sv = lv + last * v_step, ss = ls + last * s_step;
    if (lu >= 0 && su >= 0 && lv >= 0 && sv >= 0 && ls >= 0 && ss >= 0 && ls <= 65535 && ss <= 65535) {
        // The usual span: u and v never negative (no mirroring) and the shade within 16 bits all
        // along. What is read of u and v is their bits 8 to 15, and of the shade all of it, so
        // stepping only their low 16 bits (wrapping) gives the same, in 16-bit lanes, eight at a
        // time.
        const uint16_t u16 = static_cast<uint16_t>(lu), v16 = static_cast<uint16_t>(lv);
        const uint16_t s16 = static_cast<uint16_t>(ls);
        const uint16_t u_step16 = static_cast<uint16_t>(u_step), v_step16 = static_cast<uint16_t>(v_step);
        const uint16_t s_step16 = static_cast<uint16_t>(s_step);
        for (int32_t x = 0; x < block; ++x) {
            const uint16_t n = static_cast<uint16_t>(x);
            const uint16_t uu = static_cast<uint16_t>(u16 + static_cast<uint16_t>(n * u_step16));
            const uint16_t vv = static_cast<uint16_t>(v16 + static_cast<uint16_t>(n * v_step16));
            const uint16_t bright = static_cast<uint16_t>(static_cast<uint16_t>(s16 + static_cast<uint16_t>(n * s_step16)) >> 8);
            gain[x] = static_cast<uint16_t>(bright == 0 ? 0 : bright + 1);
            index[x] = static_cast<uint16_t>((vv & 0xFF00) | (uu >> 8));
        }
    } else {
        int32_t u = lu, v = lv, shade = ls;
        for (int32_t x = 0; x < block; ++x) {
            // A dark pixel (bright <= 0) multiplies its texel by 0.
            const int32_t bright = shade >> 8;
            gain[x] = static_cast<uint16_t>(bright <= 0 ? 0 : bright > 255 ? 256 : bright + 1);
            index[x] = static_cast<uint16_t>(texture_index(v) * 256 + texture_index(u));
            u += u_step;
            v += v_step;
            shade += s_step;
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One usual span (see span_indices) in AVX2: the indices stay in registers, sixteen texels come
// by two gathers of four bytes each (the last three texels' reads start lower and shift, so none
// reads past the texture), and sixteen pixels are shaded and stored at once. Same integer steps,
// so the same bytes; false, with nothing written, for any other span.
template <int32_t block>
__attribute__((target("avx2"))) static inline bool warp_span_avx2(int32_t lu, int32_t lv, int32_t ls, int32_t u_step,
                                                                  int32_t v_step, int32_t s_step,
                                                                  const uint8_t* texture, uint8_t* out) {
    static_assert(block % 16 == 0, "spans are shaded sixteen pixels at a time");
    const int32_t last = block - 1;
    const int32_t su = lu + last * u_step, sv = lv + last * v_step, ss = ls + last * s_step;
    if (!(lu >= 0 && su >= 0 && lv >= 0 && sv >= 0 && ls >= 0 && ss >= 0 && ls <= 65535 && ss <= 65535)) return false;
    // Lane n holds the low 16 bits of start + n * step; adding 16 * step moves all lanes on by 16.
    const __m256i ramp = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i u = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(lu)),
                                 _mm256_mullo_epi16(ramp, _mm256_set1_epi16(static_cast<int16_t>(u_step))));
    __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(lv)),
                                 _mm256_mullo_epi16(ramp, _mm256_set1_epi16(static_cast<int16_t>(v_step))));
    __m256i sh = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(ls)),
                                  _mm256_mullo_epi16(ramp, _mm256_set1_epi16(static_cast<int16_t>(s_step))));
    const __m256i u16 = _mm256_set1_epi16(static_cast<int16_t>(16 * u_step));
    const __m256i v16 = _mm256_set1_epi16(static_cast<int16_t>(16 * v_step));
    const __m256i s16 = _mm256_set1_epi16(static_cast<int16_t>(16 * s_step));
    const __m256i row_bits = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m256i one = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    const __m256i highest = _mm256_set1_epi32(65532), low_byte = _mm256_set1_epi32(255);
    const int* base = reinterpret_cast<const int*>(texture);
    for (int32_t x = 0; x < block; x += 16) {
        const __m256i index = _mm256_or_si256(_mm256_and_si256(v, row_bits), _mm256_srli_epi16(u, 8));
        const __m256i bright = _mm256_srli_epi16(sh, 8);
        // bright + 1, or 0 where bright is 0
        const __m256i gain = _mm256_andnot_si256(_mm256_cmpeq_epi16(bright, zero), _mm256_add_epi16(bright, one));
        __m256i texel[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i i32 = _mm256_cvtepu16_epi32(h == 0 ? _mm256_castsi256_si128(index) : _mm256_extracti128_si256(index, 1));
            const __m256i from = _mm256_min_epi32(i32, highest);
            const __m256i word = _mm256_i32gather_epi32(base, from, 1);
            texel[h] = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_sub_epi32(i32, from), 3)), low_byte);
        }
        // Back into 16-bit lanes in pixel order (the packs work within each half).
        const __m256i texels = _mm256_permute4x64_epi64(_mm256_packus_epi32(texel[0], texel[1]), _MM_SHUFFLE(3, 1, 2, 0));
        // gain <= 256 and texel <= 255: the product fits 16 bits, and the shifted one a byte.
        const __m256i shaded = _mm256_srli_epi16(_mm256_mullo_epi16(gain, texels), 8);
        const __m256i bytes = _mm256_packus_epi16(shaded, shaded);
        const __m128i lanes16 = _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lanes16);
        u = _mm256_add_epi16(u, u16);
        v = _mm256_add_epi16(v, v16);
        sh = _mm256_add_epi16(sh, s16);
    }
    return true;
}

// All ones in the 16-bit lanes n = 0..15 where start + n * step is negative, computed in 32 bits.
__attribute__((target("avx2"))) static inline __m256i negative_lanes(int32_t start, int32_t step) {
    const __m256i a = _mm256_add_epi32(_mm256_set1_epi32(start),
                                       _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step)));
    const __m256i b = _mm256_add_epi32(a, _mm256_set1_epi32(8 * step));
    // The pack works within each half: lanes 0-3, 8-11, 4-7, 12-15, put back in order.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_srai_epi32(a, 31), _mm256_srai_epi32(b, 31)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
}

// One cell of the larger grid in AVX2, in two passes over its spans. First the spans' starts and
// steps, eight spans at a time, then every pixel's texel index and gain (see span_indices), in
// 16-bit lanes where the shade stays within 16 bits, with u and v negated where negative (read
// mirrored). Then each texel straight into its lane by a load of its own, and sixteen pixels
// shaded at once. The indices go through memory whole cells apart: a narrow load of a vector just
// stored waits for the store to retire, as the store cannot forward to it. Same integer steps,
// so the same bytes.
template <int32_t block, int32_t divisor>
__attribute__((target("avx2"))) static inline void warp_cell_avx2(const int32_t (&left)[3], const int32_t (&right)[3],
                                                                  const int32_t (&left_step)[3], const int32_t (&right_step)[3],
                                                                  const uint8_t* texture, uint8_t* line, int32_t width) {
    static_assert(block % 32 == 0 && block <= 32, "a cell's spans are one bit each of a word, 32 pixels at a time");
    static_assert((divisor & (divisor - 1)) == 0, "the steps divide by shifting");
    constexpr int32_t shift = __builtin_ctz(divisor);
    // Per quantity (u, v, shade) and span: the start, the step and the value at the span's end.
    int32_t start[3][block], step[3][block];
    uint32_t mirror[2] = {0, 0}, whole_shade = 0;
    const __m256i ramp8 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int32_t y = 0; y < block; y += 8) {
        const __m256i line_of = _mm256_add_epi32(_mm256_set1_epi32(y), ramp8);
        for (int32_t c = 0; c < 3; ++c) {
            // The edges as the plain code walks them: the start plus y steps, exactly.
            const __m256i l = _mm256_add_epi32(_mm256_set1_epi32(left[c]), _mm256_mullo_epi32(line_of, _mm256_set1_epi32(left_step[c])));
            const __m256i r = _mm256_add_epi32(_mm256_set1_epi32(right[c]), _mm256_mullo_epi32(line_of, _mm256_set1_epi32(right_step[c])));
            // (r - l) * 256 / divisor, toward zero
            const __m256i d = _mm256_slli_epi32(_mm256_sub_epi32(r, l), 8);
            const __m256i q = _mm256_srai_epi32(_mm256_add_epi32(d, _mm256_and_si256(_mm256_srai_epi32(d, 31), _mm256_set1_epi32(divisor - 1))), shift);
            const __m256i last = _mm256_add_epi32(l, _mm256_mullo_epi32(q, _mm256_set1_epi32(block - 1)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&start[c][y]), l);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&step[c][y]), q);
            const __m256i ends = _mm256_or_si256(l, last);
            if (c < 2) {
                mirror[c] |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(ends))) << y;
            } else {
                // Both ends within 0..65535: no bits above the low 16, the sign included.
                const __m256i high = _mm256_and_si256(ends, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)));
                whole_shade |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(high, _mm256_setzero_si256())))) << y;
            }
        }
    }
    uint16_t gain[block][block];
    uint16_t index[block][block];
    const __m256i ramp = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i row_bits = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m256i one = _mm256_set1_epi16(1), low_byte16 = _mm256_set1_epi16(255);
    for (int32_t y = 0; y < block; ++y) {
        if (!(whole_shade >> y & 1)) {
            span_indices<block>(start[0][y], start[1][y], start[2][y], step[0][y], step[1][y], step[2][y], index[y], gain[y]);
            continue;
        }
        // Lane n holds the low 16 bits of start + n * step; adding 16 * step moves all lanes on by 16.
        // (Each broadcast straight from the low half of its 32-bit entry.)
        const __m256i su = _mm256_broadcastw_epi16(_mm_loadu_si16(&step[0][y]));
        const __m256i sv = _mm256_broadcastw_epi16(_mm_loadu_si16(&step[1][y]));
        const __m256i ss = _mm256_broadcastw_epi16(_mm_loadu_si16(&step[2][y]));
        __m256i u = _mm256_add_epi16(_mm256_broadcastw_epi16(_mm_loadu_si16(&start[0][y])), _mm256_mullo_epi16(ramp, su));
        __m256i v = _mm256_add_epi16(_mm256_broadcastw_epi16(_mm_loadu_si16(&start[1][y])), _mm256_mullo_epi16(ramp, sv));
        __m256i sh = _mm256_add_epi16(_mm256_broadcastw_epi16(_mm_loadu_si16(&start[2][y])), _mm256_mullo_epi16(ramp, ss));
        const bool mirror_u = mirror[0] >> y & 1, mirror_v = mirror[1] >> y & 1;
        for (int32_t x = 0; x < block; x += 16) {
            const __m256i bright = _mm256_srli_epi16(sh, 8);
            // bright + 1, or 0 where bright is 0
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&gain[y][x]), _mm256_add_epi16(bright, _mm256_min_epu16(bright, one)));
            __m256i index16;
            if (!mirror_u && !mirror_v) {
                index16 = _mm256_or_si256(_mm256_and_si256(v, row_bits), _mm256_srli_epi16(u, 8));
            } else {
                // The low 16 bits hold what is read: bits 8 to 15, negated (mod 256) where the
                // whole coordinate is negative (see texture_index).
                __m256i column = _mm256_srli_epi16(u, 8), row = _mm256_srli_epi16(v, 8);
                if (mirror_u) {
                    const __m256i m = negative_lanes(start[0][y] + x * step[0][y], step[0][y]);
                    column = _mm256_and_si256(_mm256_sub_epi16(_mm256_xor_si256(column, m), m), low_byte16);
                }
                if (mirror_v) {
                    const __m256i m = negative_lanes(start[1][y] + x * step[1][y], step[1][y]);
                    row = _mm256_and_si256(_mm256_sub_epi16(_mm256_xor_si256(row, m), m), low_byte16);
                }
                index16 = _mm256_or_si256(_mm256_slli_epi16(row, 8), column);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&index[y][x]), index16);
            u = _mm256_add_epi16(u, _mm256_slli_epi16(su, 4));
            v = _mm256_add_epi16(v, _mm256_slli_epi16(sv, 4));
            sh = _mm256_add_epi16(sh, _mm256_slli_epi16(ss, 4));
        }
    }
    // Each texel loaded straight into its lane, four lanes to a chain.
    for (int32_t y = 0; y < block; ++y, line += width)
        for (int32_t x = 0; x < block; x += 32) {
            const __m128i half[2] = {bytes_at(texture, &index[y][x]), bytes_at(texture, &index[y][x + 16])};
            // gain <= 256 and texel <= 255: the product fits 16 bits, and the shifted one a byte.
            const __m256i g0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&gain[y][x]));
            const __m256i g1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&gain[y][x + 16]));
            const __m256i p0 = _mm256_srli_epi16(_mm256_mullo_epi16(g0, _mm256_cvtepu8_epi16(half[0])), 8);
            const __m256i p1 = _mm256_srli_epi16(_mm256_mullo_epi16(g1, _mm256_cvtepu8_epi16(half[1])), 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(p0, p1), _MM_SHUFFLE(3, 1, 2, 0)));
        }
}
#endif

// Each grid cell is a block of `block` x `block` pixels; edges and spans are interpolated in 8.8
// fixed point with divisions that truncate toward zero. Per span the indices and gains, then the
// texel fetches, then the shading (eight at a time again). In the larger cells each pass takes
// the whole cell before the next begins: a vector read back in narrower pieces, or bytes stored
// one at a time read back at once as a vector, while the stores are still in flight stall the
// processor's store forwarding. The smaller cells' spans are too short for that to pay.
template <int32_t block, int32_t divisor, bool gather = false, bool cell = false>
static inline __attribute__((always_inline)) void warp_expand(const BumpSurface* s, uint8_t* frame) {
    constexpr bool whole_cell = block >= 32;
    const int32_t width = 20 * block;
    const WarpNode* g = s->grid;
    const uint8_t* texture = s->texture;
    for (int32_t r = 0; r < warp_grid_rows - 1; ++r) {
        for (int32_t k = 0; k < warp_grid_columns - 1; ++k) {
            const WarpNode& tl = g[r * warp_grid_columns + k];
            const WarpNode& tr = g[r * warp_grid_columns + k + 1];
            const WarpNode& bl = g[(r + 1) * warp_grid_columns + k];
            const WarpNode& br = g[(r + 1) * warp_grid_columns + k + 1];
            int32_t lu = tl.u * 256, lv = tl.v * 256, ls = tl.shade * 256;
            int32_t ru = tr.u * 256, rv = tr.v * 256, rs = tr.shade * 256;
            int32_t lu_step = ((bl.u * 256 - lu) * 256) / divisor;
            int32_t lv_step = ((bl.v * 256 - lv) * 256) / divisor;
            int32_t ls_step = ((bl.shade * 256 - ls) * 256) / divisor;
            int32_t ru_step = ((br.u * 256 - ru) * 256) / divisor;
            int32_t rv_step = ((br.v * 256 - rv) * 256) / divisor;
            int32_t rs_step = ((br.shade * 256 - rs) * 256) / divisor;
            uint8_t* line = frame + r * block * width + k * block;
#if defined(__wasm_simd128__)
            if constexpr (cell || gather) {
                // Cell by cell (bump_wasm.h).
                warp_cell_simd<block, divisor>(lu, lv, ls, ru, rv, rs, lu_step, lv_step, ls_step, ru_step, rv_step, rs_step,
                                               texture, line, width, span_indices<block>);
                continue;
            }
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
            if constexpr (cell) {
                // Cell by cell (warp_cell_avx2).
                warp_cell_avx2<block, divisor>({lu, lv, ls}, {ru, rv, rs}, {lu_step, lv_step, ls_step},
                                               {ru_step, rv_step, rs_step}, texture, line, width);
                continue;
            }
            if constexpr (gather) {
                // Span by span, the usual ones by gathers (warp_span_avx2).
                for (int32_t y = 0; y < block; ++y, line += width) {
                    const int32_t u_step = ((ru - lu) * 256) / divisor, v_step = ((rv - lv) * 256) / divisor;
                    const int32_t s_step = ((rs - ls) * 256) / divisor;
                    if (!warp_span_avx2<block>(lu, lv, ls, u_step, v_step, s_step, texture, line)) {
                        uint16_t index[block], gain[block];
                        span_indices<block>(lu, lv, ls, u_step, v_step, s_step, index, gain);
                        for (int32_t x = 0; x < block; ++x)
                            line[x] = static_cast<uint8_t>(static_cast<uint16_t>(gain[x] * texture[index[x]]) >> 8);
                    }
                    lu += lu_step, lv += lv_step, ls += ls_step;
                    ru += ru_step, rv += rv_step, rs += rs_step;
                }
                continue;
            }
#endif
            if constexpr (whole_cell) {
                uint16_t gain[block][block];
                uint8_t texel[block][block];
                uint16_t index[block][block];
                for (int32_t y = 0; y < block; ++y) {
                    span_indices<block>(lu, lv, ls, ((ru - lu) * 256) / divisor, ((rv - lv) * 256) / divisor,
                                        ((rs - ls) * 256) / divisor, index[y], gain[y]);
                    lu += lu_step, lv += lv_step, ls += ls_step;
                    ru += ru_step, rv += rv_step, rs += rs_step;
                }
                for (int32_t y = 0; y < block; ++y) {
                    _Pragma("GCC unroll 8")
                    for (int32_t x = 0; x < block; ++x) texel[y][x] = texture[index[y][x]];
                }
                // gain <= 256 and texel <= 255: the product fits 16 bits.
                for (int32_t y = 0; y < block; ++y, line += width)
                    for (int32_t x = 0; x < block; ++x)
                        line[x] = static_cast<uint8_t>(static_cast<uint16_t>(gain[y][x] * texel[y][x]) >> 8);
            } else {
                for (int32_t y = 0; y < block; ++y) {
                    uint16_t index[block], gain[block];
                    uint8_t texel[block];
                    span_indices<block>(lu, lv, ls, ((ru - lu) * 256) / divisor, ((rv - lv) * 256) / divisor,
                                        ((rs - ls) * 256) / divisor, index, gain);
                    for (int32_t x = 0; x < block; ++x) texel[x] = texture[index[x]];
                    for (int32_t x = 0; x < block; ++x)
                        line[x] = static_cast<uint8_t>(static_cast<uint16_t>(gain[x] * texel[x]) >> 8);
                    lu += lu_step, lv += lv_step, ls += ls_step;
                    ru += ru_step, rv += rv_step, rs += rs_step;
                    line += width;
                }
            }
        }
    }
}

static void expand_hi_plain(const BumpSurface* s, uint8_t* frame) { warp_expand<32, 8192>(s, frame); }

static void expand_lo_plain(const BumpSurface* s, uint8_t* frame) { warp_expand<16, 4096>(s, frame); }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same integer steps in AVX2 where the processor has it: the larger cells whole, the smaller
// span by span with gathers. Integer work only, so both give the same bytes.
__attribute__((target("avx2"))) static void expand_hi_avx2(const BumpSurface* s, uint8_t* frame) {
    warp_expand<32, 8192, false, true>(s, frame);
}
__attribute__((target("avx2"))) static void expand_lo_avx2(const BumpSurface* s, uint8_t* frame) {
    warp_expand<16, 4096, true>(s, frame);
}
static bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#elif defined(__wasm_simd128__)
// WebAssembly's vectors stand in for AVX2 (bump_wasm.h).
static void expand_hi_avx2(const BumpSurface* s, uint8_t* frame) { warp_expand<32, 8192, false, true>(s, frame); }
static void expand_lo_avx2(const BumpSurface* s, uint8_t* frame) { warp_expand<16, 4096, true>(s, frame); }
static bool has_avx2() { return true; }
#else
static void expand_hi_avx2(const BumpSurface* s, uint8_t* frame) { warp_expand<32, 8192>(s, frame); }
static void expand_lo_avx2(const BumpSurface* s, uint8_t* frame) { warp_expand<16, 4096>(s, frame); }
static bool has_avx2() { return false; }
#endif

static int expand_form = -1;  // -1 the processor's best, 0 plain, 1 AVX2

static bool expand_by_avx2() {
    static const bool avx2 = has_avx2();
    return expand_form < 0 ? avx2 : expand_form == 1;
}

void warp_expand_hi(const BumpSurface* s, uint8_t* frame) { (expand_by_avx2() ? expand_hi_avx2 : expand_hi_plain)(s, frame); }
void warp_expand_lo(const BumpSurface* s, uint8_t* frame) { (expand_by_avx2() ? expand_lo_avx2 : expand_lo_plain)(s, frame); }

bool bump_avx2_for_tests(int form) {
    if (form == 1 && !has_avx2()) return false;
    expand_form = form;
    return true;
}

// The lighting pass: texture[i] = (light[((bv[i] + slide) & 255) * 256 + ((bu[i] + slide) & 255)]
// * gain) >> 8, gain <= 256. A run of light-map indices first (plain integer work the compiler
// does eight at a time), then the fetches, unrolled so that several are in flight.
static void light_plain(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain, const uint8_t* light,
                        uint8_t* texture) {
    for (int32_t run = 0; run < 65536; run += 256) {
        uint16_t index[256];
        for (int32_t i = 0; i < 256; ++i)
            index[i] = static_cast<uint16_t>(((bv[run + i] + slide) & 255) * 256 + ((bu[run + i] + slide) & 255));
        _Pragma("GCC unroll 8")
        for (int32_t i = 0; i < 256; ++i) texture[run + i] = static_cast<uint8_t>((light[index[i]] * gain) >> 8);
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One run of 256 light-map indices, sixteen at a time.
__attribute__((target("avx2"))) static inline void light_indices_avx2(const uint16_t* bu, const uint16_t* bv, int32_t slide,
                                                                      uint16_t* index) {
    const __m256i s = _mm256_set1_epi16(static_cast<int16_t>(slide)), low_byte = _mm256_set1_epi16(255);
    for (int32_t i = 0; i < 256; i += 16) {
        const __m256i u = _mm256_and_si256(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bu + i)), s), low_byte);
        // Shifting left by 8 in 16 bits keeps only the low byte of the row.
        const __m256i v = _mm256_slli_epi16(_mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bv + i)), s), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i), _mm256_or_si256(u, v));
    }
}

// The lighting pass in AVX2: the indices a run ahead of their loads (see warp_cell_avx2), each
// light texel loaded straight into its lane, sixteen texels lit and stored at once.
__attribute__((target("avx2"))) static void light_avx2(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain,
                                                       const uint8_t* light, uint8_t* texture) {
    uint16_t index[2][256];
    light_indices_avx2(bu, bv, slide, index[0]);
    const __m256i g = _mm256_set1_epi16(static_cast<int16_t>(gain));
    for (int32_t run = 0; run < 65536; run += 256) {
        const uint16_t* ready = index[(run >> 8) & 1];
        if (run + 256 < 65536) light_indices_avx2(bu + run + 256, bv + run + 256, slide, index[((run >> 8) + 1) & 1]);
        for (int32_t i = 0; i < 256; i += 16) {
            const __m128i lit = bytes_at(light, ready + i);
            // light <= 255 and gain <= 256: the product fits 16 bits, and the shifted one a byte.
            const __m256i shaded = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(lit), g), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(texture + run + i),
                             _mm_packus_epi16(_mm256_castsi256_si128(shaded), _mm256_extracti128_si256(shaded, 1)));
        }
    }
}
#elif defined(__wasm_simd128__)
static void light_avx2(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain, const uint8_t* light,
                       uint8_t* texture) {
    light_run_simd(bu, bv, slide, gain, light, texture, 65536);
}
#else
static void light_avx2(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain, const uint8_t* light,
                       uint8_t* texture) {
    light_plain(bu, bv, slide, gain, light, texture);
}
#endif

static void bump_layer(BumpForm& f, uint8_t* frame, int ms, void (*expand)(const BumpSurface*, uint8_t*)) {
    f.phase += ms * 0.0001;
    if (f.phase > turn::full) f.phase -= turn::full;

    const uint16_t* bu = surface->bump_u;
    const uint16_t* bv = surface->bump_v;
    uint8_t* texture = surface->texture;
    const int32_t s = f.slide;
    int32_t gain = 256;  // lit: (light * 256) >> 8 is the light itself
    if (!f.lit) {
        // Fades in from black over about 8.5 s of frame time.
        f.fade += ms * rate_0_03;
        if (f.fade > 255) {
            f.fade = 255;
            f.lit = 1;
        }
        gain = trunc_int(f.fade) + 1;
    }
    (expand_by_avx2() ? light_avx2 : light_plain)(bu, bv, s, gain, light_map, texture);

    warp_grid_build(surface, 0.5, 0.375, 180, cosine(f.phase) * turn::half, sine(f.phase) * turn::half);
    expand(surface, frame);
    // Counts frames, not time: the light slides one texel up and left each frame.
    f.slide = static_cast<uint8_t>(f.slide + 1);
}

int bump_layer_hi(int, int, int delta_ms, float, uint8_t* frame) {
    bump_layer(form_hi, frame, delta_ms, warp_expand_hi);
    return 0;
}

int bump_layer_lo(int, int, int delta_ms, float, uint8_t* frame) {
    bump_layer(form_lo, frame, delta_ms, warp_expand_lo);
    return 0;
}

const BumpSurface* bump_surface_for_tests() { return surface; }
const uint8_t* bump_light_map_for_tests() { return light_map; }
