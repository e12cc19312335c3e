#include "core/palettes.h"

#include <cstring>

PaletteEntry gray_palette[256];
PaletteEntry ramp_palette[256];
PaletteEntry module_palette[256];
PalettePosts frame_palettes = {};

static PaletteEntry entry(int r, int g, int b) {
    return PaletteEntry{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

// Entries 0..127 of the ramp and module palettes: eight 16-step ramps from black, so the low
// four bits of an index are its brightness.
static void build_colour_ramps(PaletteEntry* p) {
    for (int k = 0; k < 16; ++k) {
        int v = 16 * k;
        p[0 + k] = entry(v, v, v);
        p[16 + k] = entry(v, 0, 0);
        p[32 + k] = entry(0, v, 0);
        p[48 + k] = entry(0, 0, v);
        p[64 + k] = entry(v, v, 0);
        p[80 + k] = entry(0, v, v);
        p[96 + k] = entry(v, 0, v);
        p[112 + k] = entry(v, 8 * k, 0);
    }
}

void build_palettes() {
    build_colour_ramps(ramp_palette);
    for (int j = 0; j < 128; ++j) ramp_palette[128 + j] = entry(2 * j, 2 * j, 2 * j);
    for (int i = 0; i < 256; ++i) gray_palette[i] = entry(i, i, i);
    build_colour_ramps(module_palette);
    for (int j = 0; j < 32; ++j) module_palette[128 + j] = entry(8 * j, 127 - 4 * j, 255 - 8 * j);
    for (int i = 160; i < 256; ++i) module_palette[i] = entry(255, 0, 0);
}

void post_palette(const PaletteEntry* entries, int* taken) {
    PalettePosts& p = frame_palettes;
    if (p.count == palette_posts_max) {
        std::memmove(p.entries[0], p.entries[1], sizeof p.entries[0] * (palette_posts_max - 1));
        std::memmove(p.taken, p.taken + 1, sizeof p.taken[0] * (palette_posts_max - 1));
        --p.count;
    }
    std::memcpy(p.entries[p.count], entries, sizeof p.entries[0]);
    p.taken[p.count] = taken;
    ++p.count;
}
