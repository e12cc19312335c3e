// Pictures shown under the gray palette: the fir bough the ball hangs from (7), the
// caption under the ball (11) and the backdrop of the dancing figure (13).
#include <array>
#include <cmath>

#include "dance_path.h"
#include "pictures.h"

namespace {

Shade gray_shade(double scale = 1.0) {
    return [scale](cairo_t *cr, double v, double a) { gray(cr, std::min(254.0, 255 * v * scale), a); };
}

// ---- 7: fir bough ------------------------------------------------------------------

// Where the show ties the ball's strokes on.
const double hang_x = 79, hang_y = 95;

void pine_cone(cairo_t *cr, double x, double y, double len, double ang) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, ang);
    cairo_move_to(cr, 0, -4);
    cairo_line_to(cr, 0, 5);
    gray(cr, 70);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    double w = len * 0.24;
    auto body = [&]() {
        cairo_move_to(cr, 0, 3);
        cairo_curve_to(cr, w * 1.3, 4, w * 1.2, len * 0.75, 0, len + 3);
        cairo_curve_to(cr, -w * 1.2, len * 0.75, -w * 1.3, 4, 0, 3);
        cairo_close_path(cr);
    };
    body();
    gray(cr, 38);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    // Scales on a diamond lattice, lit from the upper left.
    int rows = 10;
    for (int r = rows; r >= 0; --r) {
        double cy = 4 + (len - 2) * r / rows;
        for (int c = -3; c <= 3; ++c) {
            double cx = (c + ((r & 1) ? 0.5 : 0)) * w * 0.62;
            double lit = 0.5 - 0.35 * cx / w;
            double sw = w * 0.36, sh = len / rows * 0.95;
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, sw, sh);
            cairo_move_to(cr, -1, 0);
            cairo_curve_to(cr, -1, 1.2, 1, 1.2, 1, 0);
            cairo_close_path(cr);
            cairo_restore(cr);
            gray(cr, 60 + 70 * lit);
            cairo_fill_preserve(cr);
            gray(cr, 28);
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    body();
    gray(cr, 25);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void holly_leaf(cairo_t *cr, double x, double y, double len, double ang, double v) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, ang);
    // Spiky outline: points alternate between the rim and a notch.
    std::vector<Pt> pts;
    int spikes = 4;
    double w = len * 0.36;
    pts.push_back({0, 0});
    for (int i = 1; i <= spikes; ++i) {
        double t = double(i) / (spikes + 0.3);
        double half = w * std::sin(M_PI * std::min(1.0, t * 0.95 + 0.05));
        pts.push_back({len * (t - 0.5 / (spikes + 1)), -half * 0.62});
        pts.push_back({len * t, -half * 1.05});
    }
    pts.push_back({len * 1.08, 0});
    for (int i = spikes; i >= 1; --i) {
        double t = double(i) / (spikes + 0.3);
        double half = w * std::sin(M_PI * std::min(1.0, t * 0.95 + 0.05));
        pts.push_back({len * t, half * 1.05});
        pts.push_back({len * (t - 0.5 / (spikes + 1)), half * 0.62});
    }
    poly(cr, pts);
    gray(cr, v);
    cairo_fill_preserve(cr);
    gray(cr, v * 0.45);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Midrib and sheen on the upper half.
    cairo_move_to(cr, 1, 0);
    cairo_line_to(cr, len * 0.95, 0);
    gray(cr, v * 0.55);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    ellipse(cr, len * 0.45, -w * 0.35, len * 0.28, w * 0.16);
    gray(cr, std::min(254.0, v * 1.7), 0.8);
    cairo_fill(cr);
    cairo_restore(cr);
}

void berry(cairo_t *cr, double x, double y, double r) {
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    gray(cr, 150);
    cairo_fill_preserve(cr);
    gray(cr, 40);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_arc(cr, x - r * 0.35, y - r * 0.35, r * 0.35, 0, 2 * M_PI);
    gray(cr, 245);
    cairo_fill(cr);
}

// Ribbon bow tied round the twig; its knot ends at the hanging point.
void bow(cairo_t *cr) {
    double x = hang_x, y = hang_y;
    cairo_set_line_width(cr, 1.3);
    for (int side = -1; side <= 1; side += 2) {
        // Loop.
        cairo_move_to(cr, x + side * 2, y - 9);
        cairo_curve_to(cr, x + side * 8, y - 26, x + side * 22, y - 24, x + side * 20, y - 13);
        cairo_curve_to(cr, x + side * 19, y - 5, x + side * 9, y - 4, x + side * 2, y - 5);
        cairo_close_path(cr);
        cairo_pattern_t *g = cairo_pattern_create_linear(x, y - 24, x, y - 4);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.92, 0.92, 0.92);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.55, 0.55, 0.55);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        cairo_fill_preserve(cr);
        gray(cr, 50);
        cairo_stroke(cr);
        // Shadowed inside of the loop.
        cairo_move_to(cr, x + side * 4, y - 10);
        cairo_curve_to(cr, x + side * 9, y - 19, x + side * 15, y - 19, x + side * 15, y - 13);
        cairo_curve_to(cr, x + side * 14, y - 10, x + side * 9, y - 9, x + side * 4, y - 10);
        cairo_close_path(cr);
        gray(cr, 95);
        cairo_fill(cr);
    }
    rrect(cr, x - 4.5, y - 12, 9, 12.5, 3);
    cairo_pattern_t *g = cairo_pattern_create_linear(x - 4, 0, x + 4, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.95, 0.95);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.6, 0.6, 0.6);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill_preserve(cr);
    gray(cr, 50);
    cairo_stroke(cr);
}

Picture bough() {
    return gray_picture(7, "bough", 339, 203, false, 0, [](cairo_t *cr) {
        Rng rng(7001);
        Shade sh = gray_shade(), snow = gray_shade();
        auto twig = [&](std::vector<Pt> pts, double needle, double light, double snow_amt,
                        double stem = 2.5) {
            Twig t;
            t.pts = std::move(pts);
            t.needle = needle;
            t.light = light;
            t.snow = snow_amt;
            t.stem = stem;
            draw_twig(cr, t, rng, sh, snow);
        };
        // Back twigs, in shade.
        twig({{300, 30}, {262, 4}, {236, -10}}, 17, 0.6, 0.6);
        twig({{250, 48}, {222, 80}, {200, 104}, {182, 118}}, 16, 0.6, 0.5);
        twig({{190, 58}, {156, 34}, {124, 24}}, 16, 0.6, 0.6);
        twig({{345, 60}, {320, 100}, {296, 140}, {282, 162}}, 18, 0.62, 0.6);
        twig({{345, 90}, {330, 130}, {326, 170}, {330, 196}}, 16, 0.55, 0.5);
        twig({{140, 70}, {112, 50}, {92, 44}}, 14, 0.6, 0.5);
        // Pine cones hanging under the bough.
        pine_cone(cr, 232, 54, 50, 0.12);
        pine_cone(cr, 252, 52, 42, -0.3);
        // Main bough.
        twig({{356, 12}, {300, 30}, {240, 48}, {180, 62}, {125, 74}, {hang_x, 81}, {40, 90}, {6, 101}},
             20, 1.0, 1.0, 5.0);
        // Front side twigs.
        twig({{276, 36}, {248, 14}, {214, 2}, {190, 0}}, 16, 0.9, 0.9);
        twig({{205, 56}, {186, 84}, {168, 104}, {150, 114}}, 16, 0.85, 0.7);
        twig({{120, 75}, {96, 56}, {70, 46}, {48, 46}}, 15, 0.92, 1.0);
        twig({{330, 18}, {318, -2}, {306, -12}}, 16, 0.85, 0.6);
        twig({{338, 40}, {312, 76}, {300, 112}, {300, 136}}, 17, 0.85, 0.8);
        // Holly sprig with berries where the bough enters.
        holly_leaf(cr, 286, 40, 36, -2.5, 120);
        holly_leaf(cr, 292, 44, 34, 2.3, 100);
        holly_leaf(cr, 294, 38, 32, -0.45, 130);
        berry(cr, 283, 46, 5.2);
        berry(cr, 292, 49, 5.0);
        berry(cr, 287, 56, 4.8);
        bow(cr);
    });
}

// ---- 11: caption -------------------------------------------------------------------

Picture caption() {
    return gray_picture(11, "caption", 277, 31, false, 0, [](cairo_t *cr) {
        const std::string who = "Quillmoor", what = "presents";
        double size = 26;
        TextBox a = text_measure(face_c059_bold_italic, size, who);
        TextBox b = text_measure(face_c059_italic, size, what);
        double gap = 10;
        double total = a.advance + gap + b.advance;
        // Centre the ink box in the strip.
        double top = std::min(a.y0, b.y0), bottom = std::max(a.y1, b.y1);
        double x = (277 - total) / 2, base = std::round(15.5 - (top + bottom) / 2);
        text_path(cr, face_c059_bold_italic, size, x, base, who);
        cairo_pattern_t *g = cairo_pattern_create_linear(0, base + top, 0, base);
        cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.75, 0.75, 0.75);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        cairo_fill(cr);
        text_path(cr, face_c059_italic, size, x + a.advance + gap, base, what);
        gray(cr, 170);
        cairo_fill(cr);
    });
}

// ---- 13: backdrop ------------------------------------------------------------------

// A living room at night: tree, fireplace and a tall window onto a snowy village in the
// middle. The white dancer moves over the window, the curtains and the floor, so that part
// of the room is kept dark and plain (no key: a keyed pixel keeps the previous frame, and the
// dancer would smear into its own copies); the bright things (tree lights, fire, candles)
// sit where it never reaches.

void vgrad(cairo_t *cr, double y0, double v0, double y1, double v1) {
    cairo_pattern_t *g = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(g, 0, v0 / 255, v0 / 255, v0 / 255);
    cairo_pattern_add_color_stop_rgb(g, 1, v1 / 255, v1 / 255, v1 / 255);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

void hgrad(cairo_t *cr, double x0, double v0, double x1, double v1) {
    cairo_pattern_t *g = cairo_pattern_create_linear(x0, 0, x1, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, v0 / 255, v0 / 255, v0 / 255);
    cairo_pattern_add_color_stop_rgb(g, 1, v1 / 255, v1 / 255, v1 / 255);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

// Soft glow: a radial falloff from v at the centre to transparent.
void glow(cairo_t *cr, double x, double y, double r, double v, double a) {
    cairo_pattern_t *g = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(g, 0, v / 255, v / 255, v / 255, a);
    cairo_pattern_add_color_stop_rgba(g, 1, v / 255, v / 255, v / 255, 0);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

const double win_l = 196, win_r = 444, win_top = 52, win_bot = 328; // outer frame
const double arch_y = win_top + (win_r - win_l) / 2;                // centre of the arch

void window_path(cairo_t *cr, double inset) {
    double l = win_l + inset, r = win_r - inset, b = win_bot - inset;
    double rad = (r - l) / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, l, b);
    cairo_line_to(cr, l, arch_y);
    cairo_arc(cr, (l + r) / 2, arch_y, rad, M_PI, 2 * M_PI);
    cairo_line_to(cr, r, b);
    cairo_close_path(cr);
}

void wall(cairo_t *cr) {
    vgrad(cr, 0, 40, 330, 66);
    cairo_paint(cr);
    // Striped wallpaper with a small diamond between the stripes.
    for (int x = 0; x < 640; x += 32) {
        cairo_rectangle(cr, x + 13, 0, 6, 330);
        gray(cr, 255, 0.05);
        cairo_fill(cr);
        cairo_rectangle(cr, x + 11, 0, 2, 330);
        gray(cr, 0, 0.08);
        cairo_fill(cr);
        for (int y = 20 + ((x / 32) & 1) * 24; y < 320; y += 48) {
            poly(cr, {{x + 0.0, y - 5.0}, {x + 4.0, y + 0.0}, {x + 0.0, y + 5.0}, {x - 4.0, y + 0.0}});
            gray(cr, 255, 0.07);
            cairo_fill(cr);
        }
    }
    // Dado: panelled lower wall.
    vgrad(cr, 330, 58, 412, 40);
    cairo_rectangle(cr, 0, 330, 640, 82);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 326, 640, 7);
    gray(cr, 88);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 326, 640, 2);
    gray(cr, 110);
    cairo_fill(cr);
    for (int x = 8; x < 640; x += 80) {
        rrect(cr, x, 344, 64, 54, 3);
        gray(cr, 30);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_move_to(cr, x + 2, 398);
        cairo_line_to(cr, x + 64, 398);
        cairo_line_to(cr, x + 64, 346);
        gray(cr, 78);
        cairo_stroke(cr);
    }
    cairo_rectangle(cr, 0, 408, 640, 6);
    gray(cr, 75);
    cairo_fill(cr);
}

void floor_and_rug(cairo_t *cr) {
    vgrad(cr, 414, 34, 480, 58);
    cairo_rectangle(cr, 0, 414, 640, 66);
    cairo_fill(cr);
    // Boards running towards the far wall.
    for (int i = -14; i <= 14; ++i) {
        double xb = 320 + i * 52, xt = 320 + i * 30;
        cairo_move_to(cr, xt, 414);
        cairo_line_to(cr, xb, 480);
        gray(cr, 22);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    for (double y : {428.0, 446.0, 467.0}) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, 640, y);
        gray(cr, 28, 0.5);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    // Oval rug with a patterned border.
    ellipse(cr, 320, 458, 210, 30);
    gray(cr, 70);
    cairo_fill(cr);
    ellipse(cr, 320, 458, 196, 25);
    gray(cr, 104);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    for (int k = 0; k < 36; ++k) {
        double a = k * 2 * M_PI / 36;
        double x = 320 + 196 * std::cos(a), y = 458 + 25 * std::sin(a);
        cairo_arc(cr, x, y, 2.2, 0, 2 * M_PI);
        gray(cr, 50);
        cairo_fill(cr);
    }
    ellipse(cr, 320, 458, 150, 16);
    gray(cr, 86);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

void snowy_fir(cairo_t *cr, double x, double base, double h, double v, double snow) {
    int tiers = 4;
    for (int t = 0; t < tiers; ++t) {
        double top = base - h + t * h * 0.2, bot = base - h * 0.12 - (tiers - 1 - t) * h * 0.2 + h * 0.12;
        double half = h * (0.16 + 0.09 * t);
        poly(cr, {{x, top}, {x + half, bot}, {x + half * 0.4, bot - h * 0.04}, {x, bot}, {x - half * 0.4, bot - h * 0.04},
                  {x - half, bot}});
        gray(cr, v);
        cairo_fill(cr);
        // Snow on the upper edge of each tier.
        poly(cr, {{x, top}, {x + half * 0.55, top + (bot - top) * 0.6}, {x + half * 0.2, top + (bot - top) * 0.45},
                  {x, top + (bot - top) * 0.55}, {x - half * 0.25, top + (bot - top) * 0.42},
                  {x - half * 0.5, top + (bot - top) * 0.58}});
        gray(cr, snow);
        cairo_fill(cr);
    }
}

void moon(cairo_t *cr, double x, double y, double r) {
    glow(cr, x, y, r * 3, 120, 0.18);
    // A crescent: the disc less an offset disc.
    cairo_push_group(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    gray(cr, 150);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, x + r * 0.45, y - r * 0.3, r * 0.9, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void outside(cairo_t *cr) {
    // A village at the edge of a fir forest on a clear night. Everything out there is dark
    // or moonlit snow, well below the dancer's white.
    vgrad(cr, win_top, 14, 262, 44);
    cairo_paint(cr);
    Rng stars(2412);
    for (int k = 0; k < 46; ++k) {
        double x = stars.range(win_l + 14, win_r - 14), y = stars.range(win_top + 14, 240);
        double r = stars.range(0.6, 1.3), v = stars.range(80, 140);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        gray(cr, v);
        cairo_fill(cr);
    }
    moon(cr, 392, 104, 13);
    cairo_move_to(cr, win_l, 262);
    cairo_curve_to(cr, 260, 244, 300, 254, 340, 248);
    cairo_curve_to(cr, 380, 240, 420, 252, win_r, 244);
    cairo_line_to(cr, win_r, win_bot);
    cairo_line_to(cr, win_l, win_bot);
    cairo_close_path(cr);
    gray(cr, 70);
    cairo_fill(cr);
    // Forest: a row of far firs, then nearer, taller ones.
    Rng rng(4242);
    for (double x = win_l + 4; x < win_r; x += rng.range(9, 14))
        snowy_fir(cr, x, 278, rng.range(26, 40), 36, 84);
    const double near[][2] = {{206, 92}, {226, 70}, {414, 84}, {436, 100}, {392, 62}};
    for (auto &f : near) snowy_fir(cr, f[0], 304, f[1], 24, 96);
    // Church with a spire and a lit window.
    double cx = 350;
    poly(cr, {{cx - 16, 292}, {cx - 16, 262}, {cx, 250}, {cx + 16, 262}, {cx + 16, 292}});
    gray(cr, 46);
    cairo_fill(cr);
    poly(cr, {{cx - 5, 256}, {cx - 5, 230}, {cx, 200}, {cx + 5, 230}, {cx + 5, 256}});
    gray(cr, 40);
    cairo_fill(cr);
    poly(cr, {{cx - 18, 264}, {cx, 249}, {cx + 18, 264}, {cx + 14, 266}, {cx, 255}, {cx - 14, 266}});
    gray(cr, 104);
    cairo_fill(cr);
    glow(cr, cx, 275, 12, 150, 0.25);
    rrect(cr, cx - 3, 270, 6, 10, 3);
    gray(cr, 156);
    cairo_fill(cr);
    auto house = [&](double x, double w, double h, double base) {
        cairo_rectangle(cr, x, base - h, w, h);
        gray(cr, 50);
        cairo_fill(cr);
        poly(cr, {{x - 4, base - h + 2}, {x + w / 2, base - h - w * 0.45}, {x + w + 4, base - h + 2}});
        gray(cr, 108);
        cairo_fill(cr);
        cairo_rectangle(cr, x + w * 0.3, base - h * 0.7, w * 0.24, h * 0.34);
        gray(cr, 150);
        cairo_fill(cr);
    };
    house(252, 34, 24, 302);
    house(294, 26, 20, 304);
    house(372, 30, 22, 302);
    // Snow in front.
    cairo_move_to(cr, win_l, 300);
    cairo_curve_to(cr, 280, 292, 350, 306, win_r, 296);
    cairo_line_to(cr, win_r, win_bot);
    cairo_line_to(cr, win_l, win_bot);
    cairo_close_path(cr);
    vgrad(cr, 294, 96, win_bot, 74);
    cairo_fill(cr);
}

void window_frame(cairo_t *cr) {
    // Frame: outer moulding, then the sash bars.
    window_path(cr, 0);
    window_path(cr, 12);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    gray(cr, 84);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    window_path(cr, 1);
    gray(cr, 112);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    window_path(cr, 11);
    gray(cr, 44);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_save(cr);
    window_path(cr, 11);
    cairo_clip(cr);
    double mid = (win_l + win_r) / 2;
    cairo_rectangle(cr, mid - 4, 0, 8, 480);
    cairo_rectangle(cr, 0, arch_y + 44, 640, 8);
    cairo_rectangle(cr, 0, arch_y - 2, 640, 6);
    gray(cr, 80);
    cairo_fill(cr);
    cairo_rectangle(cr, mid - 4, 0, 2, 480);
    cairo_rectangle(cr, 0, arch_y + 44, 640, 2);
    gray(cr, 104);
    cairo_fill(cr);
    // Fan of bars in the arch.
    for (int k = 1; k < 4; ++k) {
        double a = M_PI + k * M_PI / 4;
        cairo_move_to(cr, mid, arch_y);
        cairo_line_to(cr, mid + 140 * std::cos(a), arch_y + 140 * std::sin(a));
    }
    gray(cr, 80);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_arc(cr, mid, arch_y, 30, M_PI, 2 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Sill.
    cairo_rectangle(cr, win_l - 14, win_bot - 2, win_r - win_l + 28, 10);
    gray(cr, 92);
    cairo_fill(cr);
    cairo_rectangle(cr, win_l - 14, win_bot - 2, win_r - win_l + 28, 3);
    gray(cr, 122);
    cairo_fill(cr);
    cairo_rectangle(cr, win_l - 10, win_bot + 8, win_r - win_l + 20, 4);
    gray(cr, 22);
    cairo_fill(cr);
    // Snow gathered in the lower corners of the panes.
    for (double x : {win_l + 12, (win_l + win_r) / 2 + 4}) {
        double w = (win_r - win_l) / 2 - 16;
        cairo_move_to(cr, x, win_bot - 12);
        cairo_curve_to(cr, x, win_bot - 22, x + 10, win_bot - 18, x + w * 0.3, win_bot - 15);
        cairo_curve_to(cr, x + w * 0.6, win_bot - 13, x + w * 0.9, win_bot - 19, x + w, win_bot - 20);
        cairo_line_to(cr, x + w, win_bot - 12);
        cairo_close_path(cr);
        gray(cr, 116);
        cairo_fill(cr);
    }
}

void candle(cairo_t *cr, double x, double base, double h) {
    glow(cr, x, base - h - 8, 30, 255, 0.22);
    rrect(cr, x - 5, base - h, 10, h, 2);
    hgrad(cr, x - 5, 225, x + 5, 150);
    cairo_fill(cr);
    // Drip and wick.
    cairo_move_to(cr, x - 5, base - h + 2);
    cairo_curve_to(cr, x - 3, base - h + 9, x - 1, base - h + 9, x, base - h + 2);
    gray(cr, 240);
    cairo_fill(cr);
    cairo_move_to(cr, x, base - h);
    cairo_line_to(cr, x, base - h - 3);
    gray(cr, 30);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, x, base - h - 16);
    cairo_curve_to(cr, x + 5, base - h - 8, x + 4, base - h - 2, x, base - h - 2);
    cairo_curve_to(cr, x - 4, base - h - 2, x - 5, base - h - 8, x, base - h - 16);
    gray(cr, 252);
    cairo_fill(cr);
    // Brass holder.
    ellipse(cr, x, base - 1, 11, 3.5);
    gray(cr, 170);
    cairo_fill(cr);
}

void curtain(cairo_t *cr, double x0, double x1, bool left) {
    // Gathered drape, pulled towards the window's edge by a tie-back.
    double tie = 248, top = 40, bot = 410;
    double inner = left ? x1 : x0, outer = left ? x0 : x1;
    double pinch = left ? x0 + (x1 - x0) * 0.32 : x1 - (x1 - x0) * 0.32;
    cairo_move_to(cr, outer, top);
    cairo_line_to(cr, inner, top);
    cairo_curve_to(cr, inner, top + 120, pinch + (inner - pinch) * 0.4, tie - 30, pinch, tie);
    cairo_curve_to(cr, pinch + (inner - pinch) * 0.3, tie + 60, inner + (left ? 8 : -8), bot - 60, inner + (left ? 14 : -14), bot);
    cairo_line_to(cr, outer, bot);
    cairo_close_path(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    // Folds: alternating light and shade across the width.
    cairo_pattern_t *g = cairo_pattern_create_linear(x0 - 10, 0, x1 + 20, 0);
    int folds = 7;
    for (int k = 0; k <= folds * 4; ++k) {
        double t = double(k) / (folds * 4);
        double v = 58 + 26 * std::sin(t * folds * 2 * M_PI) + (left ? 12 * t : 12 * (1 - t));
        cairo_pattern_add_color_stop_rgb(g, t, v / 255, v / 255, v / 255);
    }
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill(cr);
    // Shade gathered above and below the tie-back.
    vgrad(cr, tie - 40, 0, tie, 0);
    cairo_pattern_t *s = cairo_pattern_create_radial(pinch, tie, 4, pinch, tie, 90);
    cairo_pattern_add_color_stop_rgba(s, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(s, 1, 0, 0, 0, 0);
    cairo_set_source(cr, s);
    cairo_pattern_destroy(s);
    cairo_paint(cr);
    // Fringe at the hem.
    cairo_rectangle(cr, std::min(x0, x1) - 20, bot - 8, std::abs(x1 - x0) + 40, 8);
    gray(cr, 92);
    cairo_fill(cr);
    cairo_restore(cr);
    // Tie-back cord and tassel.
    cairo_move_to(cr, outer + (left ? -2 : 2), tie - 6);
    cairo_curve_to(cr, outer, tie + 10, pinch, tie + 8, pinch + (left ? 8 : -8), tie);
    gray(cr, 128);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    double tx = pinch + (left ? 8 : -8);
    cairo_arc(cr, tx, tie, 5, 0, 2 * M_PI);
    gray(cr, 136);
    cairo_fill(cr);
    poly(cr, {{tx - 4, tie + 3}, {tx + 4, tie + 3}, {tx + 7, tie + 24}, {tx - 7, tie + 24}});
    vgrad(cr, tie, 130, tie + 24, 92);
    cairo_fill(cr);
}

void garland(cairo_t *cr, Rng &rng) {
    Shade sh = gray_shade(0.5), snow = gray_shade(0.58);
    const double xs[] = {136, 228, 320, 412, 504};
    for (int i = 0; i + 1 < 5; ++i) {
        double a = xs[i], b = xs[i + 1];
        Twig t;
        t.pts = {{a, 40}, {a + (b - a) * 0.25, 58}, {(a + b) / 2, 66}, {a + (b - a) * 0.75, 58}, {b, 40}};
        t.needle = 9;
        t.taper = 0.9;
        t.spacing = 1.8;
        t.angle = 1.1;
        t.light = 0.9;
        t.stem = 3;
        draw_twig(cr, t, rng, sh, snow);
        // Little lights along the swag.
        for (int k = 1; k < 6; ++k) {
            double u = k / 6.0;
            double x = a + (b - a) * u, y = 40 + 26 * std::sin(M_PI * u) + 4;
            // Over the dancer's path the lights are unlit bulbs.
            bool lit = !dance_path().near_at(x, y);
            if (lit) glow(cr, x, y, 9, 255, 0.35);
            cairo_arc(cr, x, y, 2.6, 0, 2 * M_PI);
            gray(cr, lit ? 252 : 96);
            cairo_fill(cr);
        }
    }
    // Bows where the swags meet.
    for (double x : xs) {
        for (int side = -1; side <= 1; side += 2) {
            poly(cr, {{x, 40}, {x + side * 12, 31}, {x + side * 13, 47}});
            gray(cr, 116);
            cairo_fill_preserve(cr);
            gray(cr, 36);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            poly(cr, {{x, 41}, {x + side * 6, 60}, {x + side * 2, 58}, {x + side * 1, 62}});
            gray(cr, 100);
            cairo_fill(cr);
        }
        cairo_arc(cr, x, 40, 4.5, 0, 2 * M_PI);
        gray(cr, 136);
        cairo_fill(cr);
    }
}

void curtain_rod(cairo_t *cr) {
    cairo_rectangle(cr, 128, 34, 384, 6);
    vgrad(cr, 34, 128, 40, 56);
    cairo_fill(cr);
    for (double x : {124.0, 516.0}) {
        cairo_arc(cr, x, 37, 8, 0, 2 * M_PI);
        gray(cr, 120);
        cairo_fill(cr);
        cairo_arc(cr, x - 2, 34.5, 3, 0, 2 * M_PI);
        gray(cr, 170);
        cairo_fill(cr);
    }
}

void bauble(cairo_t *cr, double x, double y, double r, double v) {
    cairo_move_to(cr, x, y - r - 4);
    cairo_line_to(cr, x, y - r);
    gray(cr, 150);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_pattern_t *g = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.35, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, std::min(1.0, v / 255 + 0.35), std::min(1.0, v / 255 + 0.35),
                                     std::min(1.0, v / 255 + 0.35));
    cairo_pattern_add_color_stop_rgb(g, 1, v * 0.45 / 255, v * 0.45 / 255, v * 0.45 / 255);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, x - r * 0.35, y - r * 0.4, r * 0.22, 0, 2 * M_PI);
    gray(cr, 250);
    cairo_fill(cr);
}

void present(cairo_t *cr, double x, double y, double w, double h, double v) {
    cairo_rectangle(cr, x, y, w, h);
    vgrad(cr, y, v, y + h, v * 0.65);
    cairo_fill(cr);
    cairo_rectangle(cr, x + w / 2 - 3, y, 6, h);
    cairo_rectangle(cr, x, y + h * 0.35, w, 5);
    gray(cr, 215);
    cairo_fill(cr);
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, x + w / 2 + side * 7, y - 4, 7, 4);
        gray(cr, 225);
        cairo_fill(cr);
    }
}

void christmas_tree(cairo_t *cr, Rng &rng) {
    double cx = 78, top = 92, base = 404;
    glow(cr, cx, 250, 150, 255, 0.08);
    // Tiers from the bottom up, each a jagged cone of needles.
    int tiers = 6;
    std::vector<std::array<double, 3>> tier; // apex y, bottom y, half width
    for (int t = 0; t < tiers; ++t) {
        double u = double(t) / (tiers - 1); // 0 top .. 1 bottom
        double ty = top + 14 + u * (base - top - 80);
        double by = ty + 58 + u * 26;
        double hw = 26 + u * 52;
        tier.push_back({ty, by, hw});
    }
    cairo_rectangle(cr, cx - 9, base - 40, 18, 40);
    gray(cr, 40);
    cairo_fill(cr);
    for (int t = tiers - 1; t >= 0; --t) {
        double ty = tier[t][0], by = tier[t][1], hw = tier[t][2];
        std::vector<Pt> pts{{cx, ty - 12}};
        int teeth = 7 + t;
        for (int k = 0; k <= teeth; ++k) {
            double u = double(k) / teeth;
            double x = cx + hw - 2 * hw * u;
            double y = by + 6 * std::sin(M_PI * u) + ((k & 1) ? -5 : 3);
            pts.push_back({x, y});
        }
        poly(cr, pts);
        vgrad(cr, ty, 62, by, 30);
        cairo_fill(cr);
        // Needle strokes.
        for (int k = 0; k < 160 + 40 * t; ++k) {
            double v = rng.uni(), yy = ty + (by - ty) * std::sqrt(v);
            double half = hw * std::sqrt(v) * 0.95;
            double xx = cx + rng.range(-half, half);
            double dir = xx < cx ? -1 : 1;
            cairo_move_to(cr, xx, yy);
            cairo_line_to(cr, xx + dir * rng.range(3, 7), yy + rng.range(3, 7));
            gray(cr, rng.range(48, 96));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    }
    // Tinsel swags.
    for (int t = 1; t < tiers; ++t) {
        double ty = tier[t][0], hw = tier[t][2];
        cairo_move_to(cr, cx - hw * 0.7, ty + 20);
        cairo_curve_to(cr, cx - hw * 0.2, ty + 44, cx + hw * 0.2, ty + 44, cx + hw * 0.75, ty + 22);
        gray(cr, 150);
        cairo_set_line_width(cr, 2.2);
        cairo_set_dash(cr, (const double[]){3, 3}, 2, 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    // Baubles and lights.
    const double baubles[][4] = {{60, 150, 6, 200}, {98, 186, 7, 150}, {50, 226, 7, 120}, {108, 262, 8, 210},
                                 {36, 300, 8, 170}, {82, 318, 9, 230}, {130, 350, 9, 140}, {20, 362, 9, 200},
                                 {70, 372, 9, 110}, {88, 232, 6, 230}};
    // Where the dancer's hand sweeps past the tree it stays dark: no bauble, no light.
    for (auto &b : baubles)
        if (!dance_path().near_at(b[0], b[1])) bauble(cr, b[0], b[1], b[2], b[3]);
    for (int k = 0; k < 34; ++k) {
        double v = rng.uni(), yy = tier[0][0] + 10 + (base - 60 - tier[0][0]) * v;
        double half = (24 + 70 * v) * 0.85;
        double xx = cx + rng.range(-half, half);
        if (dance_path().near_at(xx, yy)) continue;
        glow(cr, xx, yy, 7, 255, 0.45);
        cairo_arc(cr, xx, yy, 1.8, 0, 2 * M_PI);
        gray(cr, 252);
        cairo_fill(cr);
    }
    // Star.
    glow(cr, cx, top - 2, 32, 255, 0.35);
    std::vector<Pt> star;
    for (int k = 0; k < 10; ++k) {
        double a = -M_PI / 2 + k * M_PI / 5, r = (k & 1) ? 6.5 : 16;
        star.push_back({cx + r * std::cos(a), top - 2 + r * std::sin(a)});
    }
    poly(cr, star);
    gray(cr, 250);
    cairo_fill_preserve(cr);
    gray(cr, 150);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // Presents under the tree.
    present(cr, 14, 384, 44, 32, 120);
    present(cr, 96, 376, 36, 40, 170);
    present(cr, 54, 398, 50, 26, 90);
    present(cr, 128, 400, 30, 22, 140);
}

void fireplace(cairo_t *cr, Rng &rng) {
    double x0 = 500, x1 = 640, top = 262, bot = 416;
    // Chimney breast and stone surround.
    cairo_rectangle(cr, x0 + 6, top, x1 - x0, bot - top);
    gray(cr, 78);
    cairo_fill(cr);
    for (double y = top + 14; y < bot; y += 13)
        for (double x = x0 + 6 + (int((y - top) / 13) & 1) * 14; x < x1; x += 28) {
            rrect(cr, x + 1, y + 1, 26, 11, 2);
            gray(cr, 92 + rng.range(-10, 10));
            cairo_fill(cr);
        }
    // Opening with the fire.
    double ox = x0 + 36, ow = 104, oy = top + 44;
    cairo_move_to(cr, ox, bot);
    cairo_line_to(cr, ox, oy + 26);
    cairo_arc(cr, ox + ow / 2, oy + 26, ow / 2, M_PI, 2 * M_PI);
    cairo_line_to(cr, ox + ow, bot);
    cairo_close_path(cr);
    gray(cr, 14);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    glow(cr, ox + ow / 2, bot - 20, 70, 200, 0.6);
    // Flames: three nested tongues each, dim outside to bright core.
    auto tongue = [&](double fx, double fh, double fw, double lean) {
        double y0 = bot - 12;
        cairo_move_to(cr, fx - fw, y0);
        cairo_curve_to(cr, fx - fw * 1.3, y0 - fh * 0.45, fx + lean * 0.3, y0 - fh * 0.6, fx + lean, y0 - fh);
        cairo_curve_to(cr, fx + fw * 0.2 + lean * 0.2, y0 - fh * 0.55, fx + fw * 1.3, y0 - fh * 0.4, fx + fw, y0);
        cairo_close_path(cr);
    };
    const double fl[][4] = {{ox + 26, 40, 12, -6}, {ox + 52, 58, 15, 4}, {ox + 78, 44, 12, 7}, {ox + 40, 30, 9, 5},
                            {ox + 66, 34, 9, -4}};
    for (auto &f : fl) {
        tongue(f[0], f[1], f[2], f[3]);
        gray(cr, 150);
        cairo_fill(cr);
    }
    for (auto &f : fl) {
        tongue(f[0], f[1] * 0.75, f[2] * 0.7, f[3] * 0.7);
        gray(cr, 205);
        cairo_fill(cr);
    }
    for (auto &f : fl) {
        tongue(f[0], f[1] * 0.45, f[2] * 0.45, f[3] * 0.4);
        gray(cr, 250);
        cairo_fill(cr);
    }
    // Logs.
    for (int k = 0; k < 2; ++k) {
        rrect(cr, ox + 14 + k * 20, bot - 16 + k * 2, 64, 10, 5);
        gray(cr, 52);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Mantel shelf.
    cairo_rectangle(cr, x0 - 6, top - 12, x1 - x0 + 12, 14);
    vgrad(cr, top - 12, 150, top + 2, 90);
    cairo_fill(cr);
    cairo_rectangle(cr, x0 - 6, top - 12, x1 - x0 + 12, 3);
    gray(cr, 190);
    cairo_fill(cr);
    // Stockings hung from the mantel.
    for (int k = 0; k < 2; ++k) {
        double sx = x0 + 34 + k * 56;
        cairo_move_to(cr, sx, top + 8);
        cairo_line_to(cr, sx + 18, top + 8);
        cairo_line_to(cr, sx + 18, top + 44);
        cairo_curve_to(cr, sx + 18, top + 56, sx + 10, top + 60, sx - 2, top + 62);
        cairo_curve_to(cr, sx - 16, top + 64, sx - 18, top + 50, sx - 6, top + 46);
        cairo_line_to(cr, sx, top + 42);
        cairo_close_path(cr);
        gray(cr, k ? 120 : 105);
        cairo_fill_preserve(cr);
        gray(cr, 40);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        rrect(cr, sx - 3, top + 2, 24, 12, 4);
        gray(cr, 170);
        cairo_fill(cr);
        cairo_move_to(cr, sx + 9, top + 2);
        cairo_line_to(cr, sx + 9, top - 2);
        gray(cr, 160);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // On the mantel: a clock, and the candles at the far end, out of the dancer's reach.
    double kx = x0 + 65;
    rrect(cr, kx - 13, top - 44, 26, 32, 10);
    gray(cr, 100);
    cairo_fill(cr);
    cairo_arc(cr, kx, top - 30, 8, 0, 2 * M_PI);
    gray(cr, 150);
    cairo_fill(cr);
    cairo_move_to(cr, kx, top - 30);
    cairo_line_to(cr, kx, top - 36);
    cairo_move_to(cr, kx, top - 30);
    cairo_line_to(cr, kx + 4, top - 28);
    gray(cr, 30);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    candle(cr, x0 + 102, top - 12, 22);
    candle(cr, x0 + 126, top - 12, 30);
    glow(cr, x0 + 80, bot, 120, 255, 0.12);
}

Picture backdrop() {
    return gray_picture(13, "backdrop", 640, 480, true, 0, [](cairo_t *cr) {
        Rng rng(1313);
        wall(cr);
        floor_and_rug(cr);
        // Window: the night view in the opening, then the frame over it.
        cairo_save(cr);
        window_path(cr, 12);
        cairo_clip(cr);
        outside(cr);
        cairo_restore(cr);
        window_frame(cr);
        curtain(cr, 146, 222, true);
        curtain(cr, 418, 494, false);
        curtain_rod(cr);
        garland(cr, rng);
        christmas_tree(cr, rng);
        fireplace(cr, rng);
    });
}

} // namespace

std::vector<Picture> make_gray_pictures() {
    std::vector<Picture> v;
    v.push_back(bough());
    v.push_back(caption());
    v.push_back(backdrop());
    return v;
}
