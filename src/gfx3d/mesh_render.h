// Flat-shaded, depth-buffered triangle fill for the mesh's faces.
#pragma once
#include <cstdint>

struct MeshFace;

// width x height depth values, row-major like the frame; larger is nearer.
extern float* depth_buffer;

// Takes the buffer from the arena and clears it; 0 when the arena runs out.
int depth_buffer_create(int width, int height);
// Every entry to -1000000, below anything a face writes.
void depth_buffer_clear(int width, int height);
// Fills one face from its screen vertices (x, y) with the depth test on its view vertices' z, in
// the colour trunc(|normal z| x 255), which it also stores in the face. Only faces that run
// clockwise on the screen are filled.
void draw_face(uint8_t* frame, MeshFace* face, int width, int height);
