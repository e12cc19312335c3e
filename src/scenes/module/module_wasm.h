// The winter scene's two full-buffer passes in WebAssembly's 128-bit vectors, sixteen pixels at a
// time: Clang builds the portable blur in shorter steps and the doubling as single-byte stores.
// Same sums and the same bytes as the loops they stand in for.
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

// out[x] = (sum of the eight neighbours of mid[x]) >> 3 for x in 1 .. width - 2.
static inline void blur_row_simd(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int width) {
    int x = 1;
    for (; x + 16 <= width - 1; x += 16) {
        const v128_t a[8] = {wasm_v128_load(up + x - 1),  wasm_v128_load(up + x),       wasm_v128_load(up + x + 1),
                             wasm_v128_load(mid + x - 1), wasm_v128_load(mid + x + 1), wasm_v128_load(down + x - 1),
                             wasm_v128_load(down + x),    wasm_v128_load(down + x + 1)};
        v128_t low = wasm_u16x8_extend_low_u8x16(a[0]), high = wasm_u16x8_extend_high_u8x16(a[0]);
        for (int i = 1; i < 8; ++i) {
            low = wasm_i16x8_add(low, wasm_u16x8_extend_low_u8x16(a[i]));
            high = wasm_i16x8_add(high, wasm_u16x8_extend_high_u8x16(a[i]));
        }
        wasm_v128_store(out + x, wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(low, 3), wasm_u16x8_shr(high, 3)));
    }
    for (; x < width - 1; ++x) {
        int sum = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] + down[x] + down[x + 1];
        out[x] = static_cast<uint8_t>(sum >> 3);
    }
}

// Each of `width` bytes twice (width a multiple of 16).
static inline void double_row_simd(const uint8_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; x += 16) {
        const v128_t p = wasm_v128_load(src + x);
        wasm_v128_store(dst + 2 * x, wasm_i8x16_shuffle(p, p, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
        wasm_v128_store(dst + 2 * x + 16,
                        wasm_i8x16_shuffle(p, p, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
    }
}
#endif
