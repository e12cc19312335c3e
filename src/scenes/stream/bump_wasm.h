// The bump layer's two passes in WebAssembly's 128-bit vectors. Clang builds the portable loops
// (index and gain arrays, fetches, shading) through memory, with lane-by-lane compares and byte
// scatters; here the indices stay in registers, each texel goes straight into a lane and sixteen
// pixels are shaded and stored at once (a byte lane each: half as many lane inserts as 16-bit
// lanes take). Same integer steps, so the same bytes.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

// One span of `block` pixels into `out`, when its u and v are never negative and its shade stays
// within 16 bits all along (what span_indices calls the usual span); false, with nothing written,
// otherwise.
template <int32_t block>
static inline bool warp_span_simd(int32_t lu, int32_t lv, int32_t ls, int32_t u_step, int32_t v_step, int32_t s_step,
                                  const uint8_t* texture, uint8_t* out) {
    static_assert(block % 16 == 0, "spans are shaded sixteen pixels at a time");
    const int32_t last = block - 1;
    const int32_t su = lu + last * u_step, sv = lv + last * v_step, ss = ls + last * s_step;
    if (!(lu >= 0 && su >= 0 && lv >= 0 && sv >= 0 && ls >= 0 && ss >= 0 && ls <= 65535 && ss <= 65535)) return false;
    // Lane n holds the low 16 bits of start + n * step; adding 8 * step moves all lanes on by 8.
    const v128_t ramp = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
    v128_t u = wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(lu)),
                              wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(u_step))));
    v128_t v = wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(lv)),
                              wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(v_step))));
    v128_t s = wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(ls)),
                              wasm_i16x8_mul(ramp, wasm_i16x8_splat(static_cast<int16_t>(s_step))));
    const v128_t u8 = wasm_i16x8_splat(static_cast<int16_t>(8 * u_step));
    const v128_t v8 = wasm_i16x8_splat(static_cast<int16_t>(8 * v_step));
    const v128_t s8 = wasm_i16x8_splat(static_cast<int16_t>(8 * s_step));
    const v128_t row_bits = wasm_i16x8_splat(static_cast<int16_t>(0xFF00));
    const v128_t one = wasm_i16x8_splat(1);
    for (int32_t x = 0; x < block; x += 16) {
        v128_t index[2], gain[2];
        for (int h = 0; h < 2; ++h) {
            index[h] = wasm_v128_or(wasm_v128_and(v, row_bits), wasm_u16x8_shr(u, 8));
            const v128_t bright = wasm_u16x8_shr(s, 8);
            // bright + 1, or 0 where bright is 0
            gain[h] = wasm_v128_andnot(wasm_i16x8_add(bright, one), wasm_i16x8_eq(bright, wasm_i16x8_splat(0)));
            u = wasm_i16x8_add(u, u8);
            v = wasm_i16x8_add(v, v8);
            s = wasm_i16x8_add(s, s8);
        }
#define T(h, n) texture[wasm_u16x8_extract_lane(index[h], n)]
        const v128_t texel = wasm_u8x16_make(T(0, 0), T(0, 1), T(0, 2), T(0, 3), T(0, 4), T(0, 5), T(0, 6), T(0, 7),
                                             T(1, 0), T(1, 1), T(1, 2), T(1, 3), T(1, 4), T(1, 5), T(1, 6), T(1, 7));
#undef T
        // gain <= 256 and texel <= 255: the product fits 16 bits, and the shifted one a byte.
        const v128_t low = wasm_u16x8_shr(wasm_i16x8_mul(gain[0], wasm_u16x8_extend_low_u8x16(texel)), 8);
        const v128_t high = wasm_u16x8_shr(wasm_i16x8_mul(gain[1], wasm_u16x8_extend_high_u8x16(texel)), 8);
        wasm_v128_store(out + x, wasm_u8x16_narrow_i16x8(low, high));
    }
    return true;
}

// The lighting pass: texture[i] = (light[((bv[i] + slide) & 255) * 256 + ((bu[i] + slide) & 255)]
// * gain) >> 8 for i < count (a multiple of 16), gain <= 256.
static inline void light_run_simd(const uint16_t* bu, const uint16_t* bv, int32_t slide, int32_t gain,
                                  const uint8_t* light, uint8_t* texture, int32_t count) {
    const v128_t s = wasm_i16x8_splat(static_cast<int16_t>(slide)), g = wasm_i16x8_splat(static_cast<int16_t>(gain));
    const v128_t low_byte = wasm_i16x8_splat(255);
    for (int32_t i = 0; i < count; i += 16) {
        v128_t index[2];
        for (int h = 0; h < 2; ++h) {
            const v128_t u = wasm_v128_and(wasm_i16x8_add(wasm_v128_load(bu + i + 8 * h), s), low_byte);
            const v128_t v = wasm_i16x8_shl(wasm_i16x8_add(wasm_v128_load(bv + i + 8 * h), s), 8);
            index[h] = wasm_v128_or(u, v);
        }
#define L(h, n) light[wasm_u16x8_extract_lane(index[h], n)]
        const v128_t lit = wasm_u8x16_make(L(0, 0), L(0, 1), L(0, 2), L(0, 3), L(0, 4), L(0, 5), L(0, 6), L(0, 7),
                                           L(1, 0), L(1, 1), L(1, 2), L(1, 3), L(1, 4), L(1, 5), L(1, 6), L(1, 7));
#undef L
        // light <= 255 and gain <= 256: the product fits 16 bits, and the shifted one a byte.
        const v128_t low = wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(lit), g), 8);
        const v128_t high = wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(lit), g), 8);
        wasm_v128_store(texture + i, wasm_u8x16_narrow_i16x8(low, high));
    }
}
#endif
