#include "scenes/stream/mesh_scene.h"

#include <cmath>

#include "core/mode.h"
#include "core/random.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx2d/glow_ball.h"
#include "gfx3d/mesh.h"
#include "scenes/stream/head_pipeline.h"

uint32_t mesh_scene_seed = 0;

namespace {

struct MeshSceneForm {
    Mode mode;
    double centre_x, centre_y;
    double scale;             // applied before the division by w
    double visible_below_z;   // particles nearer than this (view z) are dropped
    double radius_factor;
    double start_ring_radius;
    void (*glow_ball)(uint8_t* frame, float x, float y, float r);
};

const MeshSceneForm form_hi = {
    .mode = mode_hi,
    .centre_x = 320.0,
    .centre_y = 240.0,
    .scale = 1.0,
    .visible_below_z = -50.0,
    .radius_factor = 1.0,
    .start_ring_radius = 7.5,
    .glow_ball = glow_ball_hi,
};
const MeshSceneForm form_lo = {
    .mode = mode_lo,
    .centre_x = 160.0,
    .centre_y = 120.0,
    .scale = 0.5,
    .visible_below_z = -60.0,
    .radius_factor = 0.5,
    .start_ring_radius = 25.0,
    .glow_ball = glow_ball_lo,
};

// Each twin keeps its own sway, from its preparation on.
double sway_phase_hi = 0.0;
double sway_phase_lo = 0.0;

int prepare(const MeshSceneForm& form, double& phase) {
    phase = 0.0;
    if (!mesh_load()) return 0;
    // Any seed does: the bump surface's preparation, later in the chain, seeds the sequence again.
    show_srand(mesh_scene_seed);
    head_pipeline_reset(form.start_ring_radius);
    return 1;
}

int layer(const MeshSceneForm& form, double& phase, int time_ms, int delta_ms, uint8_t* frame) {
    phase = phase + delta_ms * 0.001;
    if (phase > turn::full) phase -= turn::full;
    mesh_angles.x = sine(phase) * 0.2356194;
    mesh_angles.y = cosine(phase) * turn::eighth;

    particles_drift_and_launch(time_ms, delta_ms);
    mesh_transform_and_project();

    const double k = form.scale;
    for (int32_t i = 0; i < mesh_vertex_count; ++i) {
        Vec4& v = mesh_screen_vertices[i];
        v = {k * v.x / v.w + form.centre_x, k * v.y / v.w + form.centre_y, 0.0, 1.0};
    }
    mesh_draw_faces(frame, form.mode.width, form.mode.height);

    draw_particles(frame, {.scale = k,
                           .x_offset = form.centre_x,
                           .y_offset = form.centre_y,
                           .lift = 0.0,
                           .radius_factor = form.radius_factor,
                           .visible_below_z = form.visible_below_z,
                           .glow_ball = form.glow_ball,
                           .reduced_radius = form.mode.height * reduced_ball_share});
    return 0;
}

}  // namespace

int mesh_scene_prepare_hi() { return prepare(form_hi, sway_phase_hi); }
int mesh_scene_prepare_lo() { return prepare(form_lo, sway_phase_lo); }

int mesh_scene_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_hi, sway_phase_hi, time_ms, delta_ms, frame);
}

int mesh_scene_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_lo, sway_phase_lo, time_ms, delta_ms, frame);
}
