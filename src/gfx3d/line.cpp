#include "gfx3d/line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "core/numeric.h"
#include "gfx3d/testing.h"

int clip_segment(float* xa, float* ya, float* xb, float* yb, float bound, int edge_code) {
    if (edge_code != clip_right && edge_code != clip_bottom && edge_code != clip_left && edge_code != clip_top)
        return -1;
    // Tested and other coordinate of each end.
    const bool on_x = (edge_code & 15) == 1;
    float* ca = on_x ? xa : ya;
    float* oa = on_x ? ya : xa;
    float* cb = on_x ? xb : yb;
    float* ob = on_x ? yb : xb;
    const bool keeps_above = (edge_code >> 4) == 2;  // keeps coordinate >= bound
    const bool a_out = keeps_above ? *ca < bound : *ca > bound;
    const bool b_out = keeps_above ? *cb < bound : *cb > bound;
    if (a_out && b_out) return -1;
    if (a_out || b_out) {
        const double t = (static_cast<double>(bound) - *ca) / (static_cast<double>(*cb) - *ca);
        const float other = static_cast<float>(*oa + (static_cast<double>(*ob) - *oa) * t);
        if (a_out) {
            *ca = bound;
            *oa = other;
        } else {
            *cb = bound;
            *ob = other;
        }
    }
    return 0;
}

namespace {

LineKernel kernel_in_use = LineKernel::best;

// What every pixel of one segment shares.
struct Segment {
    float ax, ay;
    double dx, dy, len;
    double w255, len255, inv_len, inv_len_exact;
    double scale, ramp_scale;  // 255 / length, and that over the length again
    int ia, ib;
};

// One pixel by the definition itself: the divisions by the length, then coverage, the
// squared-off ends and the ramp.
inline void blend_exact(uint8_t* px, double along_255, double across_255, const Segment& g) {
    const double along = along_255 / g.len;
    const double across = across_255 / g.len;
    int cov = trunc_int(g.w255 - std::fabs(across));
    if (cov < 1) return;
    cov = std::min(cov, 255);
    // Squared-off ends; the product may go negative and the shift keeps its sign.
    if (along < 0)
        cov = static_cast<int>((static_cast<int64_t>(cov) * trunc_int(g.w255 - std::fabs(along))) >> 8);
    else if (along > g.len255)
        cov = static_cast<int>((static_cast<int64_t>(cov) * trunc_int(g.w255 - std::fabs(g.len255 - along))) >> 8);
    const int s = std::clamp(trunc_int(along * g.inv_len), 0, 255);
    const int intensity = ((256 - s) * g.ia + (s + 1) * g.ib) >> 8;
    const int alpha = (std::clamp(cov, 0, 255) * intensity) >> 8;
    *px = static_cast<uint8_t>(((256 - alpha) * *px + (alpha + 1) * intensity) >> 8);
}

// By the reciprocal the quotients differ from the divisions' in the last bits only: relatively by
// under 2^-50, and a pixel's quotients are at most 255 * (width + height + 2) < 2^21 when
// width + height < 4096, so by under 2^-29 in absolute terms, and so is every difference taken
// from them (the half-width's term is below 2^20). Where no truncation or comparison comes within
// `margin` of flipping, the pixel is the same; the rare pixel near a step takes the divisions.
constexpr double margin = 1.0 / 65536;

// The pieces the vector kernels of four lanes share, whatever their instruction set.
inline int own_bits(int x0, int x_to) { return x_to - x0 >= 3 ? 15 : (1 << (x_to - x0 + 1)) - 1; }

// The decisions' combination: coverage clear of a step; inside the ends, or past one with the
// ends' factor clear of a step; before the start (ramp 0 whatever the product) or the ramp clear.
inline int fast_of(int cov_same, int inside, int cap, int end_same, int before, int ramp_same) {
    return cov_same & (inside | (cap & end_same)) & (before | ramp_same);
}

// Per four lanes, the bytes of those taken.
constexpr uint32_t taken_bytes[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};

// Four lanes' blended bytes `out` over the old ones `word`, stored where `fast_bits` took them.
inline void store_taken(uint8_t* row, int x0, bool whole, uint32_t word, uint32_t out, int fast_bits) {
    if (whole) {
        // The other lanes write back what they read: one store, no branch per lane.
        const uint32_t take = taken_bytes[fast_bits];
        const uint32_t merged = (out & take) | (word & ~take);
        std::memcpy(row + x0, &merged, 4);
    } else {
        for (int i = 0; i < 4; ++i)
            if (fast_bits >> i & 1) row[x0 + i] = static_cast<uint8_t>(out >> 8 * i);
    }
}

// The lanes in `slow_bits` of pixels x0 .. x0 + 3, by the divisions.
inline void blend_slow_four(uint8_t* row, int x0, int slow_bits, double along_y, double across_y, const Segment& g) {
    for (int i = 0; i < 4; ++i)
        if (slow_bits >> i & 1) {
            const double rx = x0 + i - static_cast<double>(g.ax);
            blend_exact(row + x0 + i, 255 * (rx * g.dx + along_y), 255 * (rx * g.dy - across_y), g);
        }
}

#if defined(__SSE2__)
// Four neighbouring pixels at once, 255 / length taken as one factor: the quotients, rounded
// three times against the divisions' two, still differ from them relatively by under 2^-50, and
// the ramp position, with one factor more, by under 2^-49. A truncation is taken at value - margin and at value + margin:
// where both agree, the division's value, within 2^-29 of it, truncates the same (truncation
// never decreases). The ramp position is clamped to +-2^30 first, within which its relative
// error stays under 2^-19; at the clamp the two truncations differ, so those
// lanes take the divisions too.
constexpr double ramp_clamp = 1073741824.0;

// What the integer stage needs of four pixels: each truncation at value - margin, masks in
// 32-bit lanes, and which pixels are the segment's, near it, and clear of every step.
struct FourSteps {
    __m128i cov, end, ramp, inside;
    int near_bits, fast_bits;
};

// Four int32 lanes to 16 bits within 0..255 (saturating first, so the clamps' order is kept).
inline __m128i bytes_range(__m128i v) {
    const __m128i narrow = _mm_packs_epi32(v, v);
    return _mm_min_epi16(_mm_max_epi16(narrow, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The blend of the quick lanes, in 16- and 32-bit integer lanes, and the divisions for the rest.
inline void blend_steps(uint8_t* row, int x0, int width, const FourSteps& f, double along_y, double across_y,
                        const Segment& g) {
    const __m128i zero = _mm_setzero_si128();
    if (f.fast_bits) {
        // The ramp step, 0 before the start (the position is negative there), at most 255.
        const __m128i s = bytes_range(f.ramp);
        const __m128i ramp_pairs = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_set1_epi16(256), s),
                                                      _mm_add_epi16(s, _mm_set1_epi16(1)));
        const __m128i intensity = _mm_srai_epi32(_mm_madd_epi16(ramp_pairs, _mm_set1_epi32(g.ia | g.ib << 16)), 8);
        const __m128i intensity16 = _mm_packs_epi32(intensity, intensity);
        // Coverage at most 255, then the ends' factor (a half-width under 128 keeps it in 16 bits).
        const __m128i cov = _mm_unpacklo_epi16(bytes_range(f.cov), zero);
        const __m128i end = _mm_unpacklo_epi16(_mm_packs_epi32(f.end, f.end), zero);
        const __m128i squared = _mm_srai_epi32(_mm_madd_epi16(cov, end), 8);
        const __m128i cover = _mm_or_si128(_mm_and_si128(f.inside, cov), _mm_andnot_si128(f.inside, squared));
        const __m128i alpha = _mm_srli_epi16(_mm_mullo_epi16(bytes_range(cover), intensity16), 8);
        int32_t word;
        const bool whole = x0 + 4 <= width;
        if (whole)
            std::memcpy(&word, row + x0, 4);
        else
            word = row[x0] | (x0 + 1 < width ? row[x0 + 1] << 8 : 0) | (x0 + 2 < width ? row[x0 + 2] << 16 : 0);
        const __m128i old = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
        const __m128i mix_pairs = _mm_unpacklo_epi16(_mm_sub_epi16(_mm_set1_epi16(256), alpha),
                                                     _mm_add_epi16(alpha, _mm_set1_epi16(1)));
        const __m128i mixed = _mm_srai_epi32(_mm_madd_epi16(mix_pairs, _mm_unpacklo_epi16(old, intensity16)), 8);
        const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(mixed, mixed), zero)));
        store_taken(row, x0, whole, static_cast<uint32_t>(word), out, f.fast_bits);
    }
    const int slow_bits = f.near_bits & ~f.fast_bits;
    if (slow_bits) blend_slow_four(row, x0, slow_bits, along_y, across_y, g);
}

inline __m128i join_ints(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i join_masks(__m128d a, __m128d b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline int bits(__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }

// Two pixels' values in one register of doubles, each truncation in the low half of its own.
struct PairSteps {
    __m128i cov_low, cov_high, end_low, end_high, ramp_low, ramp_high;
    __m128d before, cap, inside;
};

inline PairSteps pair_steps(__m128d x, double along_y, double across_y, const Segment& g) {
    const __m128d m = _mm_set1_pd(margin), magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d w255 = _mm_set1_pd(g.w255), len255 = _mm_set1_pd(g.len255), scale = _mm_set1_pd(g.scale);
    PairSteps r;
    const __m128d rx = _mm_sub_pd(x, _mm_set1_pd(static_cast<double>(g.ax)));
    const __m128d along_sum = _mm_add_pd(_mm_mul_pd(rx, _mm_set1_pd(g.dx)), _mm_set1_pd(along_y));
    const __m128d across_sum = _mm_sub_pd(_mm_mul_pd(rx, _mm_set1_pd(g.dy)), _mm_set1_pd(across_y));
    const __m128d t = _mm_sub_pd(w255, _mm_and_pd(_mm_mul_pd(across_sum, scale), magnitude));
    r.cov_low = _mm_cvttpd_epi32(_mm_sub_pd(t, m));
    r.cov_high = _mm_cvttpd_epi32(_mm_add_pd(t, m));
    const __m128d along = _mm_mul_pd(along_sum, scale);
    r.before = _mm_cmplt_pd(along, _mm_set1_pd(-margin));
    r.cap = _mm_or_pd(r.before, _mm_cmpgt_pd(along, _mm_set1_pd(g.len255 + margin)));
    r.inside = _mm_and_pd(_mm_cmpgt_pd(along, m), _mm_cmplt_pd(along, _mm_set1_pd(g.len255 - margin)));
    // Past the start |along - 0|, past the end |along - length|, as the definition's fabs terms.
    const __m128d end = _mm_sub_pd(w255, _mm_and_pd(_mm_sub_pd(along, _mm_andnot_pd(r.before, len255)), magnitude));
    r.end_low = _mm_cvttpd_epi32(_mm_sub_pd(end, m));
    r.end_high = _mm_cvttpd_epi32(_mm_add_pd(end, m));
    const __m128d p = _mm_min_pd(_mm_max_pd(_mm_mul_pd(along_sum, _mm_set1_pd(g.ramp_scale)), _mm_set1_pd(-ramp_clamp)),
                                 _mm_set1_pd(ramp_clamp));
    r.ramp_low = _mm_cvttpd_epi32(_mm_sub_pd(p, m));
    r.ramp_high = _mm_cvttpd_epi32(_mm_add_pd(p, m));
    return r;
}

// The rows first .. last of a block, each from band_from to band_to (indexed from first).
struct RowBlock {
    uint8_t* frame;
    int width, first, last;
    const int *band_from, *band_to;
};

void blend_rows_sse2(const RowBlock& r, const Segment& g) {
    const __m128i zero = _mm_setzero_si128();
    for (int y = r.first; y <= r.last; ++y) {
    const double ry = y - static_cast<double>(g.ay);
    const double along_y = ry * g.dy, across_y = ry * g.dx;
    uint8_t* row = r.frame + static_cast<int64_t>(y) * r.width;
    const int width = r.width, x_to = r.band_to[y - r.first];
    for (int x0 = r.band_from[y - r.first]; x0 <= x_to; x0 += 4) {
        const __m128d first = _mm_set_pd(x0 + 1, x0);
        const PairSteps a = pair_steps(first, along_y, across_y, g);
        const PairSteps b = pair_steps(_mm_add_pd(first, _mm_set1_pd(2.0)), along_y, across_y, g);
        FourSteps f;
        // Coverage below 1 even at value + margin: left as it is.
        f.near_bits = own_bits(x0, x_to) & bits(_mm_cmpgt_epi32(join_ints(a.cov_high, b.cov_high), zero));
        if (f.near_bits == 0) continue;
        f.cov = join_ints(a.cov_low, b.cov_low);
        f.end = join_ints(a.end_low, b.end_low);
        f.ramp = join_ints(a.ramp_low, b.ramp_low);
        f.inside = join_masks(a.inside, b.inside);
        f.fast_bits = f.near_bits & fast_of(bits(_mm_cmpeq_epi32(f.cov, join_ints(a.cov_high, b.cov_high))),
                                            bits(f.inside), bits(join_masks(a.cap, b.cap)),
                                            bits(_mm_cmpeq_epi32(f.end, join_ints(a.end_high, b.end_high))),
                                            bits(join_masks(a.before, b.before)),
                                            bits(_mm_cmpeq_epi32(f.ramp, join_ints(a.ramp_high, b.ramp_high))));
        blend_steps(row, x0, width, f, along_y, across_y, g);
    }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define YULEREEL_LINE_AVX2 1
// The same steps four doubles to a register, where the processor has AVX2 (no FMA: every
// product and sum is rounded on its own, as above), and the integer stage eight pixels at once.
struct QuadLanes {
    __m256d m, magnitude, w255, len255, scale, ax, dx, dy, ramp_scale, minus_m, beyond, short_of, ramp_low, ramp_high;
};

struct QuadSteps {
    __m128i cov, cov_high, end, end_high, ramp, ramp_high;
    __m256d inside;
    int inside_bits, cap_bits, before_bits;
};

#define YULEREEL_AVX2_INLINE static inline __attribute__((target("avx2"), always_inline))

YULEREEL_AVX2_INLINE QuadSteps quad_steps(int x0, __m256d along_y4, __m256d across_y4, const QuadLanes& v) {
    QuadSteps q;
    const __m256d rx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(x0), _mm256_set_pd(3, 2, 1, 0)), v.ax);
    const __m256d across_sum = _mm256_sub_pd(_mm256_mul_pd(rx, v.dy), across_y4);
    const __m256d t = _mm256_sub_pd(v.w255, _mm256_and_pd(_mm256_mul_pd(across_sum, v.scale), v.magnitude));
    q.cov_high = _mm256_cvttpd_epi32(_mm256_add_pd(t, v.m));
    q.cov = _mm256_cvttpd_epi32(_mm256_sub_pd(t, v.m));
    const __m256d along_sum = _mm256_add_pd(_mm256_mul_pd(rx, v.dx), along_y4);
    const __m256d along = _mm256_mul_pd(along_sum, v.scale);
    const __m256d before = _mm256_cmp_pd(along, v.minus_m, _CMP_LT_OQ);
    const __m256d after = _mm256_cmp_pd(along, v.beyond, _CMP_GT_OQ);
    q.inside = _mm256_and_pd(_mm256_cmp_pd(along, v.m, _CMP_GT_OQ), _mm256_cmp_pd(along, v.short_of, _CMP_LT_OQ));
    const __m256d end =
        _mm256_sub_pd(v.w255, _mm256_and_pd(_mm256_sub_pd(along, _mm256_andnot_pd(before, v.len255)), v.magnitude));
    q.end = _mm256_cvttpd_epi32(_mm256_sub_pd(end, v.m));
    q.end_high = _mm256_cvttpd_epi32(_mm256_add_pd(end, v.m));
    const __m256d p = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(along_sum, v.ramp_scale), v.ramp_low), v.ramp_high);
    q.ramp = _mm256_cvttpd_epi32(_mm256_sub_pd(p, v.m));
    q.ramp_high = _mm256_cvttpd_epi32(_mm256_add_pd(p, v.m));
    q.inside_bits = _mm256_movemask_pd(q.inside);
    q.before_bits = _mm256_movemask_pd(before);
    q.cap_bits = q.before_bits | _mm256_movemask_pd(after);
    return q;
}

YULEREEL_AVX2_INLINE __m256i both(__m128i low, __m128i high) { return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1); }
YULEREEL_AVX2_INLINE int same_bits(__m128i a, __m128i b) { return bits(_mm_cmpeq_epi32(a, b)); }
YULEREEL_AVX2_INLINE __m256i inside_lanes(__m256d m) {
    return both(join_masks(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1)), _mm_setzero_si128());
}

// The integer stage of eight lanes over their old bytes `word`, from each lane's truncated ramp
// position, coverage and ends' factor, and which lanes lie inside the ends (all ones there).
YULEREEL_AVX2_INLINE uint64_t mix_lanes(uint64_t word, __m256i ramp, __m256i cov_steps, __m256i end, __m256i inside,
                                       const Segment& g) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255), pair_base = _mm256_set1_epi32(65792);
    // The ramp step, 0 before the start (the position is negative there), at most 255; then
    // (256 - s, s + 1) as 16-bit pairs against (ia, ib).
    const __m256i s = _mm256_min_epi32(_mm256_max_epi32(ramp, zero), top);
    const __m256i ramp_pairs = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(s, 16), s), pair_base);
    const __m256i intensity = _mm256_srai_epi32(_mm256_madd_epi16(ramp_pairs, _mm256_set1_epi32(g.ia | g.ib << 16)), 8);
    // Coverage at most 255, the ends' factor (products under 2^30), the clamp of the definition.
    const __m256i cov = _mm256_min_epi32(cov_steps, top);
    const __m256i squared = _mm256_srai_epi32(_mm256_mullo_epi32(cov, end), 8);
    const __m256i cover = _mm256_min_epi32(_mm256_max_epi32(_mm256_blendv_epi8(squared, cov, inside), zero), top);
    const __m256i alpha = _mm256_srli_epi32(_mm256_madd_epi16(cover, intensity), 8);
    const __m256i old = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(word)));
    const __m256i mix_pairs = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(alpha, 16), alpha), pair_base);
    const __m256i mixed =
        _mm256_srai_epi32(_mm256_madd_epi16(mix_pairs, _mm256_or_si256(old, _mm256_slli_epi32(intensity, 16))), 8);
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(mixed, mixed), zero);
    return static_cast<uint32_t>(_mm256_cvtsi256_si32(packed)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)))) << 32;
}

// The integer stage of eight lanes over their old bytes `word`: the blended bytes, and in
// `fast_out` the lanes that took them (the rest of near_bits need the divisions).
YULEREEL_AVX2_INLINE uint64_t mix_eight(uint64_t word, int near_bits, const QuadSteps& a, const QuadSteps& b,
                                        const Segment& g, int* fast_out) {
    const int fast_bits =
        near_bits & (fast_of(same_bits(a.cov, a.cov_high), a.inside_bits, a.cap_bits, same_bits(a.end, a.end_high),
                             a.before_bits, same_bits(a.ramp, a.ramp_high)) |
                     fast_of(same_bits(b.cov, b.cov_high), b.inside_bits, b.cap_bits, same_bits(b.end, b.end_high),
                             b.before_bits, same_bits(b.ramp, b.ramp_high)) << 4);
    *fast_out = fast_bits;
    const __m256i inside = _mm256_inserti128_si256(inside_lanes(a.inside), _mm256_castsi256_si128(inside_lanes(b.inside)), 1);
    return mix_lanes(word, both(a.ramp, b.ramp), both(a.cov, b.cov), both(a.end, b.end), inside, g);
}

// The lanes in `slow_bits` of pixels x0 .. x0 + n - 1 of one row, by the divisions.
YULEREEL_AVX2_INLINE void blend_slow(uint8_t* row, int x0, int slow_bits, int n, double along_y, double across_y,
                                     const Segment& g) {
    for (int i = 0; i < n; ++i)
        if (slow_bits >> i & 1) {
            const double rx = x0 + i - static_cast<double>(g.ax);
            blend_exact(row + x0 + i, 255 * (rx * g.dx + along_y), 255 * (rx * g.dy - across_y), g);
        }
}

// Pixels x0 .. x0 + 7 from two sets of four lanes' steps.
YULEREEL_AVX2_INLINE void blend_eight(uint8_t* row, int x0, int width, int near_bits, const QuadSteps& a,
                                      const QuadSteps& b, double along_y, double across_y, const Segment& g) {
    uint64_t word = 0;
    const bool whole = x0 + 8 <= width;
    if (whole)
        std::memcpy(&word, row + x0, 8);
    else
        for (int i = 0; x0 + i < width; ++i) word |= static_cast<uint64_t>(row[x0 + i]) << 8 * i;
    int fast_bits;
    const uint64_t out = mix_eight(word, near_bits, a, b, g, &fast_bits);
    if (whole) {
        const uint64_t take = taken_bytes[fast_bits & 15] | static_cast<uint64_t>(taken_bytes[fast_bits >> 4]) << 32;
        const uint64_t merged = (out & take) | (word & ~take);
        std::memcpy(row + x0, &merged, 8);
    } else {
        for (int i = 0; i < 8; ++i)
            if (fast_bits >> i & 1) row[x0 + i] = static_cast<uint8_t>(out >> 8 * i);
    }
    const int slow_bits = near_bits & ~fast_bits;
    if (slow_bits) blend_slow(row, x0, slow_bits, 8, along_y, across_y, g);
}

// Up to four pixels from x0 of a row: their old bytes; then the new ones of the lanes in `take`.
YULEREEL_AVX2_INLINE uint32_t load_four(const uint8_t* row, int x0, int width) {
    uint32_t word = 0;
    if (x0 + 4 <= width)
        std::memcpy(&word, row + x0, 4);
    else
        for (int i = 0; x0 + i < width; ++i) word |= static_cast<uint32_t>(row[x0 + i]) << 8 * i;
    return word;
}
YULEREEL_AVX2_INLINE void store_four(uint8_t* row, int x0, int width, uint32_t out, uint32_t word, int take) {
    if (x0 + 4 <= width) {
        const uint32_t merged = (out & taken_bytes[take]) | (word & ~taken_bytes[take]);
        std::memcpy(row + x0, &merged, 4);
    } else {
        for (int i = 0; i < 4; ++i)
            if (take >> i & 1) row[x0 + i] = static_cast<uint8_t>(out >> 8 * i);
    }
}

// Two rows of one to four pixels each (block rows i and i + 1) in the eight lanes: the thinnest
// segments' rows, a group each, go half as many times through the chain of steps.
YULEREEL_AVX2_INLINE void blend_row_pair(const RowBlock& r, int y, const QuadLanes& v, const Segment& g) {
    const int i = y - r.first;
    const double ry0 = y - static_cast<double>(g.ay), ry1 = y + 1 - static_cast<double>(g.ay);
    const double along0 = ry0 * g.dy, across0 = ry0 * g.dx, along1 = ry1 * g.dy, across1 = ry1 * g.dx;
    const int x0 = r.band_from[i], x1 = r.band_from[i + 1];
    const QuadSteps a = quad_steps(x0, _mm256_set1_pd(along0), _mm256_set1_pd(across0), v);
    const QuadSteps b = quad_steps(x1, _mm256_set1_pd(along1), _mm256_set1_pd(across1), v);
    const __m128i zero = _mm_setzero_si128();
    const int own = ((1 << (r.band_to[i] - x0 + 1)) - 1) | ((1 << (r.band_to[i + 1] - x1 + 1)) - 1) << 4;
    const int near_bits =
        own & (bits(_mm_cmpgt_epi32(a.cov_high, zero)) | bits(_mm_cmpgt_epi32(b.cov_high, zero)) << 4);
    if (near_bits == 0) return;
    uint8_t* row0 = r.frame + static_cast<int64_t>(y) * r.width;
    uint8_t* row1 = row0 + r.width;
    const uint32_t word0 = load_four(row0, x0, r.width), word1 = load_four(row1, x1, r.width);
    int fast_bits;
    const uint64_t out = mix_eight(word0 | static_cast<uint64_t>(word1) << 32, near_bits, a, b, g, &fast_bits);
    store_four(row0, x0, r.width, static_cast<uint32_t>(out), word0, fast_bits & 15);
    store_four(row1, x1, r.width, static_cast<uint32_t>(out >> 32), word1, fast_bits >> 4);
    const int slow_bits = near_bits & ~fast_bits;
    if (slow_bits & 15) blend_slow(row0, x0, slow_bits & 15, 4, along0, across0, g);
    if (slow_bits >> 4) blend_slow(row1, x1, slow_bits >> 4, 4, along1, across1, g);
}

// The constants of the eight-lane steps.
YULEREEL_AVX2_INLINE QuadLanes quad_lanes(const Segment& g) {
    QuadLanes v;
    v.m = _mm256_set1_pd(margin);
    v.magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    v.w255 = _mm256_set1_pd(g.w255);
    v.len255 = _mm256_set1_pd(g.len255);
    v.scale = _mm256_set1_pd(g.scale);
    v.ax = _mm256_set1_pd(static_cast<double>(g.ax));
    v.dx = _mm256_set1_pd(g.dx);
    v.dy = _mm256_set1_pd(g.dy);
    v.ramp_scale = _mm256_set1_pd(g.ramp_scale);
    v.minus_m = _mm256_set1_pd(-margin);
    v.beyond = _mm256_set1_pd(g.len255 + margin);
    v.short_of = _mm256_set1_pd(g.len255 - margin);
    v.ramp_low = _mm256_set1_pd(-ramp_clamp);
    v.ramp_high = _mm256_set1_pd(ramp_clamp);
    return v;
}

// Rows of four pixels or fewer on average (the thinnest and steepest segments): four lanes at a
// time.
__attribute__((target("avx2"))) void blend_rows_avx2_four(const RowBlock& r, const Segment& g) {
    const __m256d m = _mm256_set1_pd(margin), magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d w255 = _mm256_set1_pd(g.w255), len255 = _mm256_set1_pd(g.len255), scale = _mm256_set1_pd(g.scale);
    const __m256d ax = _mm256_set1_pd(static_cast<double>(g.ax)), dx = _mm256_set1_pd(g.dx), dy = _mm256_set1_pd(g.dy);
    const __m256d ramp_scale = _mm256_set1_pd(g.ramp_scale);
    const __m256d minus_m = _mm256_set1_pd(-margin), beyond = _mm256_set1_pd(g.len255 + margin),
                  short_of = _mm256_set1_pd(g.len255 - margin);
    const __m256d ramp_low = _mm256_set1_pd(-ramp_clamp), ramp_high = _mm256_set1_pd(ramp_clamp);
    const __m128i zero = _mm_setzero_si128();
    const QuadLanes v = quad_lanes(g);
    for (int y = r.first; y <= r.last; ++y) {
    const int i = y - r.first;
    if (y < r.last && static_cast<unsigned>(r.band_to[i] - r.band_from[i]) <= 3 &&
        static_cast<unsigned>(r.band_to[i + 1] - r.band_from[i + 1]) <= 3) {
        blend_row_pair(r, y, v, g);
        ++y;
        continue;
    }
    const double ry = y - static_cast<double>(g.ay);
    const double along_y = ry * g.dy, across_y = ry * g.dx;
    const __m256d along_y4 = _mm256_set1_pd(along_y), across_y4 = _mm256_set1_pd(across_y);
    uint8_t* row = r.frame + static_cast<int64_t>(y) * r.width;
    const int width = r.width, x_to = r.band_to[y - r.first];
    for (int x0 = r.band_from[y - r.first]; x0 <= x_to; x0 += 4) {
        const __m256d rx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(x0), _mm256_set_pd(3, 2, 1, 0)), ax);
        const __m256d across_sum = _mm256_sub_pd(_mm256_mul_pd(rx, dy), across_y4);
        const __m256d t = _mm256_sub_pd(w255, _mm256_and_pd(_mm256_mul_pd(across_sum, scale), magnitude));
        const __m128i cov_high = _mm256_cvttpd_epi32(_mm256_add_pd(t, m));
        FourSteps f;
        f.near_bits = own_bits(x0, x_to) & bits(_mm_cmpgt_epi32(cov_high, zero));
        if (f.near_bits == 0) continue;
        f.cov = _mm256_cvttpd_epi32(_mm256_sub_pd(t, m));
        const __m256d along_sum = _mm256_add_pd(_mm256_mul_pd(rx, dx), along_y4);
        const __m256d along = _mm256_mul_pd(along_sum, scale);
        const __m256d before = _mm256_cmp_pd(along, minus_m, _CMP_LT_OQ);
        const __m256d after = _mm256_cmp_pd(along, beyond, _CMP_GT_OQ);
        const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(along, m, _CMP_GT_OQ), _mm256_cmp_pd(along, short_of, _CMP_LT_OQ));
        const __m256d end =
            _mm256_sub_pd(w255, _mm256_and_pd(_mm256_sub_pd(along, _mm256_andnot_pd(before, len255)), magnitude));
        f.end = _mm256_cvttpd_epi32(_mm256_sub_pd(end, m));
        const __m128i end_high = _mm256_cvttpd_epi32(_mm256_add_pd(end, m));
        const __m256d p = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(along_sum, ramp_scale), ramp_low), ramp_high);
        f.ramp = _mm256_cvttpd_epi32(_mm256_sub_pd(p, m));
        const __m128i ramp_high_steps = _mm256_cvttpd_epi32(_mm256_add_pd(p, m));
        const int inside_bits = _mm256_movemask_pd(inside), before_bits = _mm256_movemask_pd(before);
        f.inside = join_masks(_mm256_castpd256_pd128(inside), _mm256_extractf128_pd(inside, 1));
        f.fast_bits = f.near_bits & fast_of(bits(_mm_cmpeq_epi32(f.cov, cov_high)), inside_bits,
                                            before_bits | _mm256_movemask_pd(after),
                                            bits(_mm_cmpeq_epi32(f.end, end_high)), before_bits,
                                            bits(_mm_cmpeq_epi32(f.ramp, ramp_high_steps)));
        blend_steps(row, x0, width, f, along_y, across_y, g);
    }
    }
}
// Fixed point for the short segments (the tube's): along a row each pixel's across, along (from
// either end) and ramp position step by the same amount, so a group of eight takes them in 32-bit
// lanes with 16 fraction bits, as the group's first pixel's values (from doubles, as above) plus
// whole multiples of each step. A step and a first value are each rounded to the nearest 2^-16,
// the first value lies within 2^-29 of the definition's and the half-width is a float: lane i of
// at most 7 is off the definition's by under (1/2 + 7/2 + 1/2) 2^-16 + 2^-27, inside the margin
// of 2^-13, and a truncation that comes out the same at value - margin and value + margin is the
// definition's. The steps are at most 255 * (1 + 2^-23) a pixel when the length is at least 1,
// so seven of them stay under 1792: the first values are clamped where that keeps every lane
// clear of the range the answers depend on (|across| beyond every coverage, |along| beyond every
// end factor and the ramp beyond 255) and inside 32 bits. From the definition: any coverage below
// 1 leaves the pixel as it was; an ends' factor below 1 gives a cover of 0, as does a
// truncation toward minus infinity there; a ramp position below 1 gives step 0.
constexpr int fixed_one = 65536;
constexpr int fixed_margin = fixed_one >> 13;
constexpr double fixed_across_clamp = 30720, fixed_along_clamp = 16384;
constexpr int fixed_rows = 64 + 3;  // a block's rows, and the last group of four's spare ones

bool fixed_fits(const Segment& g) { return g.len >= 1 && g.w255 < 8192; }

struct FixedLanes {
    // A group's first values [across, along, along - length, ramp] from rx and ry.
    __m256d coef_x, coef_y, scales, shift, low, high, one;
    // Lane i's offset: i steps for a group of eight, i mod 4 steps for two rows of four.
    __m256i across_eight, along_eight, ramp_eight, across_pairs, along_pairs, ramp_pairs;
    __m256i w255, m, minus_m;
};

YULEREEL_AVX2_INLINE FixedLanes fixed_lanes(const Segment& g) {
    FixedLanes v;
    v.coef_x = _mm256_set_pd(g.dx, g.dx, g.dx, g.dy);
    v.coef_y = _mm256_set_pd(g.dy, g.dy, g.dy, -g.dx);
    v.scales = _mm256_set_pd(g.ramp_scale, g.scale, g.scale, g.scale);
    v.shift = _mm256_set_pd(0, g.len255, 0, 0);
    v.low = _mm256_set_pd(-fixed_along_clamp, -fixed_along_clamp, -fixed_along_clamp, -fixed_across_clamp);
    v.high = _mm256_set_pd(fixed_along_clamp, fixed_along_clamp, fixed_along_clamp, fixed_across_clamp);
    v.one = _mm256_set1_pd(fixed_one);
    const int across_step = nearest_in_range(g.dy * g.scale * fixed_one);
    const int along_step = nearest_in_range(g.dx * g.scale * fixed_one);
    const int ramp_step = nearest_in_range(g.dx * g.ramp_scale * fixed_one);
    const __m256i eight = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0), pairs = _mm256_set_epi32(3, 2, 1, 0, 3, 2, 1, 0);
    v.across_eight = _mm256_mullo_epi32(eight, _mm256_set1_epi32(across_step));
    v.along_eight = _mm256_mullo_epi32(eight, _mm256_set1_epi32(along_step));
    v.ramp_eight = _mm256_mullo_epi32(eight, _mm256_set1_epi32(ramp_step));
    v.across_pairs = _mm256_mullo_epi32(pairs, _mm256_set1_epi32(across_step));
    v.along_pairs = _mm256_mullo_epi32(pairs, _mm256_set1_epi32(along_step));
    v.ramp_pairs = _mm256_mullo_epi32(pairs, _mm256_set1_epi32(ramp_step));
    v.w255 = _mm256_set1_epi32(nearest_in_range(g.w255 * fixed_one));
    v.m = _mm256_set1_epi32(fixed_margin);
    v.minus_m = _mm256_set1_epi32(-fixed_margin);
    return v;
}

// The first values of the group at (x0, y), clamped, in fixed point.
YULEREEL_AVX2_INLINE __m128i fixed_first(int x0, int y, const FixedLanes& v, const Segment& g) {
    const __m256d rx = _mm256_set1_pd(x0 - static_cast<double>(g.ax)), ry = _mm256_set1_pd(y - static_cast<double>(g.ay));
    const __m256d sum = _mm256_add_pd(_mm256_mul_pd(rx, v.coef_x), _mm256_mul_pd(ry, v.coef_y));
    const __m256d value = _mm256_sub_pd(_mm256_mul_pd(sum, v.scales), v.shift);
    return _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_min_pd(_mm256_max_pd(value, v.low), v.high), v.one));
}

// The lanes of one group from each lane's four values: which are near (own ones with coverage
// possibly 1 or more), which of those take the quick path, and their bytes over `word`.
YULEREEL_AVX2_INLINE uint64_t fixed_mix(uint64_t word, int own, __m256i across, __m256i along, __m256i to_end,
                                        __m256i ramp, const FixedLanes& v, const Segment& g, int* near_out,
                                        int* fast_out) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
    const __m256i t = _mm256_sub_epi32(v.w255, _mm256_abs_epi32(across));
    const __m256i cov_high = _mm256_srai_epi32(_mm256_add_epi32(t, v.m), 16);
    const int near_bits = own & _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(cov_high, zero)));
    *near_out = near_bits;
    if (near_bits == 0) {
        *fast_out = 0;
        return word;
    }
    const __m256i cov = _mm256_srai_epi32(_mm256_sub_epi32(t, v.m), 16);
    const __m256i before = _mm256_cmpgt_epi32(v.minus_m, along);
    const __m256i after = _mm256_cmpgt_epi32(to_end, v.m);
    const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(along, v.m), _mm256_cmpgt_epi32(v.minus_m, to_end));
    const __m256i end_value = _mm256_sub_epi32(v.w255, _mm256_abs_epi32(_mm256_blendv_epi8(to_end, along, before)));
    const __m256i end = _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(end_value, v.m), zero), 16);
    const __m256i end_high = _mm256_srai_epi32(_mm256_max_epi32(_mm256_add_epi32(end_value, v.m), zero), 16);
    const __m256i s = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_sub_epi32(ramp, v.m), 16), zero), top);
    const __m256i s_high = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(ramp, v.m), 16), zero), top);
    const __m256i capped = _mm256_and_si256(_mm256_or_si256(before, after), _mm256_cmpeq_epi32(end, end_high));
    const __m256i fast = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi32(cov, cov_high), _mm256_cmpeq_epi32(s, s_high)),
                                          _mm256_or_si256(inside, capped));
    *fast_out = near_bits & _mm256_movemask_ps(_mm256_castsi256_ps(fast));
    return mix_lanes(word, s, cov, end, inside, g);
}

YULEREEL_AVX2_INLINE __m256i lanes_of(__m256i firsts, int k) {
    return _mm256_permutevar8x32_epi32(firsts, _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4));
}

// The first values of rows first + i .. first + i + 3 from their bands' first pixels `from`, each
// value's four rows in its own array: the same products and sums as fixed_first, four rows to a
// register.
YULEREEL_AVX2_INLINE void fixed_firsts_four(__m128i from, int first, int i, const Segment& g,
                                            int32_t (*firsts)[fixed_rows]) {
    const __m256d rx = _mm256_sub_pd(_mm256_cvtepi32_pd(from), _mm256_set1_pd(static_cast<double>(g.ax)));
    const __m256d ry = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(first + i), _mm256_set_pd(3, 2, 1, 0)),
                                     _mm256_set1_pd(static_cast<double>(g.ay)));
    // Scaled by 2^16 in the factors, which changes no rounding.
    const __m256d scale = _mm256_set1_pd(g.scale * fixed_one);
    const __m256d along_sum = _mm256_add_pd(_mm256_mul_pd(rx, _mm256_set1_pd(g.dx)), _mm256_mul_pd(ry, _mm256_set1_pd(g.dy)));
    const __m256d across_sum = _mm256_add_pd(_mm256_mul_pd(rx, _mm256_set1_pd(g.dy)), _mm256_mul_pd(ry, _mm256_set1_pd(-g.dx)));
    const __m256d along = _mm256_mul_pd(along_sum, scale);
    const __m256d values[4] = {_mm256_mul_pd(across_sum, scale), along,
                               _mm256_sub_pd(along, _mm256_set1_pd(g.len255 * fixed_one)),
                               _mm256_mul_pd(along_sum, _mm256_set1_pd(g.ramp_scale * fixed_one))};
    for (int k = 0; k < 4; ++k) {
        const double bound = (k == 0 ? fixed_across_clamp : fixed_along_clamp) * fixed_one;
        const __m256d clamped = _mm256_min_pd(_mm256_max_pd(values[k], _mm256_set1_pd(-bound)), _mm256_set1_pd(bound));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(firsts[k] + i), _mm256_cvtpd_epi32(clamped));
    }
}

// Two rows' first values (at `two`) in four lanes each, plus the lanes' steps.
YULEREEL_AVX2_INLINE __m256i pair_of(const int32_t* two, __m256i steps) {
    const __m256i firsts = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(two)));
    return _mm256_add_epi32(_mm256_permutevar8x32_epi32(firsts, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)), steps);
}

// Up to n <= 8 bytes of a row from x0, and back with those of `take` replaced by out's. Inner:
// x0 + n <= x0 + 8 <= the row's width, so the whole word is the row's.
template <int n, bool inner>
YULEREEL_AVX2_INLINE uint64_t load_bytes(const uint8_t* row, int x0, int width) {
    using Word = std::conditional_t<n == 4, uint32_t, uint64_t>;
    Word word = 0;
    if (inner || x0 + n <= width)
        std::memcpy(&word, row + x0, n);
    else
        for (int k = 0; x0 + k < width; ++k) word |= static_cast<Word>(row[x0 + k]) << 8 * k;
    return word;
}
template <int n, bool inner>
YULEREEL_AVX2_INLINE void store_bytes(uint8_t* row, int x0, int width, uint64_t out, uint64_t word, int take) {
    if (inner || x0 + n <= width) {
        uint64_t mask = taken_bytes[take & 15];
        if (n == 8) mask |= static_cast<uint64_t>(taken_bytes[take >> 4]) << 32;
        const uint64_t merged = (out & mask) | (word & ~mask);
        std::memcpy(row + x0, &merged, n);
    } else {
        for (int k = 0; k < n; ++k)
            if (take >> k & 1) row[x0 + k] = static_cast<uint8_t>(out >> 8 * k);
    }
}

// The rows of a block by the fixed-point lanes, from their bands and first values; inner when
// every row's eight bytes from any of its pixels lie inside the row.
template <bool inner>
YULEREEL_AVX2_INLINE void blend_rows_fixed(const RowBlock& r, const Segment& g, const FixedLanes& v,
                                           const int32_t (*firsts)[fixed_rows]) {
    const int rows = r.last - r.first + 1, width = r.width;
    uint8_t* row = r.frame + static_cast<int64_t>(r.first) * width;
    for (int i = 0; i < rows; ++i, row += width) {
        const int from = r.band_from[i], to = r.band_to[i];
        if (static_cast<unsigned>(to - from) <= 3 && i + 1 < rows &&
            static_cast<unsigned>(r.band_to[i + 1] - r.band_from[i + 1]) <= 3) {
            // Two rows of up to four pixels, the first in the low lanes.
            const int from1 = r.band_from[i + 1], to1 = r.band_to[i + 1];
            const int own = ((1 << (to - from + 1)) - 1) | ((1 << (to1 - from1 + 1)) - 1) << 4;
            uint8_t* row1 = row + width;
            const uint64_t word0 = load_bytes<4, inner>(row, from, width), word1 = load_bytes<4, inner>(row1, from1, width);
            int near_bits, fast_bits;
            const uint64_t out = fixed_mix(word0 | word1 << 32, own, pair_of(firsts[0] + i, v.across_pairs),
                                           pair_of(firsts[1] + i, v.along_pairs), pair_of(firsts[2] + i, v.along_pairs),
                                           pair_of(firsts[3] + i, v.ramp_pairs), v, g, &near_bits, &fast_bits);
            if (near_bits) {
                store_bytes<4, inner>(row, from, width, out, word0, fast_bits & 15);
                store_bytes<4, inner>(row1, from1, width, out >> 32, word1, fast_bits >> 4);
                const int slow_bits = near_bits & ~fast_bits;
                if (slow_bits) {
                    const double ry0 = r.first + i - static_cast<double>(g.ay), ry1 = ry0 + 1;
                    if (slow_bits & 15) blend_slow(row, from, slow_bits & 15, 4, ry0 * g.dy, ry0 * g.dx, g);
                    if (slow_bits >> 4) blend_slow(row1, from1, slow_bits >> 4, 4, ry1 * g.dy, ry1 * g.dx, g);
                }
            }
            ++i;
            row += width;
            continue;
        }
        for (int x0 = from; x0 <= to; x0 += 8) {
            // Past a row's first eight pixels the first values come afresh, so no lane is more
            // than seven steps from its own.
            __m256i across, along, to_end, ramp;
            if (x0 == from) {
                across = _mm256_set1_epi32(firsts[0][i]);
                along = _mm256_set1_epi32(firsts[1][i]);
                to_end = _mm256_set1_epi32(firsts[2][i]);
                ramp = _mm256_set1_epi32(firsts[3][i]);
            } else {
                const __m128i first4 = fixed_first(x0, r.first + i, v, g);
                const __m256i first = both(first4, first4);
                across = _mm256_broadcastd_epi32(first4);
                along = lanes_of(first, 1);
                to_end = lanes_of(first, 2);
                ramp = lanes_of(first, 3);
            }
            const int own = to - x0 >= 7 ? 255 : (1 << (to - x0 + 1)) - 1;
            const uint64_t word = load_bytes<8, inner>(row, x0, width);
            int near_bits, fast_bits;
            const uint64_t out = fixed_mix(word, own, _mm256_add_epi32(across, v.across_eight),
                                           _mm256_add_epi32(along, v.along_eight), _mm256_add_epi32(to_end, v.along_eight),
                                           _mm256_add_epi32(ramp, v.ramp_eight), v, g, &near_bits, &fast_bits);
            if (near_bits == 0) continue;
            store_bytes<8, inner>(row, x0, width, out, word, fast_bits);
            const int slow_bits = near_bits & ~fast_bits;
            if (slow_bits) {
                const double ry = r.first + i - static_cast<double>(g.ay);
                blend_slow(row, x0, slow_bits, 8, ry * g.dy, ry * g.dx, g);
            }
        }
    }
}

// A block's rows by the fixed-point lanes, from bands already known (the segments without a
// reach, the horizontal ones).
__attribute__((target("avx2"))) void blend_block_fixed(const RowBlock& r, const Segment& g) {
    const FixedLanes v = fixed_lanes(g);
    int32_t firsts[4][fixed_rows];
    // Every row's first values first: their chains of doubles do not wait on one another, and
    // the pixel loop after them starts from loads.
    for (int i = 0; i <= r.last - r.first; i += 4)
        fixed_firsts_four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.band_from + i)), r.first, i, g, firsts);
    blend_rows_fixed<false>(r, g, v, firsts);
}

// The bands of rows first + i .. first + i + 3, as draw_line's own (the same sums and products,
// four rows to a register), into band_from and band_to from i; the starts are returned too.
YULEREEL_AVX2_INLINE __m128i bands_four(int first, int i, int left, int right, double reach, double slope,
                                        const Segment& g, int* band_from, int* band_to) {
    const __m256d ry = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(first + i), _mm256_set_pd(3, 2, 1, 0)),
                                     _mm256_set1_pd(static_cast<double>(g.ay)));
    const __m256d xc = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(g.ax)), _mm256_mul_pd(ry, _mm256_set1_pd(slope)));
    const __m256d near_from = _mm256_sub_pd(xc, _mm256_set1_pd(reach)), near_to = _mm256_add_pd(xc, _mm256_set1_pd(reach));
    const __m256d in_range = _mm256_and_pd(_mm256_cmp_pd(near_from, _mm256_set1_pd(-0x1p30), _CMP_GT_OQ),
                                           _mm256_cmp_pd(near_to, _mm256_set1_pd(0x1p30), _CMP_LT_OQ));
    const __m128i reach_from = _mm256_cvttpd_epi32(near_from);
    const __m256d short_of = _mm256_cmp_pd(_mm256_cvtepi32_pd(reach_from), near_from, _CMP_LT_OQ);
    const __m128i from = _mm_sub_epi32(reach_from, join_masks(_mm256_castpd256_pd128(short_of), _mm256_extractf128_pd(short_of, 1)));
    const __m128i whole = join_masks(_mm256_castpd256_pd128(in_range), _mm256_extractf128_pd(in_range, 1));
    const __m128i lefts = _mm_set1_epi32(left), rights = _mm_set1_epi32(right);
    const __m128i x_from = _mm_blendv_epi8(lefts, _mm_max_epi32(lefts, from), whole);
    const __m128i x_to = _mm_blendv_epi8(rights, _mm_min_epi32(rights, _mm256_cvttpd_epi32(near_to)), whole);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(band_from + i), x_from);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(band_to + i), x_to);
    return x_from;
}

// A segment with a reach (see draw_line) by the fixed-point lanes: each block's bands and first
// values four rows at a time, then its pixels.
__attribute__((target("avx2"))) void draw_rows_fixed(uint8_t* frame, int width, int top, int bottom, int left,
                                                     int right, double reach, double slope, const Segment& g) {
    const FixedLanes v = fixed_lanes(g);
    int32_t firsts[4][fixed_rows];
    int band_from[fixed_rows], band_to[fixed_rows];
    for (int first = top; first <= bottom; first += 64) {
        const int last = std::min(bottom, first + 63);
        for (int i = 0; i <= last - first; i += 4) {
            // The first values from the bands' starts as they stand in the register, not
            // through the store.
            const __m128i from = bands_four(first, i, left, right, reach, slope, g, band_from, band_to);
            fixed_firsts_four(from, first, i, g, firsts);
        }
        const RowBlock rows{frame, width, first, last, band_from, band_to};
        if (right + 8 <= width)
            blend_rows_fixed<true>(rows, g, v, firsts);
        else
            blend_rows_fixed<false>(rows, g, v, firsts);
    }
}

// Wider rows (over four pixels on average): eight lanes at a time, one integer stage for them.
__attribute__((target("avx2"))) void blend_rows_avx2(const RowBlock& r, const Segment& g) {
    if (kernel_in_use != LineKernel::avx2_double && fixed_fits(g)) {
        blend_block_fixed(r, g);
        return;
    }
    int pixels = 0;
    for (int y = r.first; y <= r.last; ++y) pixels += std::max(0, r.band_to[y - r.first] - r.band_from[y - r.first] + 1);
    if (pixels <= 4 * (r.last - r.first + 1)) {
        blend_rows_avx2_four(r, g);
        return;
    }
    const QuadLanes v = quad_lanes(g);
    const __m128i zero = _mm_setzero_si128();
    for (int y = r.first; y <= r.last; ++y) {
        const double ry = y - static_cast<double>(g.ay);
        const double along_y = ry * g.dy, across_y = ry * g.dx;
        const __m256d along_y4 = _mm256_set1_pd(along_y), across_y4 = _mm256_set1_pd(across_y);
        uint8_t* row = r.frame + static_cast<int64_t>(y) * r.width;
        const int x_to = r.band_to[y - r.first];
        for (int x0 = r.band_from[y - r.first]; x0 <= x_to; x0 += 8) {
            const QuadSteps a = quad_steps(x0, along_y4, across_y4, v);
            const QuadSteps b = quad_steps(x0 + 4, along_y4, across_y4, v);
            const int own = x_to - x0 >= 7 ? 255 : (1 << (x_to - x0 + 1)) - 1;
            const int near_bits = own & (bits(_mm_cmpgt_epi32(a.cov_high, zero)) |
                                         bits(_mm_cmpgt_epi32(b.cov_high, zero)) << 4);
            if (near_bits == 0) continue;
            blend_eight(row, x0, r.width, near_bits, a, b, along_y, across_y, g);
        }
    }
}
#endif

using RowsBlend = void (*)(const RowBlock&, const Segment&);

bool has_avx2() {
#if defined(YULEREEL_LINE_AVX2)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

RowsBlend rows_blend_for(LineKernel k) {
#if defined(YULEREEL_LINE_AVX2)
    if (k == LineKernel::avx2 || k == LineKernel::avx2_double) return blend_rows_avx2;
#endif
    return k == LineKernel::sse2 ? blend_rows_sse2 : nullptr;
}
#endif

// The quick path one pixel at a time: without SSE2, and for the segments the vector kernels leave
// out. Its ends always take the divisions.
inline void blend_one(uint8_t* px, double along_255, double across_255, const Segment& g) {
    const double across = across_255 * g.inv_len_exact;
    const double t = g.w255 - std::fabs(across);
    if (t < 1 - margin) return;
    const double along = along_255 * g.inv_len_exact;
    const int cov = static_cast<int>(t);
    const double cov_rest = t - cov;
    // Away from the ends (no squaring off), where along / length lies within 0..256.
    if (cov_rest > margin && cov_rest < 1 - margin && along > margin && along < g.len255 - margin) {
        const double p = along * g.inv_len;
        const int s = static_cast<int>(p);
        const double s_rest = p - s;
        if (s_rest > margin && s_rest < 1 - margin) {
            const int intensity = ((256 - std::min(s, 255)) * g.ia + (std::min(s, 255) + 1) * g.ib) >> 8;
            const int alpha = (std::min(cov, 255) * intensity) >> 8;
            *px = static_cast<uint8_t>(((256 - alpha) * *px + (alpha + 1) * intensity) >> 8);
            return;
        }
    }
    blend_exact(px, along_255, across_255, g);
}

#if defined(__wasm_simd128__)
#include "gfx3d/line_wasm.h"
#endif

}  // namespace

// The formulas are evaluated directly (no incremental stepping), so every pixel is exactly what
// the per-pixel definitions give; only terms that do not depend on x are hoisted out of the row,
// and the two divisions by the length become products with its reciprocal wherever that
// provably gives the same bytes.
void draw_line(uint8_t* frame, float x0, float y0, float x1, float y1, int c0, int c1, float w, int width,
               int height) {
    float ax, ay, bx, by;
    int ca, cb;
    if (y0 < y1) {
        ax = x0, ay = y0, bx = x1, by = y1, ca = c0, cb = c1;
    } else {
        ax = x1, ay = y1, bx = x0, by = y0, ca = c1, cb = c0;
    }
    const float ax0 = ax, ay0 = ay, bx0 = bx;
    const float full_dx = static_cast<float>(static_cast<double>(bx) - ax);
    const float full_dy = static_cast<float>(static_cast<double>(by) - ay);

    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, clip_left) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, clip_top) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, static_cast<float>(width), clip_right) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, static_cast<float>(height), clip_bottom) < 0) return;

    const double dx = static_cast<double>(bx) - ax;
    const double dy = static_cast<double>(by) - ay;
    int ta, tb;
    if (std::fabs(dx) > 0) {
        // An end the clipping left where it was: at the start 0 / full_dx, and at the other end,
        // when full_dx holds the difference exactly, (255 full_dx) / full_dx, a product of 8 and
        // 24 significant bits and so exact in a double: 0 and 255 without the divisions.
        ta = ax == ax0 ? 0 : trunc_int((static_cast<double>(ax) - ax0) * 255 / full_dx);
        const double b_from_a = static_cast<double>(bx) - ax0;
        tb = bx == bx0 && b_from_a == full_dx && full_dx != 0 ? 255 : trunc_int(b_from_a * 255 / full_dx);
    } else if (std::fabs(dy) > 0) {
        ta = trunc_int((static_cast<double>(ay) - ay0) * 255 / full_dy);
        tb = trunc_int((static_cast<double>(by) - ay0) * 255 / full_dy);
    } else {
        return;  // clipped down to a point
    }
    ta = std::clamp(ta, 0, 255);
    tb = std::clamp(tb, 0, 255);

    const int top = std::max(trunc_int(static_cast<double>(ay) - w), 0);
    const int bottom = std::min(trunc_int(static_cast<double>(by) + w + 0.5), height - 1);
    const int left = std::max(trunc_int(std::min(ax, bx) - static_cast<double>(w)), 0);
    const int right = std::min(trunc_int(std::max(ax, bx) + static_cast<double>(w) + 0.5), width - 1);
    if (top > bottom) return;

    Segment g;
    g.ax = ax, g.ay = ay, g.dx = dx, g.dy = dy;
    g.ia = ((256 - ta) * ca + (ta + 1) * cb) >> 8;
    g.ib = ((256 - tb) * ca + (tb + 1) * cb) >> 8;
    g.len = dy != 0 ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx);
    g.w255 = static_cast<float>(255.0 * w);
    g.len255 = static_cast<float>(255.0 * g.len);
    g.inv_len = static_cast<float>(1.0 / g.len);
    g.inv_len_exact = 1.0 / g.len;
    g.scale = 255 * g.inv_len_exact;
    g.ramp_scale = g.scale * g.inv_len;
    // A pixel changes only where w255 - |across| >= 1, that is within (w255 - 1) * length /
    // (255 dy) of the centre along its row. The band of the definition (width span, below) is
    // wider on each side by length / (255 dy) >= 1/255 of a pixel, which its float width's
    // rounding cannot undo while the half-width is under 128, so it holds every such pixel, and
    // any band that holds them all gives the same bytes. The quotients' rounding moves the bound
    // by under 2^-18 of a pixel while the row's ends are under 2^30, and the centre taken with
    // dx / dy moves by under 2^-20: a 2^-10 pad and a relative 2^-40 keep every pixel that can
    // change.
    const bool reach_band = dy != 0 && g.w255 < 32767.0;
    // (The length's factor comes first, so only a product waits on the root.)
    const double reach = reach_band ? g.len * ((g.w255 - 1.0) / (255.0 * dy) * (1 + 0x1p-40)) + 0x1p-10 : 0.0;
    const double slope = reach_band ? dx / dy : 0.0;
    const double span = !reach_band && dy != 0 ? static_cast<float>(2.0 * w * g.len / dy) : 0.0;
    // Outside the bounds of the reciprocal's argument every pixel takes the divisions.
    const bool quick = g.w255 < 1048576.0 && width + height < 4096;
#if defined(__SSE2__)
    // Four at a time where the ends' factor fits 16 bits and the end intensities 8.
    const bool four = quick && g.w255 < 32767.0 && g.ia >= 0 && g.ia <= 255 && g.ib >= 0 && g.ib <= 255;
    static const RowsBlend best = rows_blend_for(has_avx2() ? LineKernel::avx2 : LineKernel::sse2);
    const RowsBlend blend_rows = kernel_in_use == LineKernel::best ? best : rows_blend_for(kernel_in_use);
#if defined(YULEREEL_LINE_AVX2)
    if (four && reach_band && blend_rows == blend_rows_avx2 && kernel_in_use != LineKernel::avx2_double &&
        fixed_fits(g)) {
        draw_rows_fixed(frame, width, top, bottom, left, right, reach, slope, g);
        return;
    }
#endif
#endif

    // The rows' bands first, a block of rows at a time: their divisions do not wait on one
    // another, and the pixel loops after them find each band's ends already known.
    // The bands have room for three rows past a block, which the fixed-point kernel reads.
    constexpr int block = 64;
    int band_from[block + 3], band_to[block];
    for (int first = top; first <= bottom; first += block) {
        const int last = std::min(bottom, first + block - 1);
        for (int y = first; y <= last; ++y) {
            int x_from = left, x_to = right;
            if (reach_band) {
                // The whole pixels within reach: from the first at or after the left end. Past
                // 2^30 (within a hair of horizontal) the whole row.
                const double xc = ax + (y - static_cast<double>(ay)) * slope;
                const double near_from = xc - reach, near_to = xc + reach;
                if (near_from > -0x1p30 && near_to < 0x1p30) {
                    const int reach_from = static_cast<int>(near_from);
                    x_from = std::max(left, reach_from + (reach_from < near_from));
                    x_to = std::min(right, static_cast<int>(near_to));
                }
            } else if (dy != 0) {
                const double ry = y - static_cast<double>(ay);
                const double xc = ax + ry * dx / dy;
                const int from = trunc_int(xc - span / 2);
                const int to = trunc_int(xc - span / 2 + span + 1);
                // Within a hair of horizontal the band is too wide for an int and the conversion
                // fails; the coverage test alone then decides, as for a horizontal segment.
                if (from != INT32_MIN && to != INT32_MIN) {
                    x_from = std::max(left, from);
                    x_to = std::min(right, to);
                }
            }
            band_from[y - first] = x_from;
            band_to[y - first] = x_to;
        }
        for (int i = last - first + 1; i < last - first + 4; ++i) band_from[i] = 0;
#if defined(__SSE2__)
        if (four && blend_rows) {
            blend_rows(RowBlock{frame, width, first, last, band_from, band_to}, g);
            continue;
        }
#elif defined(__wasm_simd128__)
        // The SSE2 kernel's steps in WebAssembly's vectors, on the same segments (line_wasm.h).
        if (quick && g.w255 < 32767.0 && g.ia >= 0 && g.ia <= 255 && g.ib >= 0 && g.ib <= 255 &&
            kernel_in_use == LineKernel::best) {
            // Fixed point for the short ones, as the AVX2 kernel's.
            if (line_wasm::fixed_fits(g))
                line_wasm::blend_rows_fixed(frame, width, first, last, band_from, band_to, g);
            else
                line_wasm::blend_rows(frame, width, first, last, band_from, band_to, g);
            continue;
        }
#endif
        for (int y = first; y <= last; ++y) {
            const int x_from = band_from[y - first], x_to = band_to[y - first];
            const double ry = y - static_cast<double>(ay);
            const double along_y = ry * dy;
            const double across_y = ry * dx;
            uint8_t* row = frame + static_cast<int64_t>(y) * width;
            if (!quick) {
                for (int x = x_from; x <= x_to; ++x) {
                    const double rx = x - static_cast<double>(ax);
                    blend_exact(row + x, 255 * (rx * dx + along_y), 255 * (rx * dy - across_y), g);
                }
                continue;
            }
            for (int x = x_from; x <= x_to; ++x) {
                const double rx = x - static_cast<double>(ax);
                blend_one(row + x, 255 * (rx * dx + along_y), 255 * (rx * dy - across_y), g);
            }
        }
    }
}

bool line_kernel_for_tests(LineKernel k) {
#if defined(__SSE2__)
    if ((k == LineKernel::avx2 || k == LineKernel::avx2_double) && !has_avx2()) return false;
    if (k == LineKernel::sse2 || k == LineKernel::avx2 || k == LineKernel::avx2_double) {
        kernel_in_use = k;
        return true;
    }
#else
    if (k == LineKernel::sse2 || k == LineKernel::avx2 || k == LineKernel::avx2_double) return false;
#endif
    kernel_in_use = k;
    return true;
}
