// The line drawer's rows in WebAssembly's 128-bit vectors: the SSE2 kernel's steps, lane for
// lane. Clang's WebAssembly target has no SSE2, so the portable row one pixel at a time stood
// here before. Each product and sum of doubles is rounded on its own (no fused multiply-add), the
// truncations give the same integers for every value the kernel's decisions read (below the int
// range both give INT32_MIN; a NaN gives 0 here and INT32_MIN there, and either leaves a pixel
// out), the 16-bit packs saturate alike and i32x4.dot_i16x8 is pmaddwd; so the same bytes.
// Included by line.cpp inside its namespace, after Segment, margin and blend_exact.
#pragma once

namespace line_wasm {

// The ramp position's clamp and the per-lane masks, as in the SSE2 kernel.
constexpr double ramp_clamp = 1073741824.0;

inline int own_bits(int x0, int x_to) { return x_to - x0 >= 3 ? 15 : (1 << (x_to - x0 + 1)) - 1; }

inline int fast_of(int cov_same, int inside, int cap, int end_same, int before, int ramp_same) {
    return cov_same & (inside | (cap & end_same)) & (before | ramp_same);
}

constexpr uint32_t taken_bytes[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};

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
        if (whole) {
            // The other lanes write back what they read: one store, no branch per lane.
            const uint32_t take = taken_bytes[f.fast_bits];
            const uint32_t merged = (out & take) | (static_cast<uint32_t>(word) & ~take);
            __builtin_memcpy(row + x0, &merged, 4);
        } else {
            for (int i = 0; i < 4; ++i)
                if (f.fast_bits >> i & 1) row[x0 + i] = static_cast<uint8_t>(out >> 8 * i);
        }
    }
    const int slow_bits = f.near_bits & ~f.fast_bits;
    if (slow_bits)
        for (int i = 0; i < 4; ++i)
            if (slow_bits >> i & 1) {
                const double rx = x0 + i - static_cast<double>(g.ax);
                blend_exact(row + x0 + i, 255 * (rx * g.dx + along_y), 255 * (rx * g.dy - across_y), g);
            }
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

}  // namespace line_wasm
