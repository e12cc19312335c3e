// The cloud's displaced lookup in WebAssembly's 128-bit vectors: each row's texel indices a row
// ahead of their loads, each texel loaded straight into its lane (gather16_simd) and sixteen
// stored at once, where Clang takes the portable run through an index array texel by texel.
// Same indices, so the same bytes.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

#include "scenes/stream/bump_wasm.h"

// One row of W texel indices.
template <int W>
static inline void displace_indices_simd(const int16_t* mx, const int16_t* my, v128_t u, v128_t v, uint16_t* index) {
    const v128_t low_byte = wasm_i16x8_splat(255);
    for (int i = 0; i < W; i += 8) {
        const v128_t x = wasm_v128_and(wasm_i16x8_add(wasm_v128_load(mx + i), u), low_byte);
        // Shifting left by 8 in 16 bits keeps only the low byte of the row.
        const v128_t y = wasm_i16x8_shl(wasm_i16x8_add(wasm_v128_load(my + i), v), 8);
        wasm_v128_store(index + i, wasm_v128_or(x, y));
    }
}

// frame[i] = texture[((my[i] + v) & 255) << 8 | ((mx[i] + u) & 255)] for the H rows of W pixels.
template <int W, int H>
static inline void displace_rows_simd(const int16_t* mx, const int16_t* my, uint16_t u, uint16_t v,
                                      const uint8_t* texture, uint8_t* frame) {
    static_assert(W % 16 == 0, "rows go sixteen pixels at a time");
    const v128_t us = wasm_i16x8_splat(static_cast<int16_t>(u)), vs = wasm_i16x8_splat(static_cast<int16_t>(v));
    uint16_t index[2][W];
    displace_indices_simd<W>(mx, my, us, vs, index[0]);
    for (int y = 0; y < H; ++y) {
        const uint16_t* ready = index[y & 1];
        if (y + 1 < H) displace_indices_simd<W>(mx + (y + 1) * W, my + (y + 1) * W, us, vs, index[(y + 1) & 1]);
        uint8_t* out = frame + y * W;
        for (int i = 0; i < W; i += 16) wasm_v128_store(out + i, gather16_simd<4>(texture, ready + i));
    }
}
#endif
