#include "shell/display.h"

#include <cstring>

#include "shell/window.h"

static int display_is_open = 0;
static PaletteEntry gray_palette[256];
static PaletteEntry ramp_palette[256];
static PaletteEntry module_palette[256];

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

static void build_palettes() {
    build_colour_ramps(ramp_palette);
    for (int j = 0; j < 128; ++j) ramp_palette[128 + j] = entry(2 * j, 2 * j, 2 * j);
    for (int i = 0; i < 256; ++i) gray_palette[i] = entry(i, i, i);
    build_colour_ramps(module_palette);
    for (int j = 0; j < 32; ++j) module_palette[128 + j] = entry(8 * j, 127 - 4 * j, 255 - 8 * j);
    for (int i = 160; i < 256; ++i) module_palette[i] = entry(255, 0, 0);
}

int display_open(int width, int height) {
    if (!main_window_exists()) return 0;
    if (!video->display_open(width, height)) return 0;
    display_is_open = 1;
    build_palettes();
    if (!video->palette_set(gray_palette)) return 0;
    // Mid gray until the first frame: the screen the viewer sees during the start-up pause.
    LockedSurface s;
    if (lock_back_buffer(&s)) {
        for (int y = 0; y < s.height; ++y) std::memset(s.pixels + y * s.pitch, 128, s.width);
        unlock_and_flip();
    }
    return 1;
}

void display_release() {
    if (!display_is_open) return;
    video->display_close();
    display_is_open = 0;
}

int lock_back_buffer(LockedSurface* out) { return display_is_open && video->surface_lock(out); }

int unlock_and_flip() {
    if (!video->surface_unlock()) return 0;
    for (;;) {
        FlipResult r = video->surface_flip();
        if (r == FlipResult::still_drawing) continue;
        if (r == FlipResult::surface_lost) video->surface_restore();
        break;
    }
    return 1;
}

void present_frame(const uint8_t* frame, int hi_res, int pixel_doubling) {
    LockedSurface s;
    if (!lock_back_buffer(&s)) return;
    if (hi_res) {
        for (int r = 0; r < s.height; ++r) std::memcpy(s.pixels + r * s.pitch, frame + r * 640, 640);
    } else if (!pixel_doubling) {
        for (int r = 0; r < s.height; ++r) std::memcpy(s.pixels + r * s.pitch, frame + r * 320, 320);
    } else {
        for (int r = 0; r < 240; ++r) {
            uint8_t* top = s.pixels + 2 * r * s.pitch;
            const uint8_t* src = frame + r * 320;
            for (int x = 0; x < 640; ++x) top[x] = src[x >> 1];
            std::memcpy(top + s.pitch, top, 640);
        }
    }
    unlock_and_flip();
}

int set_gray_palette() { return video->palette_set(gray_palette); }
int set_ramp_palette() { return video->palette_set(ramp_palette); }
int set_module_palette() { return video->palette_set(module_palette); }
int set_palette_entries(const PaletteEntry* entries) { return video->palette_set(entries); }
