// Sixteen bytes of a table at sixteen 16-bit indices, each loaded straight into its lane in four
// chains of four: here plain loads beat the gathers.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>

#include <cstdint>

__attribute__((target("avx2"), always_inline)) static inline __m128i bytes_at(const uint8_t* table,
                                                                              const uint16_t* at) {
    __m128i c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = _mm_cvtsi32_si128(table[at[4 * k]]);
        c[k] = _mm_insert_epi8(c[k], table[at[4 * k + 1]], 1);
        c[k] = _mm_insert_epi8(c[k], table[at[4 * k + 2]], 2);
        c[k] = _mm_insert_epi8(c[k], table[at[4 * k + 3]], 3);
    }
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(c[0], c[1]), _mm_unpacklo_epi32(c[2], c[3]));
}
#endif
