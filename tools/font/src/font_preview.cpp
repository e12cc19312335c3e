// Renders preview pictures of the font and of the scroll lines as the
// module part shows them (module palette, text in colour 15 at (7, 220) over
// the ground strip, doubled in high-res).
// Usage: font_preview FONT_PNG SCROLL_TXT OUT_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "font_common.h"

using namespace fonttools;

namespace {

using Frame = std::vector<uint8_t>;  // palette indices

struct Font {
  std::vector<uint8_t> px;  // 664x14, 0 or 1
  bool ink(int j, int c, int r) const {
    return px[static_cast<size_t>(r) * font_w + cell_w * j + c] != 0;
  }
};

const auto module_colours = module_palette();
constexpr uint8_t sky_index = 128;
constexpr uint8_t text_index = 15;

// Our own copy of a deterministic generator for the ground texture.
uint32_t rng_state = 1;
int next_rand() {
  rng_state = rng_state * 214013u + 2531011u;
  return static_cast<int>((rng_state >> 16) & 0x7fff);
}

// 320x60 ground strip: a black top edge, then random greens 37 to 40.
Frame make_ground() {
  Frame g(320 * 60);
  for (int x = 0; x < 320; ++x) g[x] = 32;
  for (size_t i = 320; i < g.size(); ++i) g[i] = static_cast<uint8_t>(40 - (next_rand() & 3));
  return g;
}

Frame scene_lo(const Frame& ground) {
  Frame f(320 * 240, sky_index);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 320; ++x) f[(180 + y) * 320 + x] = ground[y * 320 + x];
  return f;
}

Frame scene_hi(const Frame& ground) {
  Frame f(640 * 480, sky_index);
  for (int y = 360; y < 480; ++y)
    for (int x = 0; x < 640; ++x) f[y * 640 + x] = ground[((y - 360) / 2) * 320 + x / 2];
  return f;
}

int glyph_of(char ch) {
  const size_t j = scroll_charset.find(ch);
  return (j == std::string::npos || j >= static_cast<size_t>(glyph_count)) ? -1
                                                                            : static_cast<int>(j);
}

void text_lo(Frame& f, const Font& font, int x, int y, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const int j = glyph_of(s[i]);
    if (j < 0) continue;
    for (int r = 0; r < cell_h; ++r)
      for (int c = 0; c < cell_w; ++c)
        if (font.ink(j, c, r)) f[(y + r) * 320 + x + 9 * static_cast<int>(i) + c] = text_index;
  }
}

void text_hi(Frame& f, const Font& font, int x, int y, const std::string& s) {
  const int ox = 2 * x, oy = 2 * y;
  for (size_t i = 0; i < s.size(); ++i) {
    const int j = glyph_of(s[i]);
    if (j < 0) continue;
    for (int r = 0; r < cell_h; ++r)
      for (int c = 0; c < cell_w; ++c)
        if (font.ink(j, c, r))
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              f[(oy + 2 * r + dy) * 640 + ox + 18 * static_cast<int>(i) + 2 * c + dx] = text_index;
  }
}

std::vector<uint8_t> to_rgb(const Frame& f) {
  std::vector<uint8_t> rgb(f.size() * 3);
  for (size_t i = 0; i < f.size(); ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = module_colours[f[i]][k];
  return rgb;
}

// Rows y0..y0+h-1 of a frame of width w.
Frame band(const Frame& f, int w, int y0, int h) {
  return Frame(f.begin() + static_cast<long>(y0) * w, f.begin() + static_cast<long>(y0 + h) * w);
}

bool save(const std::string& path, int w, const Frame& f) {
  std::string err;
  if (!write_png_rgb(path, w, static_cast<int>(f.size() / w), to_rgb(f), err)) {
    std::fprintf(stderr, "font_preview: %s\n", err.c_str());
    return false;
  }
  std::printf("font_preview: %s\n", path.c_str());
  return true;
}

// Stacks bands with a 2-row black gap between them.
Frame stack(const std::vector<Frame>& bands, int w) {
  Frame out;
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i) out.insert(out.end(), static_cast<size_t>(2 * w), 0);
    out.insert(out.end(), bands[i].begin(), bands[i].end());
  }
  return out;
}

// The whole font enlarged, with the cell and its rows shaded: cap line to
// baseline, x-height band, descender band.
bool font_sheet(const std::string& path, const Font& font) {
  constexpr int sheet_scale = 4, sheet_per_row = 19, sheet_gap = 6;
  constexpr int cw = cell_w * sheet_scale, ch = cell_h * sheet_scale;
  const int rows = (glyph_count + sheet_per_row - 1) / sheet_per_row;
  const int W = sheet_gap + sheet_per_row * (cw + sheet_gap), H = sheet_gap + rows * (ch + sheet_gap);
  std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3, 0);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  for (int j = 0; j < glyph_count; ++j) {
    const int bx = sheet_gap + (j % sheet_per_row) * (cw + sheet_gap), by = sheet_gap + (j / sheet_per_row) * (ch + sheet_gap);
    for (int r = 0; r < cell_h; ++r)
      for (int c = 0; c < cell_w; ++c) {
        uint8_t shade[3] = {40, 40, 40};
        if (r >= 4 && r <= 10) shade[0] = shade[1] = shade[2] = 64;
        if (r >= 11) shade[0] = 30, shade[1] = 30, shade[2] = 70;
        if (c == cell_w - 1) shade[0] = 70, shade[1] = 30, shade[2] = 30;
        const bool on = font.ink(j, c, r);
        for (int dy = 0; dy < sheet_scale; ++dy)
          for (int dx = 0; dx < sheet_scale; ++dx) {
            const bool grid = dx == sheet_scale - 1 || dy == sheet_scale - 1;
            const uint8_t v = on ? (grid ? 200 : 255) : 0;
            if (on)
              put(bx + c * sheet_scale + dx, by + r * sheet_scale + dy, v, v, v);
            else
              put(bx + c * sheet_scale + dx, by + r * sheet_scale + dy, grid ? shade[0] / 2 : shade[0],
                  grid ? shade[1] / 2 : shade[1], grid ? shade[2] / 2 : shade[2]);
          }
      }
  }
  std::string err;
  if (!write_png_rgb(path, W, H, rgb, err)) {
    std::fprintf(stderr, "font_preview: %s\n", err.c_str());
    return false;
  }
  std::printf("font_preview: %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FONT_PNG SCROLL_TXT OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[3];
  Font font;
  PngInfo info;
  std::string err;
  if (!read_png_gray(argv[1], info, font.px, err) || info.width != font_w ||
      info.height != font_h) {
    std::fprintf(stderr, "font_preview: %s\n", err.empty() ? "font is not 664x14" : err.c_str());
    return 1;
  }
  for (auto& v : font.px) v = v >= 128 ? 1 : 0;

  std::string text;
  if (!read_file(argv[2], text)) {
    std::fprintf(stderr, "font_preview: cannot read %s\n", argv[2]);
    return 1;
  }
  std::vector<std::string> lines;
  {
    std::string cur;
    for (char ch : text)
      if (ch == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    if (!cur.empty()) lines.push_back(cur);
  }

  const Frame ground = make_ground();
  bool ok = font_sheet(out + "/font_sheet.png", font);

  // The whole charset drawn as text, 1x and 2x, over the ground.
  {
    std::string all = scroll_charset.substr(0, glyph_count);
    std::vector<Frame> bands;
    for (size_t k = 0; k < all.size(); k += 34) {
      Frame lo = scene_lo(ground);
      text_lo(lo, font, 7, 220, all.substr(k, 34));
      bands.push_back(band(lo, 320, 210, 30));
    }
    ok = save(out + "/charset_lo.png", 320, stack(bands, 320)) && ok;
    bands.clear();
    for (size_t k = 0; k < all.size(); k += 34) {
      Frame hi = scene_hi(ground);
      text_hi(hi, font, 7, 220, all.substr(k, 34));
      bands.push_back(band(hi, 640, 420, 60));
    }
    ok = save(out + "/charset_hi.png", 640, stack(bands, 640)) && ok;
  }

  // Full frames for a few lines.
  for (int li : {0, 5, 14, 27}) {
    if (li >= static_cast<int>(lines.size())) continue;
    char name[64];
    Frame lo = scene_lo(ground);
    text_lo(lo, font, 7, 220, lines[li]);
    std::snprintf(name, sizeof name, "/frame_lo_%02d.png", li);
    ok = save(out + name, 320, lo) && ok;
    Frame hi = scene_hi(ground);
    text_hi(hi, font, 7, 220, lines[li]);
    std::snprintf(name, sizeof name, "/frame_hi_%02d.png", li);
    ok = save(out + name, 640, hi) && ok;
  }

  // Every line, as the bottom of the frame.
  {
    std::vector<Frame> lo_bands, hi_a, hi_b;
    for (size_t i = 0; i < lines.size(); ++i) {
      Frame lo = scene_lo(ground);
      text_lo(lo, font, 7, 220, lines[i]);
      lo_bands.push_back(band(lo, 320, 212, 26));
      Frame hi = scene_hi(ground);
      text_hi(hi, font, 7, 220, lines[i]);
      (i < lines.size() / 2 ? hi_a : hi_b).push_back(band(hi, 640, 428, 52));
    }
    ok = save(out + "/lines_lo.png", 320, stack(lo_bands, 320)) && ok;
    ok = save(out + "/lines_hi_1.png", 640, stack(hi_a, 640)) && ok;
    ok = save(out + "/lines_hi_2.png", 640, stack(hi_b, 640)) && ok;
  }

  // One change of line, step by step: the new line closes in from both
  // ends over the old one, two characters per step.
  if (lines.size() >= 2) {
    for (size_t from : {static_cast<size_t>(0), static_cast<size_t>(15)}) {
      if (from + 1 >= lines.size()) continue;
      std::string buf = from == 0 ? std::string(34, ' ') : lines[from - 1];
      const std::string& next = lines[from];
      std::vector<Frame> bands;
      for (int step = 0; step <= 17; ++step) {
        for (int i = 0; i < step; ++i) {
          buf[i] = next[i];
          buf[33 - i] = next[33 - i];
        }
        Frame lo = scene_lo(ground);
        text_lo(lo, font, 7, 220, buf);
        bands.push_back(band(lo, 320, 216, 20));
      }
      char name[64];
      std::snprintf(name, sizeof name, "/reveal_lo_%02zu.png", from);
      ok = save(out + name, 320, stack(bands, 320)) && ok;
    }
  }
  return ok ? 0 : 1;
}
