// The 8-bit palettised display: opening a mode and presenting the frame buffer (the palettes are
// in core/palettes.h).
#pragma once
#include <cstdint>

#include "core/mode.h"
#include "platform/platform.h"

int display_open(int width, int height);
void display_release();
int lock_back_buffer(LockedSurface* out);
int unlock_and_flip();
// Copies a frame of `mode` to the back buffer (a 320 x 240 frame doubled when `pixel_doubling`)
// and shows it.
void present_frame(const uint8_t* frame, const Mode& mode, int pixel_doubling);
