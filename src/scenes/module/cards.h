// The card orders of the module part: a card over a background that flashes red on every new
// row. Variant 0 is the title card, 1 the credits card, 2 the closing logo and year lines, which
// from row 60 of order 10 sink to black with the background.
#pragma once
#include <cstdint>

// Both forms' flashes as at program start; the run calls it as it starts.
void cards_reset();
// The whole frame; `delta_ms` is not used. Each form keeps its own flash state.
void card_frame_hi(int delta_ms, int order, int row, int variant, uint8_t* frame);
void card_frame_lo(int delta_ms, int order, int row, int variant, uint8_t* frame);
