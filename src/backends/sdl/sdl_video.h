// The real display: an SDL2 window, full screen on the desktop's own mode (or a resizable window),
// showing the 8-bit back buffer through the palette in force, scaled with its 4:3 aspect kept.
#pragma once
#include "platform/platform.h"

struct SdlVideoSettings {
    bool windowed = false;
    // yes/no boxes: answered with this without being shown, unless it is BoxAnswer::failed.
    BoxAnswer preset_answer = BoxAnswer::failed;
    // Tests: no renderer can be made, so opening the display fails after the window has changed.
    bool refuse_renderer = false;
};

void sdl_video_use(const SdlVideoSettings& settings);
// Shuts SDL's video down once the show is over.
void sdl_video_quit();
