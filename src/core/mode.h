// The show's two modes as frame sizes. The run sequence picks one from the mode question and
// hands it to what serves both modes (presentation, the figure's lines, the text line); effects
// with more per-mode numbers keep them in a form table of their own, reached through their
// _hi and _lo entry points.
#pragma once
#include <cstdint>

struct Mode {
    int32_t width, height;  // of the frame buffer
    int32_t scale;          // frame pixels per unit of the 320 x 240 space the motion is worked in
};

inline constexpr Mode mode_hi = {.width = 640, .height = 480, .scale = 2};
inline constexpr Mode mode_lo = {.width = 320, .height = 240, .scale = 1};
