// Small layers that the scenes stack with the larger effects. The clear, backdrop and white fade
// have a high-res and a low-res form; each form keeps its own state.
#pragma once
#include <cstdint>

int clear_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int clear_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// The full-screen backdrop picture, keyed: where it is transparent the frame keeps what was there.
int backdrop_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int backdrop_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

int white_fade_layer_hi(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);
int white_fade_layer_lo(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// Strobes random palettes on the accents of the scene before the tube flight.
int palette_flash_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// Back to the state before a run's first frame.
void small_layers_reset();
