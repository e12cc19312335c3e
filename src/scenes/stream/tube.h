// The flight along two wire tubes winding around each other, the camera layers stacked before
// it (turn back, full turn, roll, shake) and the noise flashes between its scenes.
#pragma once
#include <cstdint>

#include "gfx3d/matrix.h"

int tube_prepare();

int tube_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int tube_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// Camera layers: they only move the tube's angles and offset, which the tube layer after them reads.
int tube_turn_back_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int tube_full_turn_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int tube_roll_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int tube_shake_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

int noise_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int noise_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// The camera the layers share: the translation applied to the points and the rotation angles.
extern Vec4 tube_offset;
extern Vec4 tube_angles;

constexpr int tube_slices = 128;
constexpr int tube_points_per_slice = 16;  // 8 of ring A, then 8 of ring B
constexpr int tube_point_count = tube_slices * tube_points_per_slice;

// The fixed points built by tube_prepare.
const Vec4* tube_points();

// A point's brightness from its camera-space and projected forms: 255 at depth 0 falling to 1
// at depth 511; -1 when it is not drawn (behind the projection plane or 512 deep or more).
int tube_point_intensity(const Vec4& camera, const Vec4& projected);
