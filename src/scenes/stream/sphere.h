// The textured ball's record. It lives here on its own so that the matrix code can fill in the
// axes without depending on the sphere scene.
#pragma once
#include <cstdint>

#include "gfx3d/matrix.h"

struct Sphere {
    Vec4 position;       // x = centre column, y = centre row
    Vec4 first_axis;     // ball-space direction of one pixel step right on screen
    Vec4 second_axis;    // one pixel step down
    Vec4 third_axis;     // from the screen towards the viewer
    Vec4 radius_vector;  // the radius is the length of (x, y, z); y and z stay 0
    uint8_t* texture;    // 256 x 256, row = v, column = u
    uint16_t* u_table;   // 256 x 256, row = latitude index, column = longitude index
    uint16_t* v_table;
};
