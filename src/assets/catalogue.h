// Accessors for the content compiled into the program. They never fail and may be called at any
// time; the data is read-only and lives for the whole run.
#pragma once
#include <cstdint>

const uint8_t* asset_stream();
int asset_stream_size();
const uint8_t* asset_module();
int asset_module_size();

// The scroller's font: u32 width (664), u32 height (14), then width x height bits, row by row,
// most significant bit first, 1 for ink.
const uint8_t* asset_font();

// The scroller's 28 lines of 34 characters, zero-terminated, in showing order. Not an asset of
// the catalogue proper but the scroller's own initialised data, built from assets/text/scroll.txt.
extern const char scroll_lines[28][35];

// The picture table: 32 pointers, each to u32 width, u32 height (little-endian), then width x
// height palette indices, rows packed, top row first.
const uint8_t* const* asset_pictures();
int asset_picture_count();

// u32 face count, u32 vertex count, the vertices and the face normals (three doubles each), the
// faces (three u32 vertex indices each); little-endian, no gaps.
const uint8_t* asset_mesh();

// The dance, keys 200 ms apart, little-endian int32: 160 (x, y) pairs, or 160 x values for
// tracks 8 and 9.
const uint8_t* asset_track_0();
const uint8_t* asset_track_1();
const uint8_t* asset_track_2();
const uint8_t* asset_track_3();
const uint8_t* asset_track_4();
const uint8_t* asset_track_5();
const uint8_t* asset_track_6();
const uint8_t* asset_track_7();
const uint8_t* asset_track_8();
const uint8_t* asset_track_9();
const uint8_t* asset_track_10();
const uint8_t* asset_track_11();

// The head's turns for the dance: 131 records of time (ms), angle about X, angle about Y. Not an
// asset of the catalogue proper but the figure scene's own initialised data, built from
// assets/dance/head_angles.txt.
extern const double head_angle_table[131][3];
