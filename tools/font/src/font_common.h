// Shared pieces of the font tools: the character set, the glyph source
// parser, the module palette and PNG input/output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fonttools {

// The scroller's character set; the final blank has no glyph.
inline const std::string scroll_charset =
    "abcdefghijklmnopqrstuvwxyz().:,?!@_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/\\ ";
constexpr int glyph_count = 73;
constexpr int cell_w = 9;
constexpr int cell_h = 14;
constexpr int font_w = 664;
constexpr int font_h = cell_h;
constexpr int scroll_line_count = 28;
constexpr int scroll_line_length = 34;

struct Glyphs {
  // cell[j][row][col] is 1 for ink; j is the position in scroll_charset.
  std::array<std::array<std::array<uint8_t, cell_w>, cell_h>, glyph_count> cell{};
};

// Parses the editable glyph file. Returns false and fills err on any
// malformed or missing glyph.
bool parse_glyphs(const std::string& path, Glyphs& out, std::string& err);

// Lays the glyphs out as the 664x14 bitmap, 255 for ink, 0 elsewhere.
std::vector<uint8_t> render_font(const Glyphs& g);

bool write_png_gray(const std::string& path, int w, int h, const std::vector<uint8_t>& px,
                    std::string& err);
bool write_png_rgb(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb,
                   std::string& err);

struct PngInfo {
  int width = 0, height = 0, bit_depth = 0, color_type = 0;
};
// Reads an 8-bit grayscale PNG (other forms are reported through info and
// rejected).
bool read_png_gray(const std::string& path, PngInfo& info, std::vector<uint8_t>& px,
                   std::string& err);

// 256 RGB triples of the palette in force during the module part.
std::array<std::array<uint8_t, 3>, 256> module_palette();

bool read_file(const std::string& path, std::string& out);

}  // namespace fonttools
