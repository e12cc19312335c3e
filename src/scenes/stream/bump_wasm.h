// The bump layer's two passes in WebAssembly's 128-bit vectors. Clang builds the portable loops
// (index and gain arrays, fetches, shading) through memory, with lane-by-lane compares and byte
// scatters. Here the indices of a whole cell (or of a run of the lighting pass) are worked out
// first, and only then are the texels loaded, each straight into its lane, in short independent
// chains; sixteen pixels are shaded and stored at once (a byte lane each: half as many lane
// inserts as 16-bit lanes take). Same integer steps, so the same bytes.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>
#include <utility>

// One chain of lane loads: table[at[first + j]] into lane first + j of a cleared vector.
template <int first, int... j>
static inline v128_t gather_chain_simd(const uint8_t* table, const uint16_t* at, std::integer_sequence<int, j...>) {
    v128_t c = wasm_i64x2_const(0, 0);
    ((c = wasm_v128_load8_lane(table + at[first + j], c, first + j)), ...);
    return c;
}

template <int chains, int... k>
static inline v128_t gather_chains_simd(const uint8_t* table, const uint16_t* at, std::integer_sequence<int, k...>) {
    constexpr int length = 16 / chains;
    v128_t c[chains] = {gather_chain_simd<k * length>(table, at, std::make_integer_sequence<int, length>())...};
    for (int n = chains; n > 1; n /= 2)
        for (int i = 0; i < n / 2; ++i) c[i] = wasm_v128_or(c[2 * i], c[2 * i + 1]);
    return c[0];
}

// table[at[0]] .. table[at[15]] as sixteen byte lanes, in `chains` independent chains of lane
// loads or'd together: one chain of sixteen would wait on every insert before it. (Under V8 eight
// chains suit the bump surface's cells best, four the cloud's rows.)
template <int chains>
static inline v128_t gather16_simd(const uint8_t* table, const uint16_t* at) {
    static_assert(chains == 1 || chains == 2 || chains == 4 || chains == 8 || chains == 16, "whole chains");
    return gather_chains_simd<chains>(table, at, std::make_integer_sequence<int, chains>());
}

// (gain * texel) >> 8 for sixteen pixels, gain <= 256 and texel <= 255: the product fits 16 bits,
// and the shifted one a byte.
static inline v128_t shade16_simd(v128_t gain_low, v128_t gain_high, v128_t texel) {
    const v128_t low = wasm_u16x8_shr(wasm_i16x8_mul(gain_low, wasm_u16x8_extend_low_u8x16(texel)), 8);
    const v128_t high = wasm_u16x8_shr(wasm_i16x8_mul(gain_high, wasm_u16x8_extend_high_u8x16(texel)), 8);
    return wasm_u8x16_narrow_i16x8(low, high);
}

// A usual span's indices and gains from its first eight pixels' u, v and shade (16-bit lanes)
// and their steps over eight pixels.
template <int32_t block>
static inline void span_lanes_simd(v128_t u, v128_t v, v128_t s, v128_t u8, v128_t v8, v128_t s8, uint16_t* index,
                                   uint16_t* gain) {
    static_assert(block % 8 == 0, "spans go eight pixels at a time");
    const v128_t row_bits = wasm_i16x8_splat(static_cast<int16_t>(0xFF00));
    const v128_t one = wasm_i16x8_splat(1);
    for (int32_t x = 0; x < block; x += 8) {
        wasm_v128_store(index + x, wasm_v128_or(wasm_v128_and(v, row_bits), wasm_u16x8_shr(u, 8)));
        const v128_t bright = wasm_u16x8_shr(s, 8);
        // bright + 1, or 0 where bright is 0
        wasm_v128_store(gain + x, wasm_i16x8_add(bright, wasm_u16x8_min(bright, one)));
        u = wasm_i16x8_add(u, u8);
        v = wasm_i16x8_add(v, v8);
        s = wasm_i16x8_add(s, s8);
    }
}

// One span's texel indices and gains into index and gain, when its u and v are never negative
// and its shade stays within 16 bits all along (what span_indices calls the usual span); false,
// with nothing written, otherwise.
template <int32_t block>
static inline bool span_indices_simd(int32_t lu, int32_t lv, int32_t ls, int32_t u_step, int32_t v_step, int32_t s_step,
                                     uint16_t* index, uint16_t* gain) {
    static_assert(block % 8 == 0, "spans go eight pixels at a time");
    const int32_t last = block - 1;
    const int32_t su = lu + last * u_step, sv = lv + last * v_step, ss = ls + last * s_step;
    if (!(lu >= 0 && su >= 0 && lv >= 0 && sv >= 0 && ls >= 0 && ss >= 0 && ls <= 65535 && ss <= 65535)) return false;
    // Lane n holds the low 16 bits of start + n * step; adding 8 * step moves all lanes on by 8.
    const v128_t ramp = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
    span_lanes_simd<block>(wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(lu)),
                                          wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(u_step)))),
                           wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(lv)),
                                          wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(v_step)))),
                           wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(ls)),
                                          wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(s_step)))),
                           wasm_i16x8_splat(static_cast<int16_t>(8 * u_step)), wasm_i16x8_splat(static_cast<int16_t>(8 * v_step)),
                           wasm_i16x8_splat(static_cast<int16_t>(8 * s_step)), index, gain);
    return true;
}

// One cell of `block` x `block` pixels. First every span's start and step as the plain code walks
// them (each edge stepped on span by span, each span's step (r - l) * 256 / divisor), four spans
// at a time; then every span's indices and gains, in vectors where the span is a usual one (the
// whole cell's checked at once, when it is), any other by `other`, span_indices' plain steps;
// then every texel, straight into its lane, and the shading.
template <int32_t block, int32_t divisor, typename Other>
static inline void warp_cell_simd(int32_t lu, int32_t lv, int32_t ls, int32_t ru, int32_t rv, int32_t rs, int32_t lu_step,
                                  int32_t lv_step, int32_t ls_step, int32_t ru_step, int32_t rv_step, int32_t rs_step,
                                  const uint8_t* texture, uint8_t* line, int32_t width, Other other) {
    static_assert(block % 16 == 0, "spans are shaded sixteen pixels at a time");
    static_assert((divisor & (divisor - 1)) == 0, "the steps divide by shifting");
    constexpr int32_t shift = __builtin_ctz(divisor);
    const int32_t left[3] = {lu, lv, ls}, right[3] = {ru, rv, rs};
    const int32_t left_step[3] = {lu_step, lv_step, ls_step}, right_step[3] = {ru_step, rv_step, rs_step};
    int32_t start[3][block], step[3][block];
    // Any start or end below 0 (u, v), or a shade's past 16 bits: then not every span is a usual one.
    v128_t unusual = wasm_i64x2_const(0, 0);
    for (int32_t y = 0; y < block; y += 4) {
        const v128_t line_of = wasm_i32x4_add(wasm_i32x4_splat(y), wasm_i32x4_make(0, 1, 2, 3));
        for (int32_t c = 0; c < 3; ++c) {
            const v128_t l = wasm_i32x4_add(wasm_i32x4_splat(left[c]), wasm_i32x4_mul(line_of, wasm_i32x4_splat(left_step[c])));
            const v128_t r = wasm_i32x4_add(wasm_i32x4_splat(right[c]), wasm_i32x4_mul(line_of, wasm_i32x4_splat(right_step[c])));
            // (r - l) * 256 / divisor, toward zero
            const v128_t d = wasm_i32x4_shl(wasm_i32x4_sub(r, l), 8);
            const v128_t q = wasm_i32x4_shr(wasm_i32x4_add(d, wasm_v128_and(wasm_i32x4_shr(d, 31), wasm_i32x4_splat(divisor - 1))), shift);
            wasm_v128_store(&start[c][y], l);
            wasm_v128_store(&step[c][y], q);
            const v128_t ends = wasm_v128_or(l, wasm_i32x4_add(l, wasm_i32x4_mul(q, wasm_i32x4_splat(block - 1))));
            unusual = wasm_v128_or(unusual, c < 2 ? wasm_i32x4_shr(ends, 31) : wasm_v128_and(ends, wasm_i32x4_splat(static_cast<int32_t>(0xFFFF0000u))));
        }
    }
    uint16_t index[block][block], gain[block][block];
    if (!wasm_v128_any_true(unusual)) {
        const v128_t ramp = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
        for (int32_t y = 0; y < block; ++y) {
            // Lane n holds the low 16 bits of start + n * step, each broadcast straight from the low
            // half of its 32-bit entry; adding 8 * step moves all lanes on by 8.
            const v128_t su = wasm_v128_load16_splat(&step[0][y]), sv = wasm_v128_load16_splat(&step[1][y]);
            const v128_t ss = wasm_v128_load16_splat(&step[2][y]);
            span_lanes_simd<block>(wasm_i16x8_add(wasm_v128_load16_splat(&start[0][y]), wasm_i16x8_mul(ramp, su)),
                                   wasm_i16x8_add(wasm_v128_load16_splat(&start[1][y]), wasm_i16x8_mul(ramp, sv)),
                                   wasm_i16x8_add(wasm_v128_load16_splat(&start[2][y]), wasm_i16x8_mul(ramp, ss)),
                                   wasm_i16x8_shl(su, 3), wasm_i16x8_shl(sv, 3), wasm_i16x8_shl(ss, 3), index[y], gain[y]);
        }
    } else {
        for (int32_t y = 0; y < block; ++y)
            if (!span_indices_simd<block>(start[0][y], start[1][y], start[2][y], step[0][y], step[1][y], step[2][y], index[y], gain[y]))
                other(start[0][y], start[1][y], start[2][y], step[0][y], step[1][y], step[2][y], index[y], gain[y]);
    }
    for (int32_t y = 0; y < block; ++y, line += width)
        for (int32_t x = 0; x < block; x += 16)
            wasm_v128_store(line + x, shade16_simd(wasm_v128_load(&gain[y][x]), wasm_v128_load(&gain[y][x + 8]),
                                                   gather16_simd<8>(texture, &index[y][x])));
}

// One run of 256 light-map indices.
static inline void light_indices_simd(const uint16_t* bu, const uint16_t* bv, v128_t slide, uint16_t* index) {
    const v128_t low_byte = wasm_i16x8_splat(255);
    for (int32_t i = 0; i < 256; i += 8) {
        const v128_t u = wasm_v128_and(wasm_i16x8_add(wasm_v128_load(bu + i), slide), low_byte);
        // Shifting left by 8 in 16 bits keeps only the low byte of the row.
        const v128_t v = wasm_i16x8_shl(wasm_i16x8_add(wasm_v128_load(bv + i), slide), 8);
        wasm_v128_store(index + i, wasm_v128_or(u, v));
    }
}

// The lighting pass: texture[i] = (light[((bv[i] + slide) & 255) * 256 + ((bu[i] + slide) & 255)]
// * gain) >> 8 for i < count (a multiple of 256), gain <= 256. Each run's indices a run ahead of
// their loads.
static inline void light_run_simd(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain,
                                  const uint8_t* light, uint8_t* texture, int32_t count) {
    const v128_t s = wasm_i16x8_splat(static_cast<int16_t>(slide)), g = wasm_i16x8_splat(static_cast<int16_t>(gain));
    uint16_t index[2][256];
    light_indices_simd(bu, bv, s, index[0]);
    for (int32_t run = 0; run < count; run += 256) {
        const uint16_t* ready = index[(run >> 8) & 1];
        if (run + 256 < count) light_indices_simd(bu + run + 256, bv + run + 256, s, index[((run >> 8) + 1) & 1]);
        for (int32_t i = 0; i < 256; i += 16)
            wasm_v128_store(texture + run + i, shade16_simd(g, g, gather16_simd<8>(light, ready + i)));
    }
}
#endif
