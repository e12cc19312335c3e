// The one PNG writer of the tree: the capture tool's frames and sheets and the content tools'
// pictures, font and previews. 8-bit rows, indexed (256 colours), gray or RGB, and no time or
// text chunk, so the same pixels and settings always give the same file. It needs libpng and
// nothing of the show, so a tool can compile this file alone.
#pragma once
#include <cstdint>

enum class PngColour { indexed, gray, rgb };

struct PngImage {
    int width, height;
    PngColour colour;
    const uint8_t* pixels;   // top row first
    int pitch;               // bytes from one row to the next
    const uint8_t* palette;  // indexed only: 256 red, green, blue triples
};

struct PngSettings {
    int compression_level;  // zlib's 0 (none) to 9 (smallest); -1 is zlib's default
    bool unfiltered;        // every row unfiltered; else libpng chooses the filters
};

// Writes `image` to `path`; false when the file cannot be written, with errno saying why (a
// partial file may be left). Nothing is printed.
bool png_write(const char* path, const PngImage& image, const PngSettings& settings);
