// The three palettes the show uses, as plain RGB triples.
#pragma once
#include <array>
#include <cstdint>

struct Rgb { uint8_t r, g, b; };

enum class Pal { gray, ramp, module };

using Palette = std::array<Rgb, 256>;

const Palette &palette(Pal p);

// Colour ramps of entries 0..127 (ramp and module palettes): ramp r, shade k.
enum Ramp { ramp_gray = 0, ramp_red, ramp_green, ramp_blue, ramp_yellow, ramp_cyan, ramp_magenta, ramp_orange, ramp_upper_gray };

inline int ramp_index(int ramp, int k) { return ramp == ramp_upper_gray ? 128 + k : ramp * 16 + k; }
