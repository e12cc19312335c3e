// The closing scene of the stream part: a scrolling gray cloud seen through a field of lens-like
// bumps, with the banner and the title cards over it, and the fade-out after the stream that
// sinks it all to black. Each function has a high-res (640 x 480) and a low-res (320 x 240)
// form of the same name; both forms of a mode share the texture and maps made by
// prepare_cloud_scene, and each form keeps its own scroll state.
#pragma once
#include <cstdint>

// Per frame pixel, the texture column and row it shows before the scroll is added.
struct OffsetMaps {
    int16_t* map_x;  // 0 .. W - 1
    int16_t* map_y;  // 0 .. H - 1
};

// Builds the cloud texture and the offset maps of the mode; 1, or 0 when memory runs out.
template <int W, int H>
int prepare_cloud_scene();

// Maps from a W x H height field: each pixel looks k times the field's slope away. Null when
// the arena runs out.
template <int W, int H>
OffsetMaps* build_offset_maps(const uint8_t* height_field, int k);

// Fills the whole frame from the 256 x 256 texture through the maps, scrolled by (u, v).
template <int W, int H>
void displace_lookup(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame);

// Scene 18: sets the ramp palette once, draws the scrolling cloud, the banner and the cards.
template <int W, int H>
int cloud_titles_layer(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

// The fade loop's function: the cloud keeps scrolling while everything sinks to black; returns 1
// on the frame it clears to black, when the fade is done.
template <int W, int H>
int cloud_fade_out(int time_ms, int scene_start_ms, int delta_ms, float level, uint8_t* frame);

extern template int prepare_cloud_scene<640, 480>();
extern template int prepare_cloud_scene<320, 240>();
extern template OffsetMaps* build_offset_maps<640, 480>(const uint8_t*, int);
extern template OffsetMaps* build_offset_maps<320, 240>(const uint8_t*, int);
extern template void displace_lookup<640, 480>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);
extern template void displace_lookup<320, 240>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);
extern template int cloud_titles_layer<640, 480>(int, int, int, float, uint8_t*);
extern template int cloud_titles_layer<320, 240>(int, int, int, float, uint8_t*);
extern template int cloud_fade_out<640, 480>(int, int, int, float, uint8_t*);
extern template int cloud_fade_out<320, 240>(int, int, int, float, uint8_t*);
