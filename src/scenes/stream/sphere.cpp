#include "scenes/stream/sphere.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/heap.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/rates.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx2d/fractal_cloud.h"
#include "gfx2d/pictures.h"
#include "gfx3d/line.h"
#include "scenes/stream/testing.h"

namespace {

struct SphereForm {
    Mode mode;
    double centre_x, centre_y, radius;
    int32_t bough_x;                  // the bough's column; its row is the slide offset
    int32_t caption_x, caption_y;     // the caption's corner
    double knot_x;                    // the strokes hang from (knot_x, slide + knot_y)
    int32_t knot_y, stroke_bottom;    // ... to row slide + stroke_bottom
    double stroke_swing;              // sideways reach of the strokes' lower ends
    double slide_speed;               // px per ms from 20000 ms
    double drift_x, drift_y;          // px per ms from 25000 ms
    void (*bough)(int picture, int x, int y, uint8_t* frame);
    void (*caption)(int picture, int x, int y, uint8_t* frame, int brightness);
};

struct SphereState {
    double caption;  // brightness 0..255
    double swing;    // phase, radians
    double slide;    // rows, negative once the bough slides up
    Sphere* sphere;
};

// Shared by both forms: only one of them runs in a show.
Vec4 angles = {turn::quarter, 0.0, 0.0, 1.0};
Matrix4 scratch;

SphereState state_hi = {0.0, 0.0, 0.0, nullptr};
SphereState state_lo = {0.0, 0.0, 0.0, nullptr};

const double latitude_scale = 81.48734781601175;
const double longitude_scale = 40.743673908005874;

// The texture row (latitude) and column (longitude) of a normal, straight from their formulas. A
// normal at the pole gives latitude index 256 and longitude 6.283184 gives column 256: the first
// is held on the last row, the second wraps to column 0.
int32_t latitude_index(double latitude) {
    int32_t i = nearest_int((latitude + turn::quarter) * latitude_scale);
    if (i > 255) i = 255;
    if (i < 0) i = 0;
    return i;
}

int32_t longitude_index(double m, double ny) {
    double longitude = arccosine(m);
    if (ny < 0) longitude = turn::full - longitude;
    return nearest_int(longitude * longitude_scale) & 255;
}

void texel_indices_direct(double nx, double ny, double nz, int32_t* i, int32_t* j) {
    const double latitude = arcsine(nz);
    *i = latitude_index(latitude);
    *j = longitude_index(nx / cosine(latitude), ny);
}

// Both indices are steps of one variable each: the row of nz alone, the column of
// m = nx / cos(asin(nz)) and the sign of ny. A table holds where each step lies (worked out once)
// and the index the direct formulas give between two steps. A pixel whose
// variable lies well clear of every step takes its index from the table; one within a hair of a
// step (or near a pole) is worked out directly. The hair is far wider than the rounding of the
// direct formulas, so both ways give the same index for every normal.
struct StepTable {
    static constexpr int buckets = 4096;  // over -2 .. 2
    static constexpr int capacity = 264;
    int16_t first[buckets];     // the steps at or below the bucket's start
    double step[capacity + 1];  // ascending, then +infinity
    uint8_t index[capacity + 1];  // index[k] holds from step[k - 1] to step[k]
    int count;
};

int bucket_of(double x) { return static_cast<int>((x + 2.0) * (StepTable::buckets / 4.0)); }

// A table from `n` steps (any order; -1 and 1 are added, where acos and asin stop) and the direct
// formula of the index.
template <typename Index>
void build_steps(StepTable& t, double* steps, int n, Index direct) {
    steps[n++] = -1.0;
    steps[n++] = 1.0;
    std::sort(steps, steps + n);
    t.count = n;
    for (int k = 0; k < n; ++k) t.step[k] = steps[k];
    t.step[n] = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= n; ++k) {
        const double below = k == 0 ? -1.5 : t.step[k - 1];
        const double above = k == n ? 1.5 : t.step[k];
        t.index[k] = static_cast<uint8_t>(direct(k == 0 ? below : k == n ? above : 0.5 * (below + above)));
    }
    for (int b = 0, k = 0; b < StepTable::buckets; ++b) {
        const double start = -2.0 + b * (4.0 / StepTable::buckets);
        while (k < n && t.step[k] <= start) ++k;
        t.first[b] = static_cast<int16_t>(k);
    }
}

// The index of x from the table; false when x lies within `hair` of a step (or outside -2 .. 2).
bool step_lookup(const StepTable& t, double x, double hair, int32_t* out) {
    if (!(x > -2.0 && x < 2.0)) return false;
    // The bucket's count of steps, then on to the step just above x (back first, should the
    // bucket have been rounded up past a step).
    int k = t.first[bucket_of(x)];
    while (k > 0 && x < t.step[k - 1]) --k;
    while (x >= t.step[k]) ++k;
    if (x - (k > 0 ? t.step[k - 1] : -2.0) <= hair || t.step[k] - x <= hair) return false;
    *out = t.index[k];
    return true;
}

struct IndexTables {
    StepTable latitude;           // of nz
    StepTable longitude[2];       // of m: [0] ny >= 0, [1] ny < 0
};

IndexTables build_index_tables() {
    IndexTables t;
    double steps[StepTable::capacity];
    // The row steps where (asin(nz) + quarter) * scale crosses n + 1/2.
    int n = 0;
    for (int k = 0; k < 256; ++k)
        steps[n++] = sine((k + 0.5) / latitude_scale - turn::quarter);
    build_steps(t.latitude, steps, n, [](double nz) { return latitude_index(arcsine(nz)); });
    // The column steps where acos(m) * scale, or (full turn - acos(m)) * scale, crosses n + 1/2.
    for (int side = 0; side < 2; ++side) {
        n = 0;
        for (int k = 0; k < 512; ++k) {
            const double half = (k + 0.5) / longitude_scale;
            const double angle = side == 0 ? half : turn::full - half;
            if (angle >= 0 && angle <= 3.141592653589793) steps[n++] = cosine(angle);
        }
        build_steps(t.longitude[side], steps, n,
                    [side](double m) { return longitude_index(m, side == 0 ? 1.0 : -1.0); });
    }
    return t;
}

const IndexTables& index_tables() {
    static const IndexTables tables = build_index_tables();
    return tables;
}

inline void texel_indices(const IndexTables& t, double nx, double ny, double nz, int32_t* i, int32_t* j) {
    // Away from the poles: cos(asin(nz)) is sqrt(1 - nz^2) to within 1e-15 / (1 - nz^2) of m.
    const double c2 = 1.0 - nz * nz;
    if (c2 > 1e-4 && step_lookup(t.latitude, nz, 1e-9, i)) {
        const double m = nx / std::sqrt(c2);
        const double hair = 1e-12 + 1e-12 * (1.0 + std::fabs(m)) / c2;
        if (step_lookup(t.longitude[ny < 0 ? 1 : 0], m, hair, j)) return;
    }
    texel_indices_direct(nx, ny, nz, i, j);
}

void draw_ball(uint8_t* frame, const Sphere* s, int32_t u_offset, int32_t v_offset, int32_t width, int32_t height) {
    const Vec4& rv = s->radius_vector;
    const double r = std::sqrt(rv.x * rv.x + rv.y * rv.y + rv.z * rv.z);
    // Scaled a hair short of 1/r so every normal stays inside the unit ball and asin/acos stay defined.
    const double l = 1 / (r + 0.000001);
    const double a1x = s->first_axis.x * l, a1y = s->first_axis.y * l, a1z = s->first_axis.z * l;
    const double a2x = s->second_axis.x * l, a2y = s->second_axis.y * l, a2z = s->second_axis.z * l;
    const double a3x = s->third_axis.x * l, a3y = s->third_axis.y * l, a3z = s->third_axis.z * l;
    const double cx = s->position.x, cy = s->position.y;
    const double r2 = r * r;
    const uint16_t* ut = s->u_table;
    const uint16_t* vt = s->v_table;
    const uint8_t* texture = s->texture;
    const IndexTables& tables = index_tables();

    int32_t top = nearest_int(cy - r);
    if (top < 0) top = 0;
    int32_t bottom = nearest_int(cy + r + 1.5);
    if (bottom > height) bottom = height;
    for (int32_t row = top; row < bottom; ++row) {
        const double dy = row - cy;
        const double chord = r2 - dy * dy;
        if (chord < 0) continue;
        const double half = std::sqrt(chord);
        int32_t left = nearest_int(cx - half);
        if (left < 0) left = 0;
        int32_t right = nearest_int(cx + half + 1.5);
        if (right > width) right = width;
        const double dy2 = dy * dy;
        const double bx = dy * a2x, by = dy * a2y, bz = dy * a2z;
        uint8_t* line = frame + static_cast<int64_t>(row) * width;
        // Every term is evaluated directly, not stepped along the row, so each pixel is exactly
        // what its own formulas give.
        for (int32_t col = left; col < right; ++col) {
            const double dx = col - cx;
            const double q = r2 - dx * dx - dy2;
            if (q < 0) continue;
            const double z = std::sqrt(q);
            const double e = r - std::sqrt(dx * dx + dy2);
            const double nx = dx * a1x + bx + z * a3x;
            const double ny = dx * a1y + by + z * a3y;
            const double nz = dx * a1z + bz + z * a3z;
            int32_t i, j;
            texel_indices(tables, nx, ny, nz, &i, &j);
            const int32_t u = (ut[i * 256 + j] + u_offset) & 255;
            const int32_t v = (vt[i * 256 + j] + v_offset) & 255;
            const int32_t texel = texture[v * 256 + u];
            if (e >= 1.5) {
                line[col] = static_cast<uint8_t>(texel);
            } else {
                // The last pixel and a half of the silhouette blend over what lies behind.
                const int32_t k = nearest_int(e * 255 * 0.6666666666666666);
                line[col] = static_cast<uint8_t>(((256 - k) * line[col] + (k + 1) * texel) >> 8);
            }
        }
    }
}

int sphere_prepare(const SphereForm& f, SphereState& st) {
    index_tables();  // made now rather than on the first frame
    uint8_t* texture = static_cast<uint8_t*>(arena_alloc(65536));
    if (!texture) return 0;
    fractal_cloud(texture, cloud_seed, cloud_roughness);
    Sphere* s = sphere_create(texture, 1);
    if (!s) return 0;
    s->position.x = f.centre_x;
    s->position.y = f.centre_y;
    s->radius_vector = {f.radius, 0.0, 0.0, 0.0};
    angles = {turn::quarter, 0.0, 0.0, 1.0};
    st.sphere = s;
    return 1;
}

void sphere_layer(const SphereForm& f, SphereState& st, int32_t t, int32_t ms, uint8_t* frame) {
    Sphere* s = st.sphere;
    if (t < 20000) {
        st.caption += ms * rate_0_03;
        if (st.caption > 255) st.caption = 255;
        st.swing += ms * 0.0004;
        if (st.swing > turn::full) st.swing -= turn::full;
        angles.y = turn::half * cosine(st.swing) + turn::quarter;
        if (t > 15000) {
            st.caption -= ms * rate_0_12;
            if (st.caption < 0) st.caption = 0;
        }
    } else {
        angles.x += ms * 0.0003333333333333333;
        angles.y -= ms * 0.001;
        if (angles.x > turn::full) angles.x -= turn::full;
        if (angles.y < 0) angles.y += turn::full;
        st.slide -= f.slide_speed * ms;
    }
    if (t >= 25000) {
        s->radius_vector.x -= ms * 0.005;
        if (s->radius_vector.x < 0) s->radius_vector.x = 0;
        s->position.x += f.drift_x * ms;
        s->position.y += f.drift_y * ms;
    }

    matrix_identity(&scratch);
    matrix_rotate(&scratch, &angles);
    matrix_to_axes(&scratch, s);

    const int32_t uo = 255 - nearest_int(angles.y * 40.58451893180273);
    const int32_t vo = 255 - nearest_int(angles.x * 40.58451893180273);
    const int32_t y = nearest_int(st.slide);
    const int32_t b = nearest_int(st.caption);

    f.bough(picture_bough, f.bough_x, y, frame);
    if (st.caption > 0) f.caption(picture_caption, f.caption_x, f.caption_y, frame, b);
    const float top_y = static_cast<float>(y + f.knot_y);
    const float bottom_y = static_cast<float>(y + f.stroke_bottom);
    const float knot_x = static_cast<float>(f.knot_x);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * cosine(angles.y + turn::three_quarters)),
              bottom_y, 255, 255, 1.0f, f.mode.width, f.mode.height);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * cosine(angles.y + turn::quarter)),
              bottom_y, 255, 255, 1.0f, f.mode.width, f.mode.height);
    draw_ball(frame, s, uo, vo, f.mode.width, f.mode.height);
}

const SphereForm form_hi = {
    .mode = mode_hi,
    .centre_x = 380,
    .centre_y = 180,
    .radius = 50,
    .bough_x = 301,
    .caption_x = 182,
    .caption_y = 300,
    .knot_x = 380,
    .knot_y = 95,
    .stroke_bottom = 130,
    .stroke_swing = 2,
    .slide_speed = rate_0_06,
    .drift_x = -0.006,
    .drift_y = 0.006,
    .bough = blit_opaque,
    .caption = blit_dimmed,
};
const SphereForm form_lo = {
    .mode = mode_lo,
    .centre_x = 190,
    .centre_y = 90,
    .radius = 25,
    .bough_x = 150,
    .caption_x = 91,
    .caption_y = 150,
    .knot_x = 190,
    .knot_y = 47,
    .stroke_bottom = 65,
    .stroke_swing = 1,
    .slide_speed = rate_0_03,
    .drift_x = -0.003,
    .drift_y = 0.003,
    .bough = blit_opaque_half,
    .caption = blit_dimmed_half,
};

}  // namespace

Sphere* sphere_create(uint8_t* texture, int32_t strength) {
    Sphere* s = static_cast<Sphere*>(arena_alloc_aligned(sizeof(Sphere)));
    if (!s) return nullptr;
    uint8_t* height = static_cast<uint8_t*>(heap_alloc(65536));
    if (!height) return nullptr;
    // Six sine periods across the table each way: an egg-crate relief. The angle is a running sum.
    const double step = 0.147262125;
    double wave[256];
    double angle = 0.0;
    for (int32_t k = 0; k < 256; ++k) {
        wave[k] = sine(angle);
        angle += step;
    }
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j)
            height[i * 256 + j] = static_cast<uint8_t>(trunc_int(255 * (0.5 + 0.5 * wave[i] * wave[j])));
    uint16_t* ut = static_cast<uint16_t*>(arena_alloc(131072));
    uint16_t* vt = ut ? static_cast<uint16_t*>(arena_alloc(131072)) : nullptr;
    if (!vt) {
        heap_free(height);
        return nullptr;
    }
    // Each texel is fetched from a little way along the slope towards its right and lower neighbours.
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t i1 = (i + 1) & 255;
        for (int32_t j = 0; j < 256; ++j) {
            const int32_t j1 = (j + 1) & 255;
            const int64_t h = height[i * 256 + j];
            ut[i * 256 + j] = static_cast<uint16_t>((j + strength * (h - height[i * 256 + j1])) & 255);
            vt[i * 256 + j] = static_cast<uint16_t>((i + strength * (h - height[i1 * 256 + j])) & 255);
        }
    }
    heap_free(height);
    s->texture = texture;
    s->u_table = ut;
    s->v_table = vt;
    return s;
}

void sphere_draw_hi(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset) {
    draw_ball(frame, sphere, u_offset, v_offset, mode_hi.width, mode_hi.height);
}

void sphere_draw_lo(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset) {
    draw_ball(frame, sphere, u_offset, v_offset, mode_lo.width, mode_lo.height);
}

int sphere_prepare_hi() { return sphere_prepare(form_hi, state_hi); }
int sphere_prepare_lo() { return sphere_prepare(form_lo, state_lo); }

int sphere_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    sphere_layer(form_hi, state_hi, time_ms, delta_ms, frame);
    return 0;
}

int sphere_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    sphere_layer(form_lo, state_lo, time_ms, delta_ms, frame);
    return 0;
}

void sphere_texel_indices_for_tests(double nx, double ny, double nz, int32_t* i, int32_t* j, int direct) {
    if (direct)
        texel_indices_direct(nx, ny, nz, i, j);
    else
        texel_indices(index_tables(), nx, ny, nz, i, j);
}

Sphere* sphere_for_tests(int hi_res) { return (hi_res ? state_hi : state_lo).sphere; }
const Vec4& sphere_angles_for_tests() { return angles; }
SphereMotion sphere_motion_for_tests(int hi_res) {
    const SphereState& st = hi_res ? state_hi : state_lo;
    return {st.caption, st.swing, st.slide};
}
