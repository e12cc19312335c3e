// The head and particle pipeline the mesh scene and the figure scene share: a ring of particles
// drifting toward the viewer and launched on the music's beats, the mesh turned by its angles,
// both moved in front of the viewer and projected, then drawn by the calling scene's mapping.
// The ring, its cursor and the view offset carry on from one scene into the other.
#pragma once
#include <cstdint>

#include "gfx3d/matrix.h"

constexpr int particle_count = 512;
// Reduced-flashing form: the largest glow ball's radius as a share of the frame height. Its disc
// is a fifth of a quarter of a 10-degree field (a third of the frame's width and height), so even
// a few balls passing the camera at once do not flash over that much.
constexpr double reduced_ball_share = 0.05;

extern Vec4 particle_ring[particle_count];        // model space; launches overwrite them in turn
extern int particle_ring_index;                    // the particle the next launch takes
extern Vec4 view_particles[particle_count];       // per frame: after rotation and translation
extern Vec4 projected_particles[particle_count];  // per frame: after projection
extern Vec4 view_offset;                          // where the mesh sits in front of the viewer

// Fills the ring far behind the mesh at `start_ring_radius` (one random angle a particle, in
// ring order) and resets the view offset, the mesh angles and the ring cursor.
void head_pipeline_reset(double start_ring_radius);

// The pipeline both scenes run once a frame, after setting the mesh angles. First the ring
// drifts toward the viewer and, inside a beat window, four particles are launched:
void particles_drift_and_launch(int time_ms, int delta_ms);
// then the normals, particles and vertices are turned by the mesh angles, particles and vertices
// moved by the view offset, and copies of them projected (screen vertices before mapping):
void mesh_transform_and_project();
// Once the scene has mapped the screen vertices to pixels, the faces are drawn in order,
void mesh_draw_faces(uint8_t* frame, int width, int height);

// and over them, without a depth test, every particle whose view z is below the limit, as a glow
// ball at x = scale X / W + x_offset, y = scale Y / W + y_offset + lift, radius
// radius_factor (1 / Z) / W, from its projected (X, Y, Z, W); in the reduced-flashing form at
// most reduced_radius, so a ball passing the camera does not flash over a large area.
struct ParticleMapping {
    double scale, x_offset, y_offset, lift, radius_factor, visible_below_z;
    void (*glow_ball)(uint8_t* frame, float x, float y, float r);
    double reduced_radius;
};
void draw_particles(uint8_t* frame, const ParticleMapping& mapping);
