// Views into the stream scenes' state for the tests; the show itself never calls these.
#pragma once
#include <cstdint>

#include "gfx3d/matrix.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/sphere.h"

// Ball 32k + j (j = 0 the head) of worm k of a form as (x, y, depth, 0), and the form's
// ring radius of the facing phase.
const Vec4& worms_ball_for_tests(int hi_res, int ball);
double worms_ring_radius_for_tests(int hi_res);

// The key at which the current interpolation interval starts.
int figure_key_for_tests();

// The record and light map made by bump_prepare.
const BumpSurface* bump_surface_for_tests();
const uint8_t* bump_light_map_for_tests();
// The expansion's build from now on: -1 the processor's best (the show's), 0 the plain build, 1
// the AVX2 build. False (nothing changed) where this build or processor has no AVX2.
bool bump_avx2_for_tests(int form);

// A form's record, the shared angles, and a form's caption brightness, swing phase and
// slide offset.
struct SphereMotion {
    double caption;
    double swing;
    double slide;
};
Sphere* sphere_for_tests(int hi_res);
// The texture row and column of a normal as the ball takes them (from its step tables, or worked
// out straight from the formulas when `direct`).
void sphere_texel_indices_for_tests(double nx, double ny, double nz, int32_t* i, int32_t* j, int direct);
// The ball's row kernel from now on: -1 the processor's best (the show's), 0 the plain one, 1 the
// AVX2 one. False (nothing changed) where this build or processor has no AVX2.
bool sphere_avx2_for_tests(int form);
const Vec4& sphere_angles_for_tests();
SphereMotion sphere_motion_for_tests(int hi_res);

// The lookup's build from now on: -1 the processor's best (the show's), 0 the plain build, 1 the
// AVX2 build. False (nothing changed) where this build or processor has no AVX2.
bool displace_avx2_for_tests(int form);
