// Scenes 4 and 5: a stick figure dancing from twelve key-framed joint tracks, with the mesh on its
// neck as the head and the particles of scene 3 flying on. One motion runs through both scenes.
#pragma once
#include <cstdint>

#include "core/mode.h"

// The thirteen key arrays from the tracks and the head-angle table. 0 when the arena runs out.
int figure_prepare();

// The cubic through four keys: y1 at t = 0, y2 at t = 1, with y0 and y3 the keys around them.
// Inline, so the dance tool's preview evaluates its tracks with it too.
inline float cubic_interpolate(float y0, float y1, float y2, float y3, float t) {
    const float a0 = static_cast<float>(double(y3) - y2 - y0 + y1);
    const float a1 = static_cast<float>(double(y0) - y1 - a0);
    const float a2 = static_cast<float>(double(y2) - y0);
    const double tt = double(t) * t;
    return static_cast<float>((a1 + double(a0) * t) * tt + double(a2) * t + y1);
}

// Evaluates every track at the stream time (keys 200 ms apart from origin_ms), draws the figure
// into a frame of `mode` and writes the neck point (low-res units) and the head's angles about X
// and Y; past the last key it draws nothing and writes zeros.
void figure_draw(uint8_t* frame, int origin_ms, int time_ms, float* neck_x, float* neck_y, float* angle_x,
                 float* angle_y, const Mode& mode);

int figure_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int figure_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
