// The thin layer under the video contract. The contract's functions (video_front.cpp) are written
// once: they keep the back buffer, the palette in force, the cursor's display count, the preset
// answer to the mode question and the rule that events the show ignores are skipped. A device
// only opens and closes the window and the display, shows a frame of indices through a palette,
// and brings the events, the clock, the sleep and the boxes; the SDL window, the web page's
// canvas and the offscreen display are devices, and a new system's display is one more.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// A frame to show: `pixels` are palette indices, `pitch` bytes a row.
struct VideoFrame {
    const uint8_t* pixels;
    int width;
    int height;
    int pitch;
    const PaletteEntry* palette;  // the 256 entries in force
};

struct VideoDevice {
    const char* name;
    // The top-level window with this title, at x, y and of width x height; 0 when it cannot be
    // made (the display then cannot open).
    int (*window_open)(const char* title, int x, int y, int width, int height);
    void (*window_close)();
    // The next pending event, if any: 1 with `out` filled. An event the show does not react to
    // comes back as kind none, and the front end takes the next.
    int (*poll)(WindowMessage* out);
    // A question (yes_no) or an error (ok) put to the viewer; failed when it cannot be shown.
    BoxAnswer (*message_box)(const char* caption, const char* text, BoxButtons buttons);
    // The pointer shown or hidden, and moved to x, y in display pixels; null where the system
    // has none to show or move.
    void (*cursor_visible)(int visible);
    void (*cursor_move)(int x, int y);
    uint32_t (*ticks_ms)();
    void (*sleep_ms)(uint32_t ms);
    // The display of width x height; 0 when the mode is refused. The back buffer's rows are
    // `*pitch` bytes apart: width, unless the device asks for more.
    int (*display_open)(int width, int height, int* pitch);
    void (*display_close)();
    // Before each frame is drawn: 0 drops the frame (a renderer lost and not yet rebuilt). Null:
    // every frame is drawn.
    int (*frame_begin)();
    // These 256 entries are in force from the next present; 0 refuses them and the palette
    // before stays. Null: every palette is taken (the device reads it from each frame).
    int (*palette_changed)(const PaletteEntry* entries);
    // Shows the frame; surface_lost when it could not and may at a later frame.
    FlipResult (*present)(const VideoFrame& frame);
    // After a present that reported surface_lost; null where the device recovers by itself.
    void (*restore)();
};

// Makes `video` the front end over `device`, from a fresh state: no display, the cursor's count
// at 0 (shown). A yes/no box is answered with `preset_answer` without being shown, unless it is
// failed.
void video_front_use(const VideoDevice* device, BoxAnswer preset_answer = BoxAnswer::failed);
