// Small layers that the scenes stack with the larger effects. Each has a high-res and a low-res
// form of the same name: the form is chosen by the frame size, and each keeps its own state.
#pragma once
#include <cstdint>

template <int W, int H>
int clear_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// The full-screen backdrop picture, keyed: where it is transparent the frame keeps what was there.
template <int W, int H>
int backdrop_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

template <int W, int H>
int white_fade_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// Strobes random palettes on the accents of the scene before the tube flight.
int palette_flash_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

extern template int clear_layer<640, 480>(int, int, int, float, uint8_t*);
extern template int clear_layer<320, 240>(int, int, int, float, uint8_t*);
extern template int backdrop_layer<640, 480>(int, int, int, float, uint8_t*);
extern template int backdrop_layer<320, 240>(int, int, int, float, uint8_t*);
extern template int white_fade_layer<640, 480>(int, int, int, float, uint8_t*);
extern template int white_fade_layer<320, 240>(int, int, int, float, uint8_t*);
