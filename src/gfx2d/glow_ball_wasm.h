// The glow ball's rows in WebAssembly's 128-bit vectors, four pixels a turn in two pairs of
// doubles: the AVX2 row's steps. Each product and difference is rounded on its own as in the
// plain loop (WebAssembly has no fused multiply-add), and the rounding to nearest is the same
// add of 1.5 * 2^52, so every pixel's blend weight is the plain loop's.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

// Pixels left .. right - 1 of one row, in groups of four that stay inside the row; a row's last
// group is blended whole and stored only over its own pixels. Returns where it stopped: the
// plain loop takes the pixels from there (a group that would cross the row's end).
static inline int32_t glow_row_simd(uint8_t* row, int32_t left, int32_t right, int32_t width, double cx, double h,
                                    double k) {
    const v128_t hv = wasm_f64x2_splat(h), kv = wasm_f64x2_splat(k), cxv = wasm_f64x2_splat(cx);
    const v128_t lanes = wasm_f64x2_make(0, 1), zero = wasm_f64x2_splat(0.0);
    const v128_t round = wasm_f64x2_splat(6755399441055744.0);
    const v128_t c256 = wasm_i32x4_splat(256), c255 = wasm_i32x4_splat(255), one = wasm_i32x4_splat(1);
    int32_t i = left;
    for (; i < right && i + 4 <= width; i += 4) {
        v128_t b2[2];
        for (int half = 0; half < 2; ++half) {
            const v128_t dx = wasm_f64x2_sub(wasm_f64x2_add(wasm_f64x2_splat(i + 2 * half), lanes), cxv);
            const v128_t a = wasm_f64x2_sub(hv, wasm_f64x2_mul(dx, dx));
            // (a > 0 ? a : 0) * k, as the plain loop
            b2[half] = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_pmax(zero, a), kv), round);
        }
        // v + 1.5 * 2^52 holds the nearest whole number to v in its low 32 bits (v is 0 .. 255),
        // the integer the plain loop's subtraction and conversion give.
        const v128_t b = wasm_i32x4_shuffle(b2[0], b2[1], 0, 2, 4, 6);
        const v128_t word = wasm_v128_load32_zero(row + i);
        const v128_t p = wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(word));
        const v128_t mixed = wasm_i32x4_shr(
            wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_sub(c256, b), p), wasm_i32x4_mul(c255, wasm_i32x4_add(b, one))), 8);
        // 0 .. 255 in every lane: narrowing saturates nothing.
        const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(mixed, mixed), wasm_i16x8_splat(0));
        uint32_t out = static_cast<uint32_t>(wasm_i32x4_extract_lane(bytes, 0));
        const int32_t own = right - i;
        if (own < 4) {
            const uint32_t take = (1u << (8 * own)) - 1;
            out = (out & take) | (static_cast<uint32_t>(wasm_i32x4_extract_lane(word, 0)) & ~take);
        }
        __builtin_memcpy(row + i, &out, 4);
    }
    return i;
}
#endif
