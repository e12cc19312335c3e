// The 8-bit palettised display: opening a mode, the palette in force and presenting the frame
// buffer (the palettes' colours are in core/palettes.h).
#pragma once
#include <cstdint>

#include "core/mode.h"
#include "platform/platform.h"

int display_open(int width, int height);
void display_release();
int lock_back_buffer(LockedSurface* out);
int unlock_and_flip();
// Each makes a whole palette the one in force from the next flip, at once; 0 when the display
// refuses it.
int set_palette_entries(const PaletteEntry* entries);
int set_gray_palette();
int set_ramp_palette();
int set_module_palette();
// Hands the palettes the frame's layers posted (core/palettes.h) to the display, in the order
// posted, and empties the record; present_frame does it first.
void hand_over_palettes();
// Copies a frame of `mode` to the back buffer (a 320 x 240 frame doubled when `pixel_doubling`)
// and shows it.
void present_frame(const uint8_t* frame, const Mode& mode, int pixel_doubling);
