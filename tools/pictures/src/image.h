// Indexed pictures and PNG output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "palette.h"

struct Picture {
    int index = 0;          // position in the show's picture table
    std::string name;       // file name part after the index
    int w = 0, h = 0;
    Pal pal = Pal::gray;
    std::vector<uint8_t> px; // w * h palette indices

    uint8_t &at(int x, int y) { return px[size_t(y) * w + x]; }
    uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// 8-bit palette PNG carrying all 256 entries of the picture's palette.
bool write_indexed_png(const std::string &path, const Picture &pic);
// Plain RGB PNG of w * h pixels, 3 bytes each (used for previews).
bool write_rgb_png(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb);
// Reads back an indexed PNG written by write_indexed_png.
bool read_indexed_png(const std::string &path, int &w, int &h, std::vector<uint8_t> &px);

// Horizontal mirror image.
Picture mirrored(const Picture &src, int index, const std::string &name);
