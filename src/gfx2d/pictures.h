// The picture store: the 32 embedded pictures copied into the arena at start-up, and the
// blitters that draw them by index. Index 255 is the transparent key throughout.
//
// Frame widths: the full-size forms draw into 640-wide frames and the half-size forms into
// 320-wide ones, except blit_keyed and fill_keyed, which take the width because the low-res
// card frames draw full-size pictures into the 320-wide frame. Blitters do not check their
// arguments: the caller keeps every drawn pixel inside the frame (only the clipped forms and the
// top clip of the opaque forms guard an edge), and the index must name a loaded picture.
#pragma once
#include <cstdint>

struct Picture {
    uint8_t* pixels;  // width x height indices, rows packed, top row first
    int width;
    int height;
};

// Builds the picture table from the catalogue's pictures; 1, or 0 when the arena runs out.
int load_pictures();
// The same from `count` embedded pictures in the catalogue's format (u32 width,
// u32 height, then the indices).
int load_pictures_from(const uint8_t* const* embedded, int count);
// The table load_pictures built (null before a load into the arena there is now); read-only for
// everyone else.
const Picture* picture_at(int index);

void blit_keyed(int picture, int x, int y, uint8_t* frame, int frame_width);
void blit_keyed_half(int picture, int x, int y, uint8_t* frame);
void fill_keyed(int picture, int x, int y, uint8_t colour, uint8_t* frame, int frame_width);
void blit_opaque(int picture, int x, int y, uint8_t* frame);
void blit_opaque_half(int picture, int x, int y, uint8_t* frame);
void blit_dimmed(int picture, int x, int y, uint8_t* frame, int brightness);
void blit_dimmed_half(int picture, int x, int y, uint8_t* frame, int brightness);
void blit_faded(int picture, int x, int y, uint8_t* frame, int amount);
void blit_faded_half(int picture, int x, int y, uint8_t* frame, int amount);
void blit_keyed_clipped(int picture, int x, int y, uint8_t* frame);
void blit_keyed_clipped_half(int picture, int x, int y, uint8_t* frame);
