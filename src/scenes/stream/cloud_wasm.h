// The cloud's displaced lookup in WebAssembly's 128-bit vectors: the texel indices of sixteen
// pixels stay in two registers, each texel goes straight into a lane and the sixteen are stored
// at once, where Clang takes the portable run through an index array in memory. Same indices, so
// the same bytes.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

// frame[i] = texture[((my[i] + v) & 255) << 8 | ((mx[i] + u) & 255)] for i < count (a multiple
// of 16).
static inline void displace_run_simd(const int16_t* mx, const int16_t* my, uint16_t u, uint16_t v,
                                     const uint8_t* texture, uint8_t* frame, int count) {
    const v128_t us = wasm_i16x8_splat(static_cast<int16_t>(u)), vs = wasm_i16x8_splat(static_cast<int16_t>(v));
    const v128_t low_byte = wasm_i16x8_splat(255);
    for (int i = 0; i < count; i += 16) {
        v128_t index[2];
        for (int h = 0; h < 2; ++h) {
            const v128_t x = wasm_v128_and(wasm_i16x8_add(wasm_v128_load(mx + i + 8 * h), us), low_byte);
            const v128_t y = wasm_i16x8_shl(wasm_i16x8_add(wasm_v128_load(my + i + 8 * h), vs), 8);
            index[h] = wasm_v128_or(x, y);
        }
#define T(h, n) texture[wasm_u16x8_extract_lane(index[h], n)]
        wasm_v128_store(frame + i, wasm_u8x16_make(T(0, 0), T(0, 1), T(0, 2), T(0, 3), T(0, 4), T(0, 5), T(0, 6), T(0, 7),
                                                   T(1, 0), T(1, 1), T(1, 2), T(1, 3), T(1, 4), T(1, 5), T(1, 6),
                                                   T(1, 7)));
#undef T
    }
}
#endif
