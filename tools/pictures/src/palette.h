// The three palettes the show uses, as plain RGB triples.
#pragma once
#include <array>
#include <cstdint>

struct Rgb { uint8_t r, g, b; };

enum class Pal { Gray, Ramp, Module };

using Palette = std::array<Rgb, 256>;

const Palette &palette(Pal p);

// Colour ramps of entries 0..127 (ramp and module palettes): ramp r, shade k.
enum Ramp { GRAY = 0, RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA, ORANGE, UPPER_GRAY };

inline int ramp_index(int ramp, int k) { return ramp == UPPER_GRAY ? 128 + k : ramp * 16 + k; }
