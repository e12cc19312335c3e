/*
 * Turns the glyph text into a bitmap and moves pixels to and from PNG files. parse_glyphs reads
 * the text through read_file and fills a Glyphs, which render_font lays out side by side in one
 * row-major buffer, one byte per pixel. The two public PNG writers differ only in colour type and
 * channel count and share one helper; the reader accepts only the plain grayscale form. Failures
 * come back as false, with a message in err where the function takes one. The palette function is
 * separate and copies the show's global colours into a plain array.
 */
#include "font_common.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "capture/png_write.h"
#include "core/palettes.h"

namespace fonttools {

// Binary mode keeps carriage returns, which font_check looks for. An empty file gives true and an
// empty string; out is left alone if the file can't be opened.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// File format: lines starting with ';' are comments, blank lines are
// skipped; a glyph is a line "[c]" followed by 14 rows of 9 characters,
// '#' for ink and '.' for paper.
bool parse_glyphs(const std::string& path, Glyphs& out, std::string& err) {
  std::string text;
  if (!read_file(path, text)) {
    err = "cannot read " + path;
    return false;
  }
  std::vector<std::string> lines;
  {
    std::string cur;
    // Carriage returns are dropped, so a glyph file with CRLF endings parses the same as one with
    // LF.
    for (char ch : text) {
      if (ch == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (ch != '\r') {
        cur += ch;
      }
    }
    if (!cur.empty()) lines.push_back(cur);
  }
  std::array<bool, glyph_count> seen{};
  // Clears what the caller passed in. After a failure, out may hold the glyphs read so far.
  out = Glyphs{};
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == ';') continue;
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    if (l.size() != 3 || l[0] != '[' || l[2] != ']') {
      err = where + "expected a glyph label like [a], got \"" + l + "\"";
      return false;
    }
    const char c = l[1];
    const size_t j = scroll_charset.find(c);
    // The blank is in scroll_charset at index 73, just past the last glyph, so the second test
    // rejects the label "[ ]".
    if (j == std::string::npos || j >= static_cast<size_t>(glyph_count)) {
      err = where + "'" + std::string(1, c) + "' is not a glyph of the character set";
      return false;
    }
    if (seen[j]) {
      err = where + "glyph '" + std::string(1, c) + "' defined twice";
      return false;
    }
    seen[j] = true;
    for (int r = 0; r < cell_h; ++r) {
      // Rows must follow the label directly; a comment or blank line among them fails the row
      // check below.
      const size_t li = i + 1 + r;
      if (li >= lines.size()) {
        err = where + "glyph '" + std::string(1, c) + "' has fewer than 14 rows";
        return false;
      }
      const std::string& row = lines[li];
      if (row.size() != static_cast<size_t>(cell_w) ||
          row.find_first_not_of(".#") != std::string::npos) {
        err = path + ":" + std::to_string(li + 1) + ": row must be 9 of '.' and '#', got \"" +
              row + "\"";
        return false;
      }
      for (int col = 0; col < cell_w; ++col) out.cell[j][r][col] = row[col] == '#' ? 1 : 0;
    }
    // Skips the 14 rows, and the loop's ++i then steps past the last one: a label at index 0 has
    // rows 1 to 14, so parsing resumes at index 15.
    i += cell_h;
  }
  for (int j = 0; j < glyph_count; ++j) {
    if (!seen[j]) {
      err = path + ": glyph '" + std::string(1, scroll_charset[j]) + "' is missing";
      return false;
    }
  }
  return true;
}

// Glyph j starts at column 9 * j. For 'b' (j = 1), row 2, column 0 lands at 2 * 664 + 9 = 1337.
// The columns after the last cell keep their initial 0.
std::vector<uint8_t> render_font(const Glyphs& g) {
  std::vector<uint8_t> px(static_cast<size_t>(font_w) * font_h, 0);
  for (int j = 0; j < glyph_count; ++j)
    for (int r = 0; r < cell_h; ++r)
      for (int c = 0; c < cell_w; ++c)
        if (g.cell[j][r][c]) px[static_cast<size_t>(r) * font_w + cell_w * j + c] = 255;
  return px;
}

namespace {

// Fixed settings keep reruns byte-identical.
constexpr PngSettings font_png = {9, true};

bool write_png(const std::string& path, int w, int h, PngColour colour, int channels,
               const std::vector<uint8_t>& data, std::string& err) {
  // The writer gets a bare pointer and a row stride of w * channels, so the length is checked
  // while the vector is still at hand. A 664x14 gray image needs 9296 bytes, an RGB one three
  // times that.
  if (data.size() != static_cast<size_t>(w) * h * channels) {
    err = "pixel buffer size mismatch for " + path;
    return false;
  }
  if (!png_write(path.c_str(), {w, h, colour, data.data(), w * channels, nullptr}, font_png)) {
    err = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool write_png_gray(const std::string& path, int w, int h, const std::vector<uint8_t>& px,
                    std::string& err) {
  return write_png(path, w, h, PngColour::gray, 1, px, err);
}

bool write_png_rgb(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb,
                   std::string& err) {
  return write_png(path, w, h, PngColour::rgb, 3, rgb, err);
}

bool read_png_gray(const std::string& path, PngInfo& pinfo, std::vector<uint8_t>& px,
                   std::string& err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    err = "cannot read " + path;
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so any failure in the calls below ends
  // in this cleanup. The null tests come first because png_jmpbuf needs a valid struct. f, png and
  // info are not changed between here and the cleanup calls, so their values still hold after a
  // jump.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    err = "libpng failed reading " + path;
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Filled in before the format test, so the caller can see the properties of a rejected file as
  // well.
  pinfo.width = static_cast<int>(png_get_image_width(png, info));
  pinfo.height = static_cast<int>(png_get_image_height(png, info));
  pinfo.bit_depth = png_get_bit_depth(png, info);
  pinfo.color_type = png_get_color_type(png, info);
  // Interlaced files are refused because the loop below makes a single pass over the rows.
  if (pinfo.bit_depth != 8 || pinfo.color_type != PNG_COLOR_TYPE_GRAY ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    err = path + " is not a plain 8-bit grayscale PNG";
    return false;
  }
  px.assign(static_cast<size_t>(pinfo.width) * pinfo.height, 0);
  for (int y = 0; y < pinfo.height; ++y)
    png_read_row(png, &px[static_cast<size_t>(y) * pinfo.width], nullptr);
  // Reads on to the end of the file, so damage after the last row can still make the read fail.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

std::array<std::array<uint8_t, 3>, 256> module_palette() {
  // The show's own (core/palettes.cpp).
  ::build_palettes();
  std::array<std::array<uint8_t, 3>, 256> p{};
  // The leading :: is needed: inside this namespace the plain name means this function, not the
  // global table.
  for (int i = 0; i < 256; ++i) p[i] = {::module_palette[i].red, ::module_palette[i].green, ::module_palette[i].blue};
  return p;
}

}  // namespace fonttools
