// Pictures of the flashing card frames, under the module palette: the title card (9), the
// credits card (10) and the closing logo and year lines (8, 12). The cards let the flashing
// background through their key pixels: the margin round the panel and star-shaped holes
// in its night sky. The two lines are stencils: only their letters (index 255) are drawn.
#include <array>
#include <cmath>

#include "pictures.h"

namespace {

const double OL = 2.4;

void grad(cairo_t *cr, double x0, double y0, double x1, double y1, int r0, double k0, int r1, double k1) {
    cairo_pattern_t *g = cairo_pattern_create_linear(x0, y0, x1, y1);
    stop(g, 0, r0, k0);
    stop(g, 1, r1, k1);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

// Cut a shape out of the picture: those pixels become the key.
void cut(cairo_t *cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void small_fir(cairo_t *cr, double x, double base, double h) {
    cairo_rectangle(cr, x - 2, base - h * 0.2, 4, h * 0.2);
    ramp(cr, ramp_orange, 6);
    fill_outline(cr, 1.6);
    for (int t = 0; t < 3; ++t) {
        double top = base - h + t * h * 0.24, bot = base - h * 0.18 - (2 - t) * h * 0.18;
        double half = h * (0.2 + 0.08 * t);
        poly(cr, {{x, top}, {x + half, bot}, {x - half, bot}});
        grad(cr, x - half, 0, x + half, 0, ramp_green, 9, ramp_green, 5);
        fill_outline(cr, 1.6);
        // Snow on the tier.
        poly(cr, {{x, top + 1}, {x + half * 0.45, top + (bot - top) * 0.45}, {x, top + (bot - top) * 0.35},
                  {x - half * 0.45, top + (bot - top) * 0.45}});
        ramp(cr, ramp_gray, 15);
        cairo_fill(cr);
    }
}

void card_panel(cairo_t *cr, uint32_t seed) {
    const double x = 12, y = 12, w = 296, h = 216;
    rrect(cr, x - 2, y - 2, w + 4, h + 4, 18);
    black(cr);
    cairo_fill(cr);
    rrect(cr, x, y, w, h, 16);
    grad(cr, 0, y, 0, y + h, ramp_yellow, 15, ramp_yellow, 10);
    cairo_fill(cr);
    rrect(cr, x + 6, y + 6, w - 12, h - 12, 11);
    black(cr);
    cairo_fill(cr);
    rrect(cr, x + 8, y + 8, w - 16, h - 16, 10);
    grad(cr, 0, y + 8, 0, y + h - 8, ramp_blue, 2, ramp_blue, 8);
    cairo_fill(cr);
    // Stars: small white ones, and a few cut through so the flash shows in them.
    Rng rng(seed);
    for (int k = 0; k < 40; ++k) {
        double sx = rng.range(26, 294), sy = rng.range(24, 150);
        cairo_rectangle(cr, std::floor(sx), std::floor(sy), 2, 2);
        ramp(cr, ramp_gray, rng.range(9, 15));
        cairo_fill(cr);
    }
    // Snowy hills with firs along the bottom of the panel.
    cairo_save(cr);
    rrect(cr, x + 8, y + 8, w - 16, h - 16, 10);
    cairo_clip(cr);
    cairo_move_to(cr, 0, 200);
    cairo_curve_to(cr, 60, 180, 120, 196, 170, 194);
    cairo_curve_to(cr, 220, 192, 270, 176, 320, 188);
    cairo_line_to(cr, 320, 240);
    cairo_line_to(cr, 0, 240);
    cairo_close_path(cr);
    grad(cr, 0, 178, 0, 226, ramp_gray, 14, ramp_gray, 10);
    fill_outline(cr, 2);
    const double firs[][2] = {{36, 30}, {54, 22}, {262, 34}, {284, 24}, {244, 20}};
    for (auto &f : firs) small_fir(cr, f[0], 200 + (f[0] > 160 ? -10 : 0), f[1]);
    cairo_restore(cr);
    // Holly on two corners of the border.
    holly(cr, 30, 30, 1.0, -0.8, ramp_gray);
    holly(cr, 290, 210, 1.0, 2.3, ramp_gray);
}

void star_holes(cairo_t *cr, const std::vector<std::array<double, 3>> &stars) {
    for (auto &s : stars) {
        poly(cr, star_pts(s[0], s[1], s[2] + 2.5, (s[2] + 2.5) * 0.45, 5));
        black(cr);
        cairo_fill(cr);
        poly(cr, star_pts(s[0], s[1], s[2], s[2] * 0.45, 5));
        cut(cr);
    }
}

// Plain lettering: fill with a ramp gradient over a black outline.
void plain_text(cairo_t *cr, Face f, double size, double x, double base, const std::string &s, int r, double k0,
                double k1, double outline = 3, double tracking = 0) {
    text_path(cr, f, size, x, base, s, 0.5, tracking);
    black(cr);
    cairo_set_line_width(cr, outline);
    cairo_stroke_preserve(cr);
    grad(cr, 0, base - size * 0.75, 0, base, r, k0, r, k1);
    cairo_fill(cr);
}

Picture title_card() {
    return colour_picture(9, "title_card", 320, 240, Pal::module, [](cairo_t *cr) {
        card_panel(cr, 909);
        star_holes(cr, {{58, 58, 7}, {266, 52, 8}, {212, 34, 5}, {96, 34, 5}});
        gold_text(cr, face_bookman_demi, 54, 160, 106, "yulereel", 5, 1);
        plain_text(cr, face_c059_italic, 20, 160, 140, "a christmas demo", ramp_gray, 15, 12, 3);
        plain_text(cr, face_c059_bold_italic, 22, 160, 168, "by Quillmoor", ramp_yellow, 15, 11, 3);
        sparkle(cr, 246, 80, 6, ramp_gray);
        sparkle(cr, 70, 92, 4, ramp_gray);
    });
}

Picture credits_card() {
    return colour_picture(10, "credits_card", 320, 240, Pal::module, [](cairo_t *cr) {
        card_panel(cr, 1010);
        star_holes(cr, {{50, 70, 6}, {272, 64, 7}, {246, 140, 5}, {72, 146, 5}});
        gold_text(cr, face_bookman_demi, 34, 160, 58, "credits", 4, 1);
        plain_text(cr, face_c059_italic, 16, 160, 86, "code, music and graphics", ramp_gray, 15, 12, 3);
        plain_text(cr, face_gothic_demi, 26, 160, 116, "QUILLMOOR", ramp_yellow, 15, 11, 3.5, 3);
        plain_text(cr, face_c059_italic, 16, 160, 144, "made with", ramp_gray, 15, 12, 3);
        plain_text(cr, face_gothic_demi, 16, 160, 166, "C++  SDL2  libopenmpt  mpg123", ramp_cyan, 15, 11, 3);
        sparkle(cr, 222, 44, 5, ramp_gray);
        sparkle(cr, 96, 40, 4, ramp_gray);
    });
}

// Stencil: letters are the key (255); the rest is never drawn by the show.
Picture stencil(int index, const std::string &name, const std::string &text, Face f, double max_h, double tracking,
                bool stars) {
    Picture pic;
    pic.index = index;
    pic.name = name;
    pic.w = 277;
    pic.h = 31;
    pic.pal = Pal::module;
    pic.px.assign(size_t(pic.w) * pic.h, 16);
    // Largest size whose ink fits the strip with a little room for the stars.
    double size = 40;
    double room = stars ? 277 - 64 : 277 - 8;
    for (;; size -= 0.5) {
        TextBox m = text_measure(f, size, text, tracking);
        if (m.x1 - m.x0 <= room && m.y1 - m.y0 <= max_h) break;
    }
    TextBox m = text_measure(f, size, text, tracking);
    double base = std::round(15.5 - (m.y0 + m.y1) / 2);
    Rgba hard = render(pic.w, pic.h, false, [&](cairo_t *cr) {
        double x = std::round(138.5 - (m.x0 + m.x1) / 2 + m.advance / 2);
        text_path(cr, f, size, x, base, text, 0.5, tracking);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        if (stars) {
            double half = (m.x1 - m.x0) / 2;
            for (int side = -1; side <= 1; side += 2) {
                poly(cr, star_pts(138.5 + side * (half + 20), 15.5, 9, 3.6, 4));
                cairo_fill(cr);
            }
        }
    });
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            if ((hard.at(x, y) >> 24) >= 128) pic.at(x, y) = 255;
    return pic;
}

} // namespace

std::vector<Picture> make_card_pictures() {
    std::vector<Picture> v;
    v.push_back(stencil(8, "logo_line", "QUILLMOOR", face_gothic_demi, 25, 6, true));
    v.push_back(title_card());
    v.push_back(credits_card());
    v.push_back(stencil(12, "year_line", "CHRISTMAS 2026", face_gothic_demi, 19, 3, false));
    return v;
}
