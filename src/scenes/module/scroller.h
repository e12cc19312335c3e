// The text line on the ground during the module part's main scene: every 16 rows a new line
// closes in over the old one from both ends, two characters every 50 ms, in a 9 x 14 bitmap font
// (doubled in the 640 x 480 frame).
#pragma once
#include <cstdint>

#include "core/mode.h"

// Builds the line table, the blank line buffer and the glyphs from the embedded font; 1, or 0
// when the arena runs out.
int scroller_prepare();
// One frame: advances the line on rows 15, 31, 47 and 63, takes at most one reveal step and draws
// the line into a frame of `mode`.
void scroller_frame(uint8_t* frame, int row, int delta_ms, const Mode& mode);

// Draw a zero-terminated string with its first cell at (x, y) of the 320 x 240 space; only ink
// is written, in `colour`. No clipping: the caller keeps the text inside the frame.
void text_draw_hi(uint8_t* frame, int x, int y, uint8_t colour, const char* text);
void text_draw_lo(uint8_t* frame, int x, int y, uint8_t colour, const char* text);

// Read-only views, for tests and tools: the line index (0 to 28), the reveal count and the line
// buffer as drawn (34 characters and a zero; null before the preparation).
int scroller_line_index();
int scroller_reveal_count();
const char* scroller_text();
// The glyph of a character code: 14 rows of 9 bytes, 0xFF for ink; null for codes without one.
const uint8_t* scroller_glyph(int code);
