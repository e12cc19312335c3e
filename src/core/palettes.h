// The show's fixed palettes, and the record of palette changes a frame carries: layers post
// their palettes into it, and the run sequence hands them to the display, in order, as it
// presents that frame (shell/display.h).
#pragma once
#include <cstdint>

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};

// Filled by build_palettes, which the display calls when it opens.
extern PaletteEntry gray_palette[256];    // entry i is (i, i, i)
extern PaletteEntry ramp_palette[256];    // eight 16-step colour ramps, then a 128-step gray ramp
extern PaletteEntry module_palette[256];  // the same colour ramps, then the module part's colours
void build_palettes();

// A frame posts at most three (a flash, the clear layer's held flash, the cloud's ramp); the
// rest is room for tests that call layers without presenting.
constexpr int palette_posts_max = 8;

struct PalettePosts {
    PaletteEntry entries[palette_posts_max][256];  // copies: a layer may change its array after
    int* taken[palette_posts_max];                 // where the display's answer goes, or null
    int count;
};

extern PalettePosts frame_palettes;

// Posts a copy of these 256 entries for the display at the next present. `taken`, when given,
// is set then to 1 if the display took them and 0 if it refused. With the record full, the
// oldest post is dropped.
void post_palette(const PaletteEntry* entries, int* taken = nullptr);
