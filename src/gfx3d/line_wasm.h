// The line drawer's rows in WebAssembly's 128-bit vectors: the SSE2 kernel's steps, lane for
// lane. Clang's WebAssembly target has no SSE2, so the portable row one pixel at a time stood
// here before. Each product and sum of doubles is rounded on its own (no fused multiply-add), the
// truncations give the same integers for every value the kernel's decisions read (below the int
// range both give INT32_MIN; a NaN gives 0 here and INT32_MIN there, and either leaves a pixel
// out), the 16-bit packs saturate alike and i32x4.dot_i16x8 is pmaddwd; so the same bytes.
// The segments of length 1 or more take the AVX2 kernel's fixed-point steps in four lanes instead
// (below). Included by line.cpp inside its namespace, after Segment, margin, blend_exact and the
// four-lane pieces (own_bits, fast_of, taken_bytes, store_taken, blend_slow_four).
#pragma once

namespace line_wasm {

// The ramp position's clamp and the per-lane masks, as in the SSE2 kernel.
constexpr double ramp_clamp = 1073741824.0;

// x86's min and max of doubles (the second operand where they compare false) are pmin and pmax
// with the operands swapped.
inline v128_t min_sse(v128_t a, v128_t b) { return wasm_f64x2_pmin(b, a); }
inline v128_t max_sse(v128_t a, v128_t b) { return wasm_f64x2_pmax(b, a); }

// Four int32 lanes to 16 bits within 0..255 (saturating first, so the clamps' order is kept).
inline v128_t bytes_range(v128_t v) {
    return wasm_i16x8_min(wasm_i16x8_max(wasm_i16x8_narrow_i32x4(v, v), wasm_i16x8_splat(0)), wasm_i16x8_splat(255));
}
inline v128_t unpack_low16(v128_t a, v128_t b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline v128_t join_ints(v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
inline v128_t join_masks(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 0, 2, 4, 6); }
inline int bits(v128_t m) { return static_cast<int>(wasm_i32x4_bitmask(m)); }

struct FourSteps {
    v128_t cov, end, ramp, inside;
    int near_bits, fast_bits;
};

struct PairSteps {
    v128_t cov_low, cov_high, end_low, end_high, ramp_low, ramp_high;
    v128_t before, cap, inside;
};

inline PairSteps pair_steps(v128_t x, double along_y, double across_y, const Segment& g) {
    const v128_t m = wasm_f64x2_splat(margin);
    const v128_t w255 = wasm_f64x2_splat(g.w255), len255 = wasm_f64x2_splat(g.len255), scale = wasm_f64x2_splat(g.scale);
    PairSteps r;
    const v128_t rx = wasm_f64x2_sub(x, wasm_f64x2_splat(static_cast<double>(g.ax)));
    const v128_t along_sum = wasm_f64x2_add(wasm_f64x2_mul(rx, wasm_f64x2_splat(g.dx)), wasm_f64x2_splat(along_y));
    const v128_t across_sum = wasm_f64x2_sub(wasm_f64x2_mul(rx, wasm_f64x2_splat(g.dy)), wasm_f64x2_splat(across_y));
    const v128_t t = wasm_f64x2_sub(w255, wasm_f64x2_abs(wasm_f64x2_mul(across_sum, scale)));
    r.cov_low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(t, m));
    r.cov_high = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(t, m));
    const v128_t along = wasm_f64x2_mul(along_sum, scale);
    r.before = wasm_f64x2_lt(along, wasm_f64x2_splat(-margin));
    r.cap = wasm_v128_or(r.before, wasm_f64x2_gt(along, wasm_f64x2_splat(g.len255 + margin)));
    r.inside = wasm_v128_and(wasm_f64x2_gt(along, m), wasm_f64x2_lt(along, wasm_f64x2_splat(g.len255 - margin)));
    // Past the start |along - 0|, past the end |along - length|, as the definition's fabs terms.
    const v128_t end = wasm_f64x2_sub(w255, wasm_f64x2_abs(wasm_f64x2_sub(along, wasm_v128_andnot(len255, r.before))));
    r.end_low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(end, m));
    r.end_high = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(end, m));
    const v128_t p = min_sse(max_sse(wasm_f64x2_mul(along_sum, wasm_f64x2_splat(g.ramp_scale)), wasm_f64x2_splat(-ramp_clamp)),
                             wasm_f64x2_splat(ramp_clamp));
    r.ramp_low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_sub(p, m));
    r.ramp_high = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(p, m));
    return r;
}

inline void blend_steps(uint8_t* row, int x0, int width, const FourSteps& f, double along_y, double across_y,
                        const Segment& g) {
    const v128_t zero = wasm_i32x4_splat(0);
    if (f.fast_bits) {
        // The ramp step, 0 before the start (the position is negative there), at most 255.
        const v128_t s = bytes_range(f.ramp);
        const v128_t ramp_pairs = unpack_low16(wasm_i16x8_sub(wasm_i16x8_splat(256), s), wasm_i16x8_add(s, wasm_i16x8_splat(1)));
        const v128_t intensity = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(ramp_pairs, wasm_i32x4_splat(g.ia | g.ib << 16)), 8);
        const v128_t intensity16 = wasm_i16x8_narrow_i32x4(intensity, intensity);
        // Coverage at most 255, then the ends' factor (a half-width under 128 keeps it in 16 bits).
        const v128_t cov = unpack_low16(bytes_range(f.cov), zero);
        const v128_t end = unpack_low16(wasm_i16x8_narrow_i32x4(f.end, f.end), zero);
        const v128_t squared = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(cov, end), 8);
        const v128_t cover = wasm_v128_bitselect(cov, squared, f.inside);
        const v128_t alpha = wasm_u16x8_shr(wasm_i16x8_mul(bytes_range(cover), intensity16), 8);
        int32_t word;
        const bool whole = x0 + 4 <= width;
        if (whole)
            __builtin_memcpy(&word, row + x0, 4);
        else
            word = row[x0] | (x0 + 1 < width ? row[x0 + 1] << 8 : 0) | (x0 + 2 < width ? row[x0 + 2] << 16 : 0);
        const v128_t old = wasm_u16x8_extend_low_u8x16(wasm_i32x4_make(word, 0, 0, 0));
        const v128_t mix_pairs = unpack_low16(wasm_i16x8_sub(wasm_i16x8_splat(256), alpha), wasm_i16x8_add(alpha, wasm_i16x8_splat(1)));
        const v128_t mixed = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(mix_pairs, unpack_low16(old, intensity16)), 8);
        const uint32_t out = static_cast<uint32_t>(
            wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(mixed, mixed), zero), 0));
        store_taken(row, x0, whole, static_cast<uint32_t>(word), out, f.fast_bits);
    }
    const int slow_bits = f.near_bits & ~f.fast_bits;
    if (slow_bits) blend_slow_four(row, x0, slow_bits, along_y, across_y, g);
}

// The rows first .. last of a block, each from band_from[y - first] to band_to[y - first].
inline void blend_rows(uint8_t* frame, int width, int first, int last, const int* band_from, const int* band_to,
                       const Segment& g) {
    const v128_t zero = wasm_i32x4_splat(0);
    for (int y = first; y <= last; ++y) {
        const double ry = y - static_cast<double>(g.ay);
        const double along_y = ry * g.dy, across_y = ry * g.dx;
        uint8_t* row = frame + static_cast<int64_t>(y) * width;
        const int x_to = band_to[y - first];
        for (int x0 = band_from[y - first]; x0 <= x_to; x0 += 4) {
            const v128_t lead = wasm_f64x2_make(x0, x0 + 1);
            const PairSteps a = pair_steps(lead, along_y, across_y, g);
            const PairSteps b = pair_steps(wasm_f64x2_add(lead, wasm_f64x2_splat(2.0)), along_y, across_y, g);
            FourSteps f;
            // Coverage below 1 even at value + margin: left as it is.
            const v128_t cov_high = join_ints(a.cov_high, b.cov_high);
            f.near_bits = own_bits(x0, x_to) & bits(wasm_i32x4_gt(cov_high, zero));
            if (f.near_bits == 0) continue;
            f.cov = join_ints(a.cov_low, b.cov_low);
            f.end = join_ints(a.end_low, b.end_low);
            f.ramp = join_ints(a.ramp_low, b.ramp_low);
            f.inside = join_masks(a.inside, b.inside);
            f.fast_bits = f.near_bits & fast_of(bits(wasm_i32x4_eq(f.cov, cov_high)), bits(f.inside),
                                                bits(join_masks(a.cap, b.cap)),
                                                bits(wasm_i32x4_eq(f.end, join_ints(a.end_high, b.end_high))),
                                                bits(join_masks(a.before, b.before)),
                                                bits(wasm_i32x4_eq(f.ramp, join_ints(a.ramp_high, b.ramp_high))));
            blend_steps(row, x0, width, f, along_y, across_y, g);
        }
    }
}

// Fixed point for the segments of length 1 or more and half-width under 8192 / 255 (the tube's),
// the AVX2 kernel's steps in four lanes: a group's first values (across, along, along - length,
// ramp position) from doubles, rounded to the nearest 2^-16, then each lane plus whole multiples
// of each step, each step rounded to the nearest 2^-16. A row's groups of four take fresh first
// values every eight pixels, the group between takes them plus four steps, so no lane is more
// than seven steps from its own, as in the eight lanes: off the definition's by under
// (1/2 + 7/2 + 1/2) 2^-16 + 2^-27, inside the margin of 2^-13, and the clamps keep every lane
// inside 32 bits and clear of the values the answers depend on (line.cpp has the whole argument).
constexpr int fixed_one = 65536;
constexpr int fixed_margin = fixed_one >> 13;
constexpr double fixed_across_clamp = 30720, fixed_along_clamp = 16384;
constexpr int fixed_rows = 64;  // a block's rows (an odd count's last pair still ends inside)

inline bool fixed_fits(const Segment& g) { return g.len >= 1 && g.w255 < 8192; }

struct FixedLanes {
    v128_t across_low, along_low, ramp_low;  // lane i's offset: i steps
    v128_t across_four, along_four, ramp_four;  // four steps
    v128_t w255, m, minus_m;
};

inline FixedLanes fixed_lanes(const Segment& g) {
    FixedLanes v;
    const int across_step = nearest_in_range(g.dy * g.scale * fixed_one);
    const int along_step = nearest_in_range(g.dx * g.scale * fixed_one);
    const int ramp_step = nearest_in_range(g.dx * g.ramp_scale * fixed_one);
    const v128_t lanes = wasm_i32x4_make(0, 1, 2, 3);
    v.across_low = wasm_i32x4_mul(lanes, wasm_i32x4_splat(across_step));
    v.along_low = wasm_i32x4_mul(lanes, wasm_i32x4_splat(along_step));
    v.ramp_low = wasm_i32x4_mul(lanes, wasm_i32x4_splat(ramp_step));
    v.across_four = wasm_i32x4_splat(4 * across_step);
    v.along_four = wasm_i32x4_splat(4 * along_step);
    v.ramp_four = wasm_i32x4_splat(4 * ramp_step);
    v.w255 = wasm_i32x4_splat(nearest_in_range(g.w255 * fixed_one));
    v.m = wasm_i32x4_splat(fixed_margin);
    v.minus_m = wasm_i32x4_splat(-fixed_margin);
    return v;
}

// Two doubles clamped to +-bound (as x86's max then min), each plus 1.5 * 2^52: the low 32 bits
// of each sum (int32 lanes 0 and 2) are then the nearest whole number, ties to even as
// cvtpd2dq's, for every value within the clamps (under 2^31).
inline v128_t fixed_round(v128_t v, v128_t bound) {
    const v128_t clamped = min_sse(max_sse(v, wasm_f64x2_neg(bound)), bound);
    return wasm_f64x2_add(clamped, wasm_f64x2_splat(6755399441055744.0));
}

// The first values of block rows i and i + 1 from their bands' first pixels, each value's rows
// in its own array: the AVX2 kernel's products and sums, two rows to a register (scaled by 2^16
// in the factors, which changes no rounding). y holds the rows' numbers.
inline void fixed_firsts_two(const int* band_from, v128_t y, int i, const Segment& g, int32_t (*firsts)[fixed_rows]) {
    const v128_t rx = wasm_f64x2_sub(wasm_f64x2_convert_low_i32x4(wasm_v128_load64_zero(band_from + i)),
                                     wasm_f64x2_splat(static_cast<double>(g.ax)));
    const v128_t ry = wasm_f64x2_sub(y, wasm_f64x2_splat(static_cast<double>(g.ay)));
    const v128_t scale = wasm_f64x2_splat(g.scale * fixed_one);
    const v128_t along_sum = wasm_f64x2_add(wasm_f64x2_mul(rx, wasm_f64x2_splat(g.dx)), wasm_f64x2_mul(ry, wasm_f64x2_splat(g.dy)));
    const v128_t across_sum = wasm_f64x2_add(wasm_f64x2_mul(rx, wasm_f64x2_splat(g.dy)), wasm_f64x2_mul(ry, wasm_f64x2_splat(-g.dx)));
    const v128_t along = wasm_f64x2_mul(along_sum, scale);
    const v128_t across_bound = wasm_f64x2_splat(fixed_across_clamp * fixed_one), along_bound = wasm_f64x2_splat(fixed_along_clamp * fixed_one);
    const v128_t head = join_masks(fixed_round(wasm_f64x2_mul(across_sum, scale), across_bound), fixed_round(along, along_bound));
    const v128_t tail = join_masks(fixed_round(wasm_f64x2_sub(along, wasm_f64x2_splat(g.len255 * fixed_one)), along_bound),
                                   fixed_round(wasm_f64x2_mul(along_sum, wasm_f64x2_splat(g.ramp_scale * fixed_one)), along_bound));
    wasm_v128_store64_lane(firsts[0] + i, head, 0);
    wasm_v128_store64_lane(firsts[1] + i, head, 1);
    wasm_v128_store64_lane(firsts[2] + i, tail, 0);
    wasm_v128_store64_lane(firsts[3] + i, tail, 1);
}

// The first values of the group at (x0, y) in the lanes [across, along, along - length, ramp]:
// the same products and sums, the pairs (across, along) and (along - length, ramp).
inline v128_t fixed_first(int x0, int y, const Segment& g) {
    const v128_t rx = wasm_f64x2_splat(x0 - static_cast<double>(g.ax)), ry = wasm_f64x2_splat(y - static_cast<double>(g.ay));
    const v128_t sum = wasm_f64x2_add(wasm_f64x2_mul(rx, wasm_f64x2_make(g.dy, g.dx)), wasm_f64x2_mul(ry, wasm_f64x2_make(-g.dx, g.dy)));
    const v128_t scaled = wasm_f64x2_mul(sum, wasm_f64x2_splat(g.scale * fixed_one));
    // (along, along sum) times (1, ramp factor), less (length, 0).
    const v128_t tail = wasm_f64x2_sub(wasm_f64x2_mul(wasm_i64x2_shuffle(scaled, sum, 1, 3), wasm_f64x2_make(1, g.ramp_scale * fixed_one)),
                                       wasm_f64x2_make(g.len255 * fixed_one, 0));
    const v128_t head = fixed_round(scaled, wasm_f64x2_make(fixed_across_clamp * fixed_one, fixed_along_clamp * fixed_one));
    return join_masks(head, fixed_round(tail, wasm_f64x2_splat(fixed_along_clamp * fixed_one)));
}

// The lanes of one group of four at x0 from each lane's four values, as the AVX2 kernel's: which
// are near (own ones with coverage possibly 1 or more), which of those take the quick path; those
// are blended by its integer stage in 32-bit lanes (the pairs' products by i32x4.dot_i16x8 as by
// pmaddwd, every factor under 2^15), the rest of the near ones by the divisions.
inline void fixed_group(uint8_t* row, int x0, int width, int own, v128_t across, v128_t along, v128_t to_end,
                        v128_t ramp, const FixedLanes& v, int y, const Segment& g) {
    const v128_t zero = wasm_i32x4_splat(0), top = wasm_i32x4_splat(255);
    const v128_t t = wasm_i32x4_sub(v.w255, wasm_i32x4_abs(across));
    const v128_t cov_high = wasm_i32x4_shr(wasm_i32x4_add(t, v.m), 16);
    FourSteps f;
    f.near_bits = own & bits(wasm_i32x4_gt(cov_high, zero));
    if (f.near_bits == 0) return;
    f.cov = wasm_i32x4_shr(wasm_i32x4_sub(t, v.m), 16);
    const v128_t before = wasm_i32x4_gt(v.minus_m, along);
    const v128_t after = wasm_i32x4_gt(to_end, v.m);
    f.inside = wasm_v128_and(wasm_i32x4_gt(along, v.m), wasm_i32x4_gt(v.minus_m, to_end));
    const v128_t end_value = wasm_i32x4_sub(v.w255, wasm_i32x4_abs(wasm_v128_bitselect(along, to_end, before)));
    f.end = wasm_i32x4_shr(wasm_i32x4_max(wasm_i32x4_sub(end_value, v.m), zero), 16);
    const v128_t end_high = wasm_i32x4_shr(wasm_i32x4_max(wasm_i32x4_add(end_value, v.m), zero), 16);
    f.ramp = wasm_i32x4_min(wasm_i32x4_max(wasm_i32x4_shr(wasm_i32x4_sub(ramp, v.m), 16), zero), top);
    const v128_t s_high = wasm_i32x4_min(wasm_i32x4_max(wasm_i32x4_shr(wasm_i32x4_add(ramp, v.m), 16), zero), top);
    const v128_t capped = wasm_v128_and(wasm_v128_or(before, after), wasm_i32x4_eq(f.end, end_high));
    const v128_t fast = wasm_v128_and(wasm_v128_and(wasm_i32x4_eq(f.cov, cov_high), wasm_i32x4_eq(f.ramp, s_high)),
                                      wasm_v128_or(f.inside, capped));
    f.fast_bits = f.near_bits & bits(fast);
    if (f.fast_bits) {
        const v128_t pair_base = wasm_i32x4_splat(65792);
        const v128_t ramp_pairs = wasm_i32x4_add(wasm_i32x4_sub(wasm_i32x4_shl(f.ramp, 16), f.ramp), pair_base);
        const v128_t intensity = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(ramp_pairs, wasm_i32x4_splat(g.ia | g.ib << 16)), 8);
        const v128_t cov = wasm_i32x4_min(f.cov, top);
        const v128_t squared = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(cov, f.end), 8);
        const v128_t cover = wasm_i32x4_min(wasm_i32x4_max(wasm_v128_bitselect(cov, squared, f.inside), zero), top);
        const v128_t alpha = wasm_u32x4_shr(wasm_i32x4_dot_i16x8(cover, intensity), 8);
        uint32_t word = 0;
        const bool whole = x0 + 4 <= width;
        if (whole)
            __builtin_memcpy(&word, row + x0, 4);
        else
            for (int k = 0; x0 + k < width; ++k) word |= static_cast<uint32_t>(row[x0 + k]) << 8 * k;
        const v128_t old = wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_i32x4_make(word, 0, 0, 0)));
        const v128_t mix_pairs = wasm_i32x4_add(wasm_i32x4_sub(wasm_i32x4_shl(alpha, 16), alpha), pair_base);
        const v128_t mixed = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(mix_pairs, wasm_v128_or(old, wasm_i32x4_shl(intensity, 16))), 8);
        const uint32_t out = static_cast<uint32_t>(
            wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(mixed, mixed), zero), 0));
        store_taken(row, x0, whole, word, out, f.fast_bits);
    }
    const int slow_bits = f.near_bits & ~f.fast_bits;
    if (slow_bits) {
        const double ry = y - static_cast<double>(g.ay);
        blend_slow_four(row, x0, slow_bits, ry * g.dy, ry * g.dx, g);
    }
}

// The rows first .. last of a block by the fixed-point lanes. band_from has a spare entry past
// the last row.
inline void blend_rows_fixed(uint8_t* frame, int width, int first, int last, const int* band_from, const int* band_to,
                             const Segment& g) {
    const FixedLanes v = fixed_lanes(g);
    int32_t firsts[4][fixed_rows];
    const int rows = last - first + 1;
    // Every row's first values first: their chains of doubles do not wait on one another.
    v128_t y = wasm_f64x2_make(first, first + 1);
    for (int i = 0; i < rows; i += 2, y = wasm_f64x2_add(y, wasm_f64x2_splat(2))) fixed_firsts_two(band_from, y, i, g, firsts);
    uint8_t* row = frame + static_cast<int64_t>(first) * width;
    for (int i = 0; i < rows; ++i, row += width) {
        const int from = band_from[i], to = band_to[i];
        v128_t across = wasm_i32x4_splat(firsts[0][i]), along = wasm_i32x4_splat(firsts[1][i]);
        v128_t to_end = wasm_i32x4_splat(firsts[2][i]), ramp = wasm_i32x4_splat(firsts[3][i]);
        for (int x0 = from; x0 <= to; x0 += 4) {
            if (x0 != from) {
                if ((x0 - from) & 4) {
                    across = wasm_i32x4_add(across, v.across_four);
                    along = wasm_i32x4_add(along, v.along_four);
                    to_end = wasm_i32x4_add(to_end, v.along_four);
                    ramp = wasm_i32x4_add(ramp, v.ramp_four);
                } else {
                    const v128_t fresh = fixed_first(x0, first + i, g);
                    across = wasm_i32x4_shuffle(fresh, fresh, 0, 0, 0, 0);
                    along = wasm_i32x4_shuffle(fresh, fresh, 1, 1, 1, 1);
                    to_end = wasm_i32x4_shuffle(fresh, fresh, 2, 2, 2, 2);
                    ramp = wasm_i32x4_shuffle(fresh, fresh, 3, 3, 3, 3);
                }
            }
            fixed_group(row, x0, width, own_bits(x0, to), wasm_i32x4_add(across, v.across_low),
                        wasm_i32x4_add(along, v.along_low), wasm_i32x4_add(to_end, v.along_low),
                        wasm_i32x4_add(ramp, v.ramp_low), v, first + i, g);
        }
    }
}

}  // namespace line_wasm
