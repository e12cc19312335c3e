// Builds the scroller's font bitmap from the editable glyph file.
// Usage: font_gen GLYPHS_TXT FONT_PNG
#include <cstdio>

#include "font_common.h"

int main(int argc, char** argv) {
  using namespace fonttools;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GLYPHS_TXT FONT_PNG\n", argv[0]);
    return 2;
  }
  Glyphs g;
  std::string err;
  if (!parse_glyphs(argv[1], g, err)) {
    std::fprintf(stderr, "font_gen: %s\n", err.c_str());
    return 1;
  }
  if (!write_png_gray(argv[2], font_w, font_h, render_font(g), err)) {
    std::fprintf(stderr, "font_gen: %s\n", err.c_str());
    return 1;
  }
  std::printf("font_gen: wrote %s (%dx%d, %d glyphs)\n", argv[2], font_w, font_h, glyph_count);
  return 0;
}
