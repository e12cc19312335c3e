#include "scenes/stream/figure.h"

#include <cstring>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/bytes.h"
#include "gfx2d/glow_ball.h"
#include "gfx3d/line.h"
#include "gfx3d/mesh.h"
#include "scenes/stream/head_pipeline.h"
#include "scenes/stream/testing.h"

namespace {

struct Key {
    double x, y;
};

constexpr int key_count = 160;
constexpr int track_count = 12;
constexpr int head_track = 12;
constexpr int last_evaluated_key = 157;  // the cubic reads keys f - 1 to f + 2
constexpr int origin_ms = 64413;         // key k of every track stands at origin + 200 k

Key* keys[13];
int key_index = 2;

const uint8_t* (*const track_data[track_count])() = {
    asset_track_0, asset_track_1, asset_track_2, asset_track_3, asset_track_4,  asset_track_5,
    asset_track_6, asset_track_7, asset_track_8, asset_track_9, asset_track_10, asset_track_11,
};

bool single_values(int track) { return track == 8 || track == 9; }

// One coordinate of one track at interval f, fraction t.
float evaluate(int track, bool y, int f, float t) {
    const Key* k = keys[track];
    auto at = [&](int i) { return static_cast<float>(y ? k[i].y : k[i].x); };
    return cubic_interpolate(at(f - 1), at(f), at(f + 1), at(f + 2), t);
}

struct Segment {
    int from, to;
    bool to_bottom;  // `to` is track 8 or 9: its x on the row just below the frame
    float half_width_hi;
};

// The spine, the arms out from the neck, the legs down from the hip and out of the frame.
const Segment segments[11] = {
    {0, 1, false, 4.0f},  {2, 0, false, 3.0f},  {0, 3, false, 3.0f}, {4, 2, false, 2.5f},
    {3, 5, false, 2.5f},  {6, 4, false, 2.0f},  {5, 7, false, 2.0f}, {1, 10, false, 3.5f},
    {1, 11, false, 3.5f}, {10, 8, true, 3.5f}, {11, 9, true, 3.5f},
};

// Per mode: the frame, the head's scale from high-res pixels, and the particles' depth limit.
struct FigureForm {
    Mode mode;
    double head_scale;
    double visible_below_z;
    void (*glow_ball)(uint8_t* frame, float x, float y, float r);
};

const FigureForm form_hi = {
    .mode = mode_hi,
    .head_scale = 1.0,
    .visible_below_z = -50.0,
    .glow_ball = glow_ball_hi,
};
const FigureForm form_lo = {
    .mode = mode_lo,
    .head_scale = 0.5,
    .visible_below_z = -60.0,
    .glow_ball = glow_ball_lo,
};

int layer(const FigureForm& f, int time_ms, int delta_ms, uint8_t* frame) {
    float neck_x, neck_y, angle_x, angle_y;
    figure_draw(frame, origin_ms, time_ms, &neck_x, &neck_y, &angle_x, &angle_y, f.mode);
    mesh_angles.x = angle_x;
    mesh_angles.y = angle_y;

    particles_drift_and_launch(time_ms, delta_ms);
    mesh_transform_and_project();

    // The head sits on the neck (low-res units), lifted by 32 high-res pixels. The scales are
    // powers of two, so scaling the sums gives the same doubles as scaling each term.
    const double nx = neck_x, ny = neck_y, k = f.head_scale;
    for (int32_t i = 0; i < mesh_vertex_count; ++i) {
        Vec4& v = mesh_screen_vertices[i];
        v = {(v.x / v.w + 2 * nx) * k, (v.y / v.w + 2 * ny - 32) * k, 0.0, 1.0};
    }
    mesh_draw_faces(frame, f.mode.width, f.mode.height);
    draw_particles(frame, {.scale = k,
                           .x_offset = 2 * nx * k,
                           .y_offset = 2 * ny * k,
                           .lift = -32 * k,
                           .radius_factor = k,
                           .visible_below_z = f.visible_below_z,
                           .glow_ball = f.glow_ball,
                           .reduced_radius = f.mode.height * reduced_ball_share});
    return 0;
}

}  // namespace

int figure_prepare() {
    for (Key*& k : keys) {
        k = static_cast<Key*>(arena_alloc_aligned(key_count * static_cast<int32_t>(sizeof(Key))));
        if (!k) return 0;
    }
    for (int track = 0; track < track_count; ++track) {
        const uint8_t* data = track_data[track]();
        for (int i = 0; i < key_count; ++i) {
            if (single_values(track))
                keys[track][i] = {static_cast<double>(read_i32(data + 4 * i)), 0.0};
            else
                keys[track][i] = {static_cast<double>(read_i32(data + 8 * i)),
                                  static_cast<double>(read_i32(data + 8 * i + 4))};
        }
    }
    // The head holds its first pose until key 22, where the dance starts, and rests at the end.
    Key* head = keys[head_track];
    for (int i = 0; i < 22; ++i) head[i] = {head_angle_table[0][1], head_angle_table[0][2]};
    for (int r = 0; r < 130; ++r) head[22 + r] = {head_angle_table[r][1], head_angle_table[r][2]};
    for (int i = 152; i < key_count; ++i) head[i] = {head_angle_table[128][1], head_angle_table[128][2]};
    key_index = 2;
    return 1;
}

void figure_draw(uint8_t* frame, int origin, int time_ms, float* neck_x, float* neck_y, float* angle_x,
                 float* angle_y, const Mode& mode) {
    const int64_t e = int64_t{time_ms} - origin;
    int64_t k = key_index;
    while (e > 200 * k) ++k;
    int64_t f = k - 1;
    float t;
    if (e <= 200) {
        // Before the second key there is no key before the interval: hold the pose of key 1.
        // Stepping back one key a call would otherwise read below key 0.
        f = 1;
        t = 0.0f;
    } else {
        t = static_cast<float>(static_cast<double>(static_cast<float>(e - 200 * f)) * 0.005f);
    }
    key_index = static_cast<int>(f);
    if (f > last_evaluated_key) {
        *neck_x = *neck_y = *angle_x = *angle_y = 0.0f;
        return;
    }
    const int fi = static_cast<int>(f);

    float x[track_count], y[track_count];
    for (int track = 0; track < track_count; ++track) {
        x[track] = evaluate(track, false, fi, t);
        y[track] = single_values(track) ? 0.0f : evaluate(track, true, fi, t);
    }
    const float scale = static_cast<float>(mode.scale);
    const float bottom = static_cast<float>(mode.height);
    for (const Segment& s : segments) {
        float x1 = x[s.to] * scale;
        float y1 = s.to_bottom ? bottom : y[s.to] * scale;
        // Halving and doubling are exact, so the high-res widths come back as written.
        float w = s.half_width_hi * 0.5f * scale;
        draw_line(frame, x[s.from] * scale, y[s.from] * scale, x1, y1, 255, 255, w, mode.width, mode.height);
    }
    *neck_x = x[0];
    *neck_y = y[0];
    *angle_x = evaluate(head_track, false, fi, t);
    *angle_y = evaluate(head_track, true, fi, t);
}

int figure_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_hi, time_ms, delta_ms, frame);
}
int figure_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_lo, time_ms, delta_ms, frame);
}

int figure_key_for_tests() { return key_index; }
