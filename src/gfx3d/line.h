// The anti-aliased, thick, intensity-ramped line, blended into an 8-bit frame whose indices are
// read as brightness.
#pragma once
#include <cstdint>

// Edge codes: high nibble 1 keeps coordinate <= bound, 2 keeps >= bound; low nibble 1 is x, 2 is y.
constexpr int clip_right = 17;
constexpr int clip_bottom = 18;
constexpr int clip_left = 33;
constexpr int clip_top = 34;

// Clips the segment (xa, ya)-(xb, yb) in place against one edge. Returns -1 when the whole
// segment lies beyond it (or the code is unknown), 0 otherwise.
int clip_segment(float* xa, float* ya, float* xb, float* yb, float bound, int edge_code);

// Draws from (x0, y0) with intensity c0 to (x1, y1) with intensity c1, half-width w, into a
// width x height frame (pitch = width).
void draw_line(uint8_t* frame, float x0, float y0, float x1, float y1, int c0, int c1, float w, int width,
               int height);
