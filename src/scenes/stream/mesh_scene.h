// Scene 3: the mesh sways in the middle of the frame while glowing particles, launched from a ring
// around it on the music's beats, fly toward the viewer. The particles, the mesh angles and the
// view offset carry on into the figure scene, which draws the same mesh as its head with the same
// per-frame pipeline (head_pipeline.h).
#pragma once
#include <cstdint>

// The seed the preparation starts the random sequence from: the run sequence sets it from the
// wall clock, which no scene reads itself.
extern uint32_t mesh_scene_seed;

int mesh_scene_prepare_hi();
int mesh_scene_prepare_lo();
int mesh_scene_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int mesh_scene_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
