#include "scenes/stream/head_pipeline.h"

#include <cmath>
#include <cstring>

#include "core/beat_windows.h"
#include "core/flashing.h"
#include "core/random.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"

Vec4 particle_ring[particle_count];
int particle_ring_index = 0;
Vec4 view_particles[particle_count];
Vec4 projected_particles[particle_count];
Vec4 view_offset = {0.0, 0.0, -100.0, 1.0};

static double random_angle() { return show_rand() * (1.0 / 32767) * turn::full; }

void head_pipeline_reset(double start_ring_radius) {
    // Far behind the mesh; only launched particles ever come into view.
    for (Vec4& p : particle_ring) {
        double a = random_angle();
        p = {start_ring_radius * cosine(a), start_ring_radius * sine(a), 400.0, 1.0};
    }
    view_offset = {0.0, 0.0, -100.0, 1.0};
    mesh_angles = {0.0, 0.0, 0.0, 1.0};
    particle_ring_index = 0;
}

void particles_drift_and_launch(int time_ms, int delta_ms) {
    for (Vec4& p : particle_ring) p.z = p.z + delta_ms * 0.025;
    if (beat_active(time_ms) != 1) return;
    for (int n = 0; n < 4; ++n) {
        double a = random_angle();
        Vec4& p = particle_ring[particle_ring_index];
        if (++particle_ring_index > particle_count - 1) particle_ring_index = 0;
        p = {7.0 * cosine(a), 7.0 * sine(a), 18.75, 1.0};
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
    matrix_perspective(&mesh_matrix, static_cast<float>(turn::quarter), 100.0f, 500.0f);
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
        double radius = m.radius_factor * (1.0 / p.z) / p.w;
        if (flashing_form.reduced && radius > m.reduced_radius) radius = m.reduced_radius;
        m.glow_ball(frame, static_cast<float>(m.scale * p.x / p.w + m.x_offset),
                    static_cast<float>(m.scale * p.y / p.w + m.y_offset + m.lift), static_cast<float>(radius));
    }
}
