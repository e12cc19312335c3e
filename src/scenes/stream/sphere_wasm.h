// The sphere's rows in WebAssembly's 128-bit vectors, two pixels at a time in two doubles: the
// AVX2 row's steps at half the width. Each product, sum, quotient and root is rounded on its own
// as in the plain row (WebAssembly has no fused multiply-add), so every lane's values are the
// plain pixel's. Included by sphere.cpp inside its namespace, after the tables and the plain row.
#pragma once

// The table's step just above each lane's x, guessed from its bucket (`b0`, `b1` per lane), and
// all ones in the lanes where x lies clear of the steps either side (`clear` of each distance): there the
// guess is the step the scalar search finds, as neighbouring steps bound one place only. Other
// lanes (a bucket with two steps, x near a step or outside -2 .. 2) take the scalar search.
template <typename Clear>
static inline __attribute__((always_inline)) v128_t step_guess_simd(const StepBucket* b0, const StepBucket* b1,
                                                                    v128_t x, Clear clear, int32_t k[2]) {
    const v128_t within = wasm_v128_and(wasm_f64x2_gt(x, wasm_f64x2_splat(-2.0)), wasm_f64x2_lt(x, wasm_f64x2_splat(2.0)));
    // The bucket of (x + 1) * count / 2, to the nearest in the low 32 bits of the sum with
    // 1.5 * 2^52 (a NaN or a huge x gives some bucket in range). Any bucket gives a true answer
    // here, as the tests of the steps either side decide; only how often the guess settles
    // depends on it.
    v128_t bucket = wasm_f64x2_add(wasm_f64x2_mul(x, wasm_f64x2_splat(StepBuckets::count / 2.0)),
                                   wasm_f64x2_splat(StepBuckets::count / 2.0 - 0.5 + 6755399441055744.0));
    bucket = wasm_i32x4_shuffle(bucket, bucket, 0, 2, 0, 2);
    bucket = wasm_i32x4_min(wasm_i32x4_max(bucket, wasm_i32x4_splat(0)), wasm_i32x4_splat(StepBuckets::count - 1));
    const StepBucket& r0 = b0[wasm_i32x4_extract_lane(bucket, 0)];
    const StepBucket& r1 = b1[wasm_i32x4_extract_lane(bucket, 1)];
    const v128_t r0a = wasm_v128_load(&r0.below), r0b = wasm_v128_load(&r0.next);
    const v128_t r1a = wasm_v128_load(&r1.below), r1b = wasm_v128_load(&r1.next);
    const v128_t before = wasm_i64x2_shuffle(r0a, r1a, 0, 2), first = wasm_i64x2_shuffle(r0a, r1a, 1, 3);
    const v128_t next = wasm_i64x2_shuffle(r0b, r1b, 0, 2), place = wasm_i64x2_shuffle(r0b, r1b, 1, 3);
    const v128_t past = wasm_f64x2_ge(x, first);
    // -1 in the lanes that step on.
    const v128_t kv = wasm_i64x2_sub(place, past);
    k[0] = static_cast<int32_t>(wasm_i64x2_extract_lane(kv, 0));
    k[1] = static_cast<int32_t>(wasm_i64x2_extract_lane(kv, 1));
    const v128_t below = wasm_v128_bitselect(first, before, past);
    const v128_t above = wasm_v128_bitselect(next, first, past);
    return wasm_v128_and(within, wasm_v128_and(clear(wasm_f64x2_sub(x, below)), clear(wasm_f64x2_sub(above, x))));
}

// What the vector steps leave for the scalar part: each lane's rim distance, normal, table
// places and side, and which lanes the guess settled.
struct PairSteps {
    v128_t e, nx, ny, nz;
    int32_t ki[2], kj[2];
    int side[2];
    int settled;
};

// Everything that does not depend on the pixel.
struct RowConstants {
    v128_t dy2, r2, r, cx, a1x, a1y, a1z, a3x, a3y, a3z, bx, by, bz, solid;
    const StepBucket* rows;
    const StepBucket* columns[2];
};

// Pixels col and col + 1; the bits of those on the ball, 0 (and nothing else set) when neither.
static inline __attribute__((always_inline)) int pair_steps(const RowConstants& c, int32_t col, PairSteps& p) {
    const v128_t one = wasm_f64x2_splat(1.0), zero = wasm_f64x2_splat(0.0), tiny = wasm_f64x2_splat(1e-12);
    const v128_t dx = wasm_f64x2_sub(wasm_f64x2_add(wasm_f64x2_splat(col), wasm_f64x2_make(0, 1)), c.cx);
    const v128_t dx2 = wasm_f64x2_mul(dx, dx);
    const v128_t q = wasm_f64x2_sub(wasm_f64x2_sub(c.r2, dx2), c.dy2);
    const int on_ball = wasm_i64x2_bitmask(wasm_f64x2_ge(q, zero));
    if (on_ball == 0) return 0;
    const v128_t z = wasm_f64x2_sqrt(q);
    const v128_t d2 = wasm_f64x2_add(dx2, c.dy2);
    // Well inside the rim e >= 1.5 whatever its roundings, and its value is not needed.
    p.e = wasm_i64x2_all_true(wasm_f64x2_le(d2, c.solid)) ? wasm_f64x2_splat(1.5) : wasm_f64x2_sub(c.r, wasm_f64x2_sqrt(d2));
    p.nx = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dx, c.a1x), c.bx), wasm_f64x2_mul(z, c.a3x));
    p.ny = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dx, c.a1y), c.by), wasm_f64x2_mul(z, c.a3y));
    p.nz = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dx, c.a1z), c.bz), wasm_f64x2_mul(z, c.a3z));
    const v128_t c2 = wasm_f64x2_sub(one, wasm_f64x2_mul(p.nz, p.nz));
    const v128_t lat_ok = wasm_v128_and(wasm_f64x2_gt(c2, wasm_f64x2_splat(1e-4)),
                                        step_guess_simd(c.rows, c.rows, p.nz, [](v128_t d) { return wasm_f64x2_gt(d, wasm_f64x2_splat(1e-9)); }, p.ki));
    // The plain search's hair is 1e-12 + p / c2, p = 1e-12 * (1 + |m|): a distance d clears it
    // where (d - 1e-12) * c2 > p, and, rounded, where that holds with a thousandth to spare. So
    // no quotient, and only lanes the plain search settles alike are settled (c2 > 1e-4 wherever
    // the latitude settles, so its sign does not turn the test).
    const v128_t m = wasm_f64x2_div(p.nx, wasm_f64x2_sqrt(c2));
    const v128_t need =
        wasm_f64x2_mul(wasm_f64x2_mul(tiny, wasm_f64x2_add(one, wasm_f64x2_abs(m))), wasm_f64x2_splat(1.001));
    const auto clear = [&](v128_t d) { return wasm_f64x2_gt(wasm_f64x2_mul(wasm_f64x2_sub(d, tiny), c2), need); };
    const int south = wasm_i64x2_bitmask(wasm_f64x2_lt(p.ny, zero));
    p.side[0] = south & 1, p.side[1] = south >> 1;
    const v128_t lon_ok = step_guess_simd(c.columns[p.side[0]], c.columns[p.side[1]], m, clear, p.kj);
    p.settled = wasm_i64x2_bitmask(wasm_v128_and(lat_ok, lon_ok));
    return on_ball;
}

// Lane n of the pair to the frame.
static inline __attribute__((always_inline)) void pair_pixel(const Ball& b, const IndexTables& tables, uint8_t* px,
                                                             const PairSteps& p, int n) {
    int32_t i, j;
    if (p.settled >> n & 1) {
        i = tables.latitude.index[p.ki[n]];
        j = tables.longitude[p.side[n]].index[p.kj[n]];
    } else if (n == 0) {
        texel_indices(tables, wasm_f64x2_extract_lane(p.nx, 0), wasm_f64x2_extract_lane(p.ny, 0),
                      wasm_f64x2_extract_lane(p.nz, 0), &i, &j);
    } else {
        texel_indices(tables, wasm_f64x2_extract_lane(p.nx, 1), wasm_f64x2_extract_lane(p.ny, 1),
                      wasm_f64x2_extract_lane(p.nz, 1), &i, &j);
    }
    put_texel(b, px, i, j, n == 0 ? wasm_f64x2_extract_lane(p.e, 0) : wasm_f64x2_extract_lane(p.e, 1));
}

// Four pixels a turn as two independent pairs, so that one pair's roots and quotients overlap
// the other's.
void ball_row_simd(const Ball& b, const IndexTables& tables, uint8_t* line, int32_t left, int32_t right, double dy) {
    const double dy2 = dy * dy;
    const double bx = dy * b.a2x, by = dy * b.a2y, bz = dy * b.a2z;
    RowConstants c;
    c.dy2 = wasm_f64x2_splat(dy2), c.r2 = wasm_f64x2_splat(b.r2), c.r = wasm_f64x2_splat(b.r);
    c.cx = wasm_f64x2_splat(b.cx);
    c.a1x = wasm_f64x2_splat(b.a1x), c.a1y = wasm_f64x2_splat(b.a1y), c.a1z = wasm_f64x2_splat(b.a1z);
    c.a3x = wasm_f64x2_splat(b.a3x), c.a3y = wasm_f64x2_splat(b.a3y), c.a3z = wasm_f64x2_splat(b.a3z);
    c.bx = wasm_f64x2_splat(bx), c.by = wasm_f64x2_splat(by), c.bz = wasm_f64x2_splat(bz);
    // Squared distances from the centre below which r - sqrt(d2) >= 1.5 with room to spare for
    // the root's and the difference's rounding.
    c.solid = wasm_f64x2_splat(b.r >= 1.5 ? (b.r - 1.5) * (b.r - 1.5) * (1 - 1e-12) : -1.0);
    c.rows = tables.latitude_buckets.at;
    c.columns[0] = tables.longitude_buckets[0].at, c.columns[1] = tables.longitude_buckets[1].at;
    int32_t col = left;
    for (; col + 4 <= right; col += 4) {
        PairSteps p0, p1;
        const int on0 = pair_steps(c, col, p0);
        const int on1 = pair_steps(c, col + 2, p1);
        if (on0 & 1) pair_pixel(b, tables, line + col, p0, 0);
        if (on0 & 2) pair_pixel(b, tables, line + col + 1, p0, 1);
        if (on1 & 1) pair_pixel(b, tables, line + col + 2, p1, 0);
        if (on1 & 2) pair_pixel(b, tables, line + col + 3, p1, 1);
    }
    for (; col < right; ++col) ball_pixel(b, tables, line, col, dy2, bx, by, bz);
}
