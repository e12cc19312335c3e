#include "scenes/stream/sphere.h"

#include <cmath>
#include <cstdint>

#include "gfx2d/fractal_cloud.h"
#include "gfx2d/pictures.h"
#include "gfx3d/line.h"
#include "shell/arena.h"
#include "shell/heap.h"
#include "shell/numeric.h"

namespace {

struct SphereForm {
    int32_t width, height;
    double centre_x, centre_y, radius;
    int32_t bough_x;                  // picture 7's column; its row is the slide offset
    int32_t caption_x, caption_y;     // picture 11
    double knot_x;                    // the strokes hang from (knot_x, slide + knot_y)
    int32_t knot_y, stroke_bottom;    // ... to row slide + stroke_bottom
    double stroke_swing;              // sideways reach of the strokes' lower ends
    double slide_speed;               // px per ms from 20000 ms
    double drift_x, drift_y;          // px per ms from 25000 ms
    void (*bough)(int picture, int x, int y, uint8_t* frame);
    void (*caption)(int picture, int x, int y, uint8_t* frame, int brightness);
    void (*ball)(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset);
};

struct SphereState {
    double caption;  // brightness 0..255
    double swing;    // phase, radians
    double slide;    // rows, negative once the bough slides up
    Sphere* sphere;
};

const double full_turn = 6.283184;
const double half_turn = 3.141592;
const double quarter_turn = 1.570796;
const double three_quarter_turn = 4.712388;

// Shared by both forms: only one of them runs in a show.
Vec4 angles = {quarter_turn, 0.0, 0.0, 1.0};
Matrix4 scratch;

SphereState state_hi = {0.0, 0.0, 0.0, nullptr};
SphereState state_lo = {0.0, 0.0, 0.0, nullptr};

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
            const double latitude = std::asin(nz);
            const double m = nx / std::cos(latitude);
            double longitude = std::acos(m);
            if (ny < 0) longitude = full_turn - longitude;
            // A normal at the pole gives latitude index 256 and longitude 6.283184 gives column
            // 256: the first is held on the last row, the second wraps to column 0.
            int32_t i = nearest_int((latitude + quarter_turn) * 81.48734781601175);
            if (i > 255) i = 255;
            if (i < 0) i = 0;
            const int32_t j = nearest_int(longitude * 40.743673908005874) & 255;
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
    uint8_t* texture = static_cast<uint8_t*>(arena_alloc(65536));
    if (!texture) return 0;
    fractal_cloud(texture, cloud_seed, cloud_roughness);
    Sphere* s = sphere_create(texture, 1);
    if (!s) return 0;
    s->position.x = f.centre_x;
    s->position.y = f.centre_y;
    s->radius_vector = {f.radius, 0.0, 0.0, 0.0};
    angles = {quarter_turn, 0.0, 0.0, 1.0};
    st.sphere = s;
    return 1;
}

void sphere_layer(const SphereForm& f, SphereState& st, int32_t t, int32_t ms, uint8_t* frame) {
    Sphere* s = st.sphere;
    if (t < 20000) {
        st.caption += ms * 0.030000000003;
        if (st.caption > 255) st.caption = 255;
        st.swing += ms * 0.0004;
        if (st.swing > full_turn) st.swing -= full_turn;
        angles.y = half_turn * std::cos(st.swing) + quarter_turn;
        if (t > 15000) {
            st.caption -= ms * 0.120000000048;
            if (st.caption < 0) st.caption = 0;
        }
    } else {
        angles.x += ms * 0.0003333333333333333;
        angles.y -= ms * 0.001;
        if (angles.x > full_turn) angles.x -= full_turn;
        if (angles.y < 0) angles.y += full_turn;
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

    f.bough(7, f.bough_x, y, frame);
    if (st.caption > 0) f.caption(11, f.caption_x, f.caption_y, frame, b);
    const float top_y = static_cast<float>(y + f.knot_y);
    const float bottom_y = static_cast<float>(y + f.stroke_bottom);
    const float knot_x = static_cast<float>(f.knot_x);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * std::cos(angles.y + three_quarter_turn)),
              bottom_y, 255, 255, 1.0f, f.width, f.height);
    draw_line(frame, knot_x, top_y, static_cast<float>(f.knot_x + f.stroke_swing * std::cos(angles.y + quarter_turn)),
              bottom_y, 255, 255, 1.0f, f.width, f.height);
    f.ball(frame, s, uo, vo);
}

const SphereForm form_hi = {640, 480, 380, 180, 50, 301, 182, 300, 380, 95, 130, 2,
                            0.05999999999879999, -0.006, 0.006, blit_opaque, blit_dimmed, sphere_draw_hi};
const SphereForm form_lo = {320, 240, 190, 90, 25, 150, 91, 150, 190, 47, 65, 1,
                            0.030000000003, -0.003, 0.003, blit_opaque_half, blit_dimmed_half, sphere_draw_lo};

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
        wave[k] = std::sin(angle);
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
    draw_ball(frame, sphere, u_offset, v_offset, 640, 480);
}

void sphere_draw_lo(uint8_t* frame, const Sphere* sphere, int32_t u_offset, int32_t v_offset) {
    draw_ball(frame, sphere, u_offset, v_offset, 320, 240);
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

Sphere* sphere_for_tests(int hi_res) { return (hi_res ? state_hi : state_lo).sphere; }
const Vec4& sphere_angles_for_tests() { return angles; }
SphereMotion sphere_motion_for_tests(int hi_res) {
    const SphereState& st = hi_res ? state_hi : state_lo;
    return {st.caption, st.swing, st.slide};
}
