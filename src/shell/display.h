// The 8-bit palettised display: opening a mode, presenting the frame buffer, switching palettes.
#pragma once
#include <cstdint>

#include "platform/platform.h"

int display_open(int width, int height);
void display_release();
int lock_back_buffer(LockedSurface* out);
int unlock_and_flip();
void present_frame(const uint8_t* frame, int hi_res, int pixel_doubling);

int set_gray_palette();
int set_ramp_palette();
int set_module_palette();
int set_palette_entries(const PaletteEntry* entries);
