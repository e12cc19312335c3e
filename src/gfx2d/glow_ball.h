// A soft ball that brightens the frame toward index 255: full strength at the centre, falling off
// with the square of the distance to nothing at the rim. Overlapping balls add up toward white.
#pragma once
#include <cstdint>

// One twin per mode; each clips to its frame (640 x 480 or 320 x 240, stride = width).
// Any radius is safe: one far beyond the frame brightens at most the whole frame, and a
// non-finite centre or radius draws nothing.
void glow_ball_hi(uint8_t* frame, float x, float y, float r);
void glow_ball_lo(uint8_t* frame, float x, float y, float r);
