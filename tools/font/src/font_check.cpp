// Checks the scroll text and the font bitmap against what the scroller
// relies on. Usage: font_check SCROLL_TXT FONT_PNG GLYPHS_TXT
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "font_common.h"

namespace {

int passed = 0, failed = 0;

void report(bool ok, const std::string& what, const std::string& detail = "") {
  (ok ? passed : failed)++;
  std::printf("%s  %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
}

void check_text(const std::string& path) {
  using namespace fonttools;
  std::string text;
  if (!read_file(path, text)) {
    report(false, "scroll text readable", path);
    return;
  }
  report(text.find('\r') == std::string::npos, "scroll text has LF line endings only");
  report(!text.empty() && text.back() == '\n', "scroll text ends with a line feed");

  std::vector<std::string> lines;
  std::string cur;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  report(lines.size() == static_cast<size_t>(scroll_line_count), "28 lines",
         std::to_string(lines.size()) + " found");

  std::string bad_len, bad_chars;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() != static_cast<size_t>(scroll_line_length))
      bad_len += " line " + std::to_string(i + 1) + " has " + std::to_string(l.size());
    for (size_t k = 0; k < l.size(); ++k)
      if (l[k] == '\0' || scroll_charset.find(l[k]) == std::string::npos)
        bad_chars += " line " + std::to_string(i + 1) + " col " + std::to_string(k + 1) +
                     " byte " + std::to_string(static_cast<unsigned char>(l[k]));
  }
  report(bad_len.empty(), "every line is 34 characters", bad_len);
  report(bad_chars.empty(), "every character is in the set", bad_chars);

  std::string dups;
  std::set<std::string> seen;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!seen.insert(lines[i]).second) dups += " line " + std::to_string(i + 1);
  report(dups.empty(), "lines are distinct", dups);

  std::string blank;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find_first_not_of(' ') == std::string::npos)
      blank += " line " + std::to_string(i + 1);
  report(blank.empty(), "no line is all blanks", blank);
}

void check_font(const std::string& font_path, const std::string& glyphs_path) {
  using namespace fonttools;
  PngInfo info;
  std::vector<uint8_t> px;
  std::string err;
  if (!read_png_gray(font_path, info, px, err)) {
    report(false, "font is an 8-bit grayscale PNG", err);
    return;
  }
  report(info.width == font_w && info.height == font_h, "font is 664x14",
         std::to_string(info.width) + "x" + std::to_string(info.height));
  if (info.width != font_w || info.height != font_h) return;

  auto ink = [&](int x, int y) { return px[static_cast<size_t>(y) * font_w + x] >= 128; };

  std::string mid;
  for (uint8_t v : px)
    if (v != 0 && v != 255) {
      mid = "found gray value " + std::to_string(v);
      break;
    }
  report(mid.empty(), "font pixels are pure black or white", mid);

  std::string empty, touching;
  int least = 1 << 30;
  char least_c = 0;
  for (int j = 0; j < glyph_count; ++j) {
    int n = 0;
    for (int y = 0; y < font_h; ++y)
      for (int c = 0; c < cell_w; ++c) n += ink(cell_w * j + c, y);
    if (n == 0) empty += std::string(" '") + scroll_charset[j] + "'";
    if (n < least) {
      least = n;
      least_c = scroll_charset[j];
    }
    for (int y = 0; y < font_h; ++y)
      if (ink(cell_w * j + cell_w - 1, y)) {
        touching += std::string(" '") + scroll_charset[j] + "'";
        break;
      }
  }
  report(empty.empty(), "every glyph cell has ink",
         empty.empty() ? "least is '" + std::string(1, least_c) + "' with " +
                             std::to_string(least) + " pixels"
                       : "empty:" + empty);
  report(touching.empty(), "the last column of every cell is empty (letter spacing)", touching);

  bool tail_clear = true;
  for (int y = 0; y < font_h; ++y)
    for (int x = cell_w * glyph_count; x < font_w; ++x) tail_clear = tail_clear && !ink(x, y);
  report(tail_clear, "columns 657 to 663 are empty");

  Glyphs g;
  if (!parse_glyphs(glyphs_path, g, err)) {
    report(false, "glyph source parses", err);
    return;
  }
  report(render_font(g) == px, "font.png matches the glyph source (rerun tools/font/run)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SCROLL_TXT FONT_PNG GLYPHS_TXT\n", argv[0]);
    return 2;
  }
  check_text(argv[1]);
  check_font(argv[2], argv[3]);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
