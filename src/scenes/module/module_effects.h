// The module part's winter scene: the sky field with its fading trails over the ground strip,
// the four elves that walk, rise, burst and land, Santa shouting on his rows, and the order-0
// build-up. Motion is computed in a 320 x 240 space; the _hi forms draw it doubled into the
// 640 x 480 frame, the _lo forms at half picture size into the 320 x 240 frame.
#pragma once
#include <cstdint>

// Carves the ground strip and the two trail buffers from the arena and sets the elves to their
// starting places; 1, or 0 when the arena runs out.
int module_effects_prepare();

// Moves the elves and their pieces by `frame_ms` of module time; `row` is the module's row.
void elves_update(int frame_ms, int row);
// A 3 x 3 dot of trail red centred on (x, y), only where 2 <= x <= 317 and 2 <= y <= 177.
void trail_dot(int x, int y);

void trail_field_show_hi(uint8_t* frame);
void trail_field_show_lo(uint8_t* frame);
void elves_draw_hi(uint8_t* frame);
void elves_draw_lo(uint8_t* frame);
void santa_draw_hi(int row, uint8_t* frame);
void santa_draw_lo(int row, uint8_t* frame);
// The whole frame of order 0; only `row` is used.
void intro_frame_hi(int delta_ms, int order, int row, uint8_t* frame);
void intro_frame_lo(int delta_ms, int order, int row, uint8_t* frame);

// Read-only views of the scene's state, for tests and tools.
constexpr int elf_count = 4;
constexpr int elf_pieces = 5;
constexpr int elf_walking = 0;
constexpr int elf_rising = 2;
constexpr int elf_scattered = 3;

struct Elf {
    double x[elf_pieces];      // piece positions (top-left corners); x[0], y[0] are the elf's own
    double y[elf_pieces];
    double speed[elf_pieces];  // horizontal speed factor
    double vy[elf_pieces];     // vertical speed, positive downwards
    double depth[elf_pieces];  // landing depth below the ground line, 2 to 20
    int32_t dir[elf_pieces];   // 1 moving right, 0 moving left; dir[0] is the elf's
    int32_t mirror[elf_pieces];
    int32_t alive[elf_pieces];
    int32_t state;
};

constexpr int trail_width = 320;
constexpr int trail_height = 180;
constexpr int ground_height = 60;

const Elf* elves_view();
int next_elf_view();
const uint8_t* trail_field_view();  // the current trail buffer, 320 x 180
const uint8_t* ground_strip_view(); // 320 x 60
