// The cloud scene's displacement: a frame-sized map of texture coordinates made once from a
// height field, then a scrolled lookup through it every frame.
#pragma once
#include <cstdint>

#include "core/mode.h"

// Per frame pixel, the texture column and row it shows before the scroll is added.
struct OffsetMaps {
    int16_t* map_x;  // 0 .. W - 1
    int16_t* map_y;  // 0 .. H - 1
};

// Maps from a W x H height field: each pixel looks k times the field's slope away. Null when
// the arena runs out.
template <int W, int H>
OffsetMaps* build_offset_maps(const uint8_t* height_field, int k);

// Fills the whole frame from the 256 x 256 texture through the maps, scrolled by (u, v).
template <int W, int H>
void displace_lookup(const OffsetMaps* maps, int u, int v, const uint8_t* texture, uint8_t* frame);

extern template OffsetMaps* build_offset_maps<mode_hi.width, mode_hi.height>(const uint8_t*, int);
extern template OffsetMaps* build_offset_maps<mode_lo.width, mode_lo.height>(const uint8_t*, int);
extern template void displace_lookup<mode_hi.width, mode_hi.height>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);
extern template void displace_lookup<mode_lo.width, mode_lo.height>(const OffsetMaps*, int, int, const uint8_t*, uint8_t*);
