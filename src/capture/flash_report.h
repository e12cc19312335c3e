// The flash analysis of the capture tool: general flashes and red flashes counted frame by frame
// after WCAG 2.x (2.3.1), and a report of every second-long window over three of either kind.
//
// Relative luminance comes from the sRGB values of the palette in force. A pixel makes a general
// transition when its luminance has moved by 0.1 or more, in one direction, since its last
// extreme, with the darker state below 0.8; it makes a red transition when it goes into or out
// of a saturated red (R/(R+G+B) >= 0.8, linear components) from a colour more than 0.2 away in
// the CIE 1976 u'v' diagram (WCAG 2.2). A frame holds a transition of a kind when the pixels
// making it in one direction cover at least a quarter of some 10-degree field, so noise and
// pattern reversals count as well as whole areas. A flash is a pair of opposing transitions.
//
// The viewing geometry: the frame seen as a 1024x768 screen, on which a 10-degree field is
// 341x256 pixels (a 15 to 17 inch screen at 22 to 26 inches), so a field is a third of the
// frame's width and height and a quarter of it is 1/36 of the frame.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

// Where a frame is in the show, for the report.
struct FlashLabel {
    std::string part;
    int clock_ms = 0;
    int scene = -1, order = -1, row = -1;
};

struct FlashFrameResult {
    uint8_t general = 0;  // 1 when the frame holds a general transition
    uint8_t red = 0;
    float area = 0.0f;  // the fraction of the frame making the frame's transitions
};

struct FlashWindow {
    int64_t first_frame = 0;  // the window is this frame and the fps - 1 after it
    int general_transitions = 0, red_transitions = 0;
    float area = 0.0f;  // the largest fraction of the frame involved in one of its transitions
};

struct FlashAnalysis {
    int width = 0, height = 0, fps = 0;
    int field_width = 0, field_height = 0, field_threshold = 0;
    // Per pixel: the general state (-1 last went down, 1 up, 0 none yet) and the extremes since.
    std::vector<int8_t> direction;
    std::vector<float> low, high;
    // Per pixel: inside a saturated red, and the u'v' of the reference state.
    std::vector<uint8_t> in_red;
    std::vector<float> ref_u, ref_v;
    std::vector<uint8_t> marks;      // this frame's transitions, one bit per kind and direction
    std::vector<int32_t> column_sum;  // scratch for the field search
    int last_general = 0, last_red = 0;  // direction of the last counted frame transition
    std::vector<FlashFrameResult> frames;
    std::vector<FlashLabel> labels;
};

void flash_start(FlashAnalysis& a, int width, int height, int fps);

// One presented frame: palette indices (rows `pitch` apart) under `palette`.
void flash_add_frame(FlashAnalysis& a, const uint8_t* pixels, int pitch, const PaletteEntry* palette,
                     const FlashLabel& label);

// A window is over the limit with more than three flashes: seven transitions or more.
bool flash_window_over(const FlashWindow& w);

// Every second-long window (one a frame; the whole run when it is shorter).
std::vector<FlashWindow> flash_windows(const FlashAnalysis& a);

// The report: every window over the limit, the stretches they make, the worst window of each
// kind and the time over the limit. Returns false when the file cannot be written.
bool flash_write_report(const FlashAnalysis& a, const char* path);

// The relative luminance of an sRGB colour, and its WCAG 2.2 saturated-red test.
double flash_luminance(const PaletteEntry& e);
bool flash_saturated_red(const PaletteEntry& e);
