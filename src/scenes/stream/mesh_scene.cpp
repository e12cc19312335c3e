#include "scenes/stream/mesh_scene.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "gfx2d/glow_ball.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"
#include "shell/random.h"
#include "shell/timeline.h"

Vec4 particle_ring[particle_count];
int particle_ring_index = 0;
Vec4 view_particles[particle_count];
Vec4 projected_particles[particle_count];
Vec4 view_offset = {0.0, 0.0, -100.0, 1.0};

namespace {

struct MeshSceneForm {
    int width, height;
    double centre_x, centre_y;
    double scale;             // applied before the division by w
    double visible_below_z;   // particles nearer than this (view z) are dropped
    double radius_factor;
    double start_ring_radius;
    void (*glow_ball)(uint8_t* frame, float x, float y, float r);
};

const MeshSceneForm form_hi = {640, 480, 320.0, 240.0, 1.0, -50.0, 1.0, 7.5, glow_ball_hi};
const MeshSceneForm form_lo = {320, 240, 160.0, 120.0, 0.5, -60.0, 0.5, 25.0, glow_ball_lo};

// Each twin keeps its own sway; it runs on from program start and is never reset.
double sway_phase_hi = 0.0;
double sway_phase_lo = 0.0;

double random_angle() { return show_rand() * (1.0 / 32767) * 6.283184; }

int prepare(const MeshSceneForm& form) {
    if (!mesh_load()) return 0;
    // Any seed does: the bump surface's preparation, later in the chain, seeds the sequence again.
    show_srand(static_cast<uint32_t>(std::time(nullptr)));
    // Far behind the mesh; only launched particles ever come into view.
    for (Vec4& p : particle_ring) {
        double a = random_angle();
        p = {form.start_ring_radius * std::cos(a), form.start_ring_radius * std::sin(a), 400.0, 1.0};
    }
    view_offset = {0.0, 0.0, -100.0, 1.0};
    mesh_angles = {0.0, 0.0, 0.0, 1.0};
    particle_ring_index = 0;
    return 1;
}

int layer(const MeshSceneForm& form, double& phase, int time_ms, int delta_ms, uint8_t* frame) {
    phase = phase + delta_ms * 0.001;
    if (phase > 6.283184) phase -= 6.283184;
    mesh_angles.x = std::sin(phase) * 0.2356194;
    mesh_angles.y = std::cos(phase) * 0.785398;

    particles_drift_and_launch(time_ms, delta_ms);
    mesh_transform_and_project();

    const double k = form.scale;
    for (int32_t i = 0; i < mesh_vertex_count; ++i) {
        Vec4& v = mesh_screen_vertices[i];
        v = {k * v.x / v.w + form.centre_x, k * v.y / v.w + form.centre_y, 0.0, 1.0};
    }
    mesh_draw_faces(frame, form.width, form.height);

    draw_particles(frame, {k, form.centre_x, form.centre_y, 0.0, form.radius_factor, form.visible_below_z,
                           form.glow_ball});
    return 0;
}

}  // namespace

void particles_drift_and_launch(int time_ms, int delta_ms) {
    for (Vec4& p : particle_ring) p.z = p.z + delta_ms * 0.025;
    if (beat_active(time_ms) != 1) return;
    for (int n = 0; n < 4; ++n) {
        double a = random_angle();
        Vec4& p = particle_ring[particle_ring_index];
        if (++particle_ring_index > particle_count - 1) particle_ring_index = 0;
        p = {7.0 * std::cos(a), 7.0 * std::sin(a), 18.75, 1.0};
    }
}

void mesh_transform_and_project() {
    std::memcpy(view_particles, particle_ring, sizeof view_particles);
    std::memcpy(mesh_view_vertices, mesh_base_vertices, sizeof(Vec4) * static_cast<size_t>(mesh_vertex_count));
    std::memcpy(mesh_work_normals, mesh_base_normals, sizeof(Vec4) * static_cast<size_t>(mesh_face_count));

    matrix_identity(&mesh_matrix);
    matrix_rotate(&mesh_matrix, &mesh_angles);
    transform_vertices(&mesh_matrix, mesh_work_normals, mesh_face_count);
    transform_vertices(&mesh_matrix, view_particles, particle_count);
    transform_vertices(&mesh_matrix, mesh_view_vertices, mesh_vertex_count);

    matrix_identity(&mesh_matrix);
    matrix_translate(&mesh_matrix, &view_offset);
    transform_vertices(&mesh_matrix, view_particles, particle_count);
    transform_vertices(&mesh_matrix, mesh_view_vertices, mesh_vertex_count);

    std::memcpy(projected_particles, view_particles, sizeof projected_particles);
    std::memcpy(mesh_screen_vertices, mesh_view_vertices, sizeof(Vec4) * static_cast<size_t>(mesh_vertex_count));

    matrix_identity(&mesh_matrix);
    matrix_perspective(&mesh_matrix, 1.570796f, 100.0f, 500.0f);
    transform_vertices(&mesh_matrix, projected_particles, particle_count);
    transform_vertices(&mesh_matrix, mesh_screen_vertices, mesh_vertex_count);
}

void mesh_draw_faces(uint8_t* frame, int width, int height) {
    depth_buffer_clear(width, height);
    for (int32_t k = 0; k < mesh_face_count; ++k) draw_face(frame, &mesh_faces[k], width, height);
}

void draw_particles(uint8_t* frame, const ParticleMapping& m) {
    for (int i = 0; i < particle_count; ++i) {
        if (!(view_particles[i].z < m.visible_below_z)) continue;
        const Vec4& p = projected_particles[i];
        m.glow_ball(frame, static_cast<float>(m.scale * p.x / p.w + m.x_offset),
                    static_cast<float>(m.scale * p.y / p.w + m.y_offset + m.lift),
                    static_cast<float>(m.radius_factor * (1.0 / p.z) / p.w));
    }
}

int mesh_scene_prepare_hi() { return prepare(form_hi); }
int mesh_scene_prepare_lo() { return prepare(form_lo); }

int mesh_scene_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_hi, sway_phase_hi, time_ms, delta_ms, frame);
}

int mesh_scene_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    return layer(form_lo, sway_phase_lo, time_ms, delta_ms, frame);
}
