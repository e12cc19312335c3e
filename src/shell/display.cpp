#include "shell/display.h"

#include <cstring>

#include "core/palettes.h"
#include "platform/frame_stats.h"
#include "shell/window.h"

// Set from the first step that can make something, so a failed or partial open is released too.
static int display_is_open = 0;

int display_open(int width, int height) {
    if (!main_window_exists()) return 0;
    display_is_open = 1;
    // Posts left for a display that is gone are not this one's.
    frame_palettes.count = 0;
    if (!video->display_open(width, height)) return 0;
    build_palettes();
    if (!set_gray_palette()) return 0;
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
    if (video->surface_flip() == FlipResult::surface_lost) video->surface_restore();
    return 1;
}

int set_palette_entries(const PaletteEntry* entries) { return video->palette_set(entries); }
int set_gray_palette() { return set_palette_entries(gray_palette); }
int set_ramp_palette() { return set_palette_entries(ramp_palette); }
int set_module_palette() { return set_palette_entries(module_palette); }

void hand_over_palettes() {
    PalettePosts& p = frame_palettes;
    for (int i = 0; i < p.count; ++i) {
        int taken = set_palette_entries(p.entries[i]);
        if (p.taken[i]) *p.taken[i] = taken;
    }
    p.count = 0;
}

void present_frame(const uint8_t* frame, const Mode& mode, int pixel_doubling) {
    // Before the lock, which may fail: a dropped frame still changes the palette.
    hand_over_palettes();
    frame_stats_present_begin();
    LockedSurface s;
    if (!lock_back_buffer(&s)) return;
    if (!pixel_doubling) {
        const int width = mode.width;
        // Rows without padding between them are one block: one copy (in WebAssembly each copy
        // is a call into the engine).
        if (s.pitch == width)
            std::memcpy(s.pixels, frame, size_t(width) * s.height);
        else
            for (int r = 0; r < s.height; ++r) std::memcpy(s.pixels + r * s.pitch, frame + r * width, width);
    } else {
        for (int r = 0; r < mode_lo.height; ++r) {
            uint8_t* top = s.pixels + 2 * r * s.pitch;
            const uint8_t* src = frame + r * mode_lo.width;
            for (int x = 0; x < mode_hi.width; ++x) top[x] = src[x >> 1];
            std::memcpy(top + s.pitch, top, mode_hi.width);
        }
    }
    unlock_and_flip();
    frame_stats_present_end();
}
