// Pictures the capture tool writes: PNG files of presented frames and the contact sheet.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/platform.h"

// An 8-bit indexed PNG of a frame in the colours of `palette`. 1 on success.
int write_indexed_png(const char* path, const uint8_t* pixels, int width, int height, int pitch,
                      const PaletteEntry* palette);
// An RGB PNG of `rgb` (width x height x 3 bytes). 1 on success.
int write_rgb_png(const char* path, const uint8_t* rgb, int width, int height);

// One picture made of thumbnails, laid out in rows as they are added.
struct ContactSheet {
    int columns = 10;
    int thumb_width = 160, thumb_height = 120;
    struct Thumb {
        std::vector<uint8_t> rgb;
        uint32_t label_colour;  // the label's background, 0xRRGGBB
        int tenths;             // the label: a time in tenths of a second
    };
    std::vector<Thumb> thumbs;
};

// Shrinks a frame (any multiple of the thumbnail's size) by averaging, and adds it with a label.
void sheet_add(ContactSheet& sheet, const uint8_t* pixels, int width, int height, int pitch,
               const PaletteEntry* palette, uint32_t label_colour, int tenths);
int sheet_write(const ContactSheet& sheet, const char* path);
