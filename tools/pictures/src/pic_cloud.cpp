// Pictures of the cloud scene, shown under the ramp palette: the two banners (0, 1) and
// the five title cards (2..6). Every colour stays inside one 16-step ramp (or the upper
// gray ramp) so that the fade-out sinks each pixel to black along its own ramp.
#include <cmath>

#include "pictures.h"

namespace {

// Wavy ribbon across the whole width.
void band_path(cairo_t *cr, double yc, double hh, double amp, double phase) {
    cairo_new_sub_path(cr);
    const int N = 64;
    for (int i = 0; i <= N; ++i) {
        double x = -10 + 660.0 * i / N;
        double y = yc - hh + amp * std::sin(x / 640 * 2 * M_PI + phase);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    for (int i = N; i >= 0; --i) {
        double x = -10 + 660.0 * i / N;
        double y = yc + hh + amp * std::sin(x / 640 * 2 * M_PI + phase + 0.3);
        cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void edge_path(cairo_t *cr, double yc, double off, double amp, double phase) {
    const int N = 64;
    cairo_new_sub_path(cr);
    for (int i = 0; i <= N; ++i) {
        double x = -10 + 660.0 * i / N;
        double y = yc + off + amp * std::sin(x / 640 * 2 * M_PI + phase);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
}

void ribbon(cairo_t *cr, double yc, double hh, double amp, double phase, int col, double bright) {
    // Shadow, band, satin shading, gold piping.
    cairo_save(cr);
    cairo_translate(cr, 0, 6);
    band_path(cr, yc, hh + 3, amp, phase);
    black(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    band_path(cr, yc, hh + 3, amp, phase);
    black(cr);
    cairo_fill(cr);
    band_path(cr, yc, hh, amp, phase);
    cairo_pattern_t *g = cairo_pattern_create_linear(0, yc - hh - amp, 0, yc + hh + amp);
    stop(g, 0.0, col, 7 * bright);
    stop(g, 0.3, col, 13 * bright);
    stop(g, 0.45, col, 15 * bright);
    stop(g, 0.75, col, 9 * bright);
    stop(g, 1.0, col, 5 * bright);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill(cr);
    for (int side = -1; side <= 1; side += 2) {
        double ph = side < 0 ? phase : phase + 0.3;
        edge_path(cr, yc, side * (hh - 4), amp, ph);
        ramp(cr, ramp_yellow, 14);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        edge_path(cr, yc, side * (hh - 8.5), amp, ph);
        black(cr);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
}

double band_y(double x, double phase) { return 88 + 7 * std::sin(x / 640 * 2 * M_PI + phase); }

Picture name_banner() {
    const std::string text = "yulereel";
    const Face f = face_bookman_demi;
    const double tracking = 3, phase = 0.4;
    // Shrink the lettering until it leaves room for the holly at both ends.
    TextBox fit = text_measure(f, 112, text, tracking);
    double size = std::min(112.0, 112 * 500 / (fit.x1 - fit.x0));
    return colour_picture(0, "banner_name", 640, 166, Pal::ramp, [=](cairo_t *cr) {
        ribbon(cr, 88, 30, 7, phase, ramp_red, 1.0);
        TextBox m = text_measure(f, size, text, tracking);
        double half = (m.x1 - m.x0) / 2;
        for (int side = -1; side <= 1; side += 2) {
            double x = 320 + side * (half + 44);
            holly(cr, x, band_y(x, phase), 1.1, side * 0.2, ramp_upper_gray);
        }
        gold_text(cr, f, size, 320, 112, text, 7, tracking);
    }, QuantOpts{true, false});
}

// "Merry" above the ribbon's left half, "Christmas" across its right half.
Picture greeting_banner() {
    const double phase = 2.2;
    return colour_picture(1, "banner_greeting", 640, 166, Pal::ramp, [=](cairo_t *cr) {
        ribbon(cr, 88, 30, 7, phase, ramp_green, 0.7);
        // Gold stars at both ends, where holly would vanish against the green.
        for (double x : {50.0, 598.0}) {
            double y = band_y(x, phase);
            poly(cr, star_pts(x, y, 24, 10, 5, x < 320 ? -0.2 : 0.2));
            black(cr);
            cairo_set_line_width(cr, 6);
            cairo_stroke_preserve(cr);
            ramp(cr, ramp_yellow, 15);
            cairo_fill(cr);
            auto pts = star_pts(x, y, 24, 10, 5, x < 320 ? -0.2 : 0.2);
            for (int k = 0; k < 10; k += 2) {
                poly(cr, {{x, y}, pts[size_t(k)], pts[size_t(k + 1)]});
                ramp(cr, ramp_yellow, 11);
                cairo_fill(cr);
            }
            poly(cr, pts);
            black(cr);
            cairo_set_line_width(cr, 2.4);
            cairo_stroke(cr);
        }
        gold_text(cr, face_c059_bold_italic, 84, 212, 82, "Merry", 7);
        gold_text(cr, face_c059_bold_italic, 84, 376, 146, "Christmas", 7);
    }, QuantOpts{true, false});
}

// ---- title cards -------------------------------------------------------------------

void grad_src(cairo_t *cr, double x0, double y0, double x1, double y1, int r0, double k0, int r1, double k1) {
    cairo_pattern_t *g = cairo_pattern_create_linear(x0, y0, x1, y1);
    stop(g, 0, r0, k0);
    stop(g, 1, r1, k1);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
}

void card_frame(cairo_t *cr, int variant) {
    rrect(cr, 0.5, 0.5, 72, 98, 10);
    black(cr);
    cairo_fill(cr);
    rrect(cr, 2.5, 2.5, 68, 94, 8);
    grad_src(cr, 0, 2, 0, 97, ramp_yellow, 15, ramp_yellow, 10);
    cairo_fill(cr);
    rrect(cr, 6.5, 6.5, 60, 86, 5);
    black(cr);
    cairo_fill(cr);
    rrect(cr, 8, 8, 57, 83, 4);
    grad_src(cr, 0, 8, 0, 91, ramp_blue, 3, ramp_blue, 9);
    cairo_fill(cr);
    // A few stars in the night sky and snow at the bottom.
    Rng rng(200 + variant);
    for (int k = 0; k < 9; ++k) {
        double x = rng.range(12, 61), y = rng.range(12, 60);
        cairo_rectangle(cr, std::floor(x), std::floor(y), 2, 2);
        ramp(cr, ramp_upper_gray, rng.range(90, 126));
        cairo_fill(cr);
    }
    cairo_save(cr);
    rrect(cr, 8, 8, 57, 83, 4);
    cairo_clip(cr);
    cairo_move_to(cr, 6, 80);
    cairo_curve_to(cr, 22, 72 + variant % 3 * 2, 44, 84, 68, 76);
    cairo_line_to(cr, 68, 96);
    cairo_line_to(cr, 6, 96);
    cairo_close_path(cr);
    grad_src(cr, 0, 74, 0, 92, ramp_upper_gray, 126, ramp_upper_gray, 88);
    cairo_fill_preserve(cr);
    black(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void icon_star(cairo_t *cr) {
    // Rays behind the star.
    for (int k = 0; k < 8; ++k) {
        double a = k * M_PI / 4 + M_PI / 8;
        poly(cr, {{36.5, 46}, {36.5 + 29 * std::cos(a - 0.06), 46 + 29 * std::sin(a - 0.06)},
                  {36.5 + 29 * std::cos(a + 0.06), 46 + 29 * std::sin(a + 0.06)}});
    }
    ramp(cr, ramp_yellow, 7);
    cairo_fill(cr);
    poly(cr, star_pts(36.5, 46, 25, 11, 5));
    ramp(cr, ramp_yellow, 15);
    fill_outline(cr, 2.4);
    // Facets: the star's right halves in shade.
    auto pts = star_pts(36.5, 46, 25, 11, 5);
    for (int k = 0; k < 10; k += 2) {
        poly(cr, {{36.5, 46}, pts[k], pts[k + 1]});
        ramp(cr, ramp_yellow, 11);
        cairo_fill(cr);
    }
    poly(cr, star_pts(36.5, 46, 25, 11, 5));
    black(cr);
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    sparkle(cr, 55, 24, 6, ramp_upper_gray);
    sparkle(cr, 17, 66, 4, ramp_upper_gray);
}

void icon_bell(cairo_t *cr) {
    double cx = 36.5;
    auto bell = [&]() {
        cairo_move_to(cr, cx - 22, 66);
        cairo_curve_to(cr, cx - 16, 60, cx - 17, 46, cx - 15, 36);
        cairo_curve_to(cr, cx - 12, 22, cx + 12, 22, cx + 15, 36);
        cairo_curve_to(cr, cx + 17, 46, cx + 16, 60, cx + 22, 66);
        cairo_close_path(cr);
    };
    // Clapper.
    cairo_arc(cr, cx + 2, 68, 6, 0, 2 * M_PI);
    grad_src(cr, 0, 62, 0, 74, ramp_yellow, 14, ramp_orange, 9);
    fill_outline(cr, 2);
    bell();
    grad_src(cr, cx - 20, 0, cx + 20, 0, ramp_yellow, 15, ramp_orange, 10);
    fill_outline(cr, 2.4);
    // Rim and sheen.
    rrect(cr, cx - 24, 63, 48, 7, 3.5);
    grad_src(cr, 0, 63, 0, 70, ramp_yellow, 13, ramp_orange, 9);
    fill_outline(cr, 2);
    ellipse(cr, cx - 8, 42, 3, 9);
    ramp(cr, ramp_upper_gray, 126);
    cairo_fill(cr);
    // Red bow with holly on top.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, cx, 22);
        cairo_curve_to(cr, cx + side * 8, 10, cx + side * 20, 12, cx + side * 17, 22);
        cairo_curve_to(cr, cx + side * 15, 27, cx + side * 6, 25, cx, 22);
        cairo_close_path(cr);
        grad_src(cr, 0, 10, 0, 27, ramp_red, 15, ramp_red, 9);
        fill_outline(cr, 2);
        poly(cr, {{cx, 22}, {cx + side * 6, 36}, {cx + side * 10, 34}, {cx + side * 3, 22}});
        ramp(cr, ramp_red, 12);
        fill_outline(cr, 1.8);
    }
    cairo_arc(cr, cx, 21.5, 4, 0, 2 * M_PI);
    ramp(cr, ramp_red, 14);
    fill_outline(cr, 2);
    sparkle(cr, 56, 30, 5, ramp_upper_gray);
}

void icon_gift(cairo_t *cr) {
    double x = 13, y = 36, w = 47, h = 36;
    // Box with the lid.
    cairo_rectangle(cr, x + 2, y + 8, w - 4, h - 8);
    grad_src(cr, x, 0, x + w, 0, ramp_red, 14, ramp_red, 8);
    fill_outline(cr, 2.4);
    cairo_rectangle(cr, x - 2, y, w + 4, 11);
    grad_src(cr, 0, y, 0, y + 11, ramp_red, 15, ramp_red, 10);
    fill_outline(cr, 2.4);
    // Ribbon.
    cairo_rectangle(cr, x + w / 2 - 4.5, y, 9, h);
    grad_src(cr, x + w / 2 - 4.5, 0, x + w / 2 + 4.5, 0, ramp_yellow, 15, ramp_orange, 12);
    fill_outline(cr, 1.8);
    // Bow.
    for (int side = -1; side <= 1; side += 2) {
        double cx = x + w / 2;
        cairo_move_to(cr, cx, y);
        cairo_curve_to(cr, cx + side * 4, y - 18, cx + side * 22, y - 20, cx + side * 18, y - 6);
        cairo_curve_to(cr, cx + side * 15, y, cx + side * 6, y, cx, y);
        cairo_close_path(cr);
        grad_src(cr, 0, y - 18, 0, y, ramp_yellow, 15, ramp_orange, 11);
        fill_outline(cr, 2);
        poly(cr, {{cx, y}, {cx + side * 8, y + 16}, {cx + side * 13, y + 13}, {cx + side * 4, y}});
        ramp(cr, ramp_yellow, 13);
        fill_outline(cr, 1.8);
    }
    cairo_arc(cr, x + w / 2, y - 1, 4.5, 0, 2 * M_PI);
    ramp(cr, ramp_yellow, 15);
    fill_outline(cr, 2);
    // Polka dots on the box.
    const double dots[][2] = {{20, 56}, {30, 66}, {48, 54}, {54, 66}, {20, 68}};
    for (auto &d : dots) {
        cairo_arc(cr, d[0], d[1], 2.3, 0, 2 * M_PI);
        ramp(cr, ramp_upper_gray, 120);
        cairo_fill(cr);
    }
    sparkle(cr, 58, 22, 5, ramp_upper_gray);
}

void icon_cane(cairo_t *cr) {
    // Hook and shaft as one thick stroke, striped by clipping.
    auto path = [&]() {
        cairo_move_to(cr, 32, 76);
        cairo_line_to(cr, 32, 34);
        cairo_arc(cr, 42, 34, 10, M_PI, 2 * M_PI);
        cairo_line_to(cr, 52, 42);
    };
    path();
    black(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 15);
    cairo_stroke(cr);
    path();
    ramp(cr, ramp_upper_gray, 122);
    cairo_set_line_width(cr, 10.5);
    cairo_stroke(cr);
    // Stripes: a group of slanted bands used as the source of the same stroke.
    cairo_push_group(cr);
    for (int k = -6; k < 12; ++k) {
        double y = 20 + k * 9;
        poly(cr, {{10, y}, {70, y - 26}, {70, y - 21}, {10, y + 5}});
    }
    grad_src(cr, 25, 0, 40, 0, ramp_red, 15, ramp_red, 10);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    path();
    cairo_set_line_width(cr, 10.5);
    cairo_stroke(cr);
    // Little holly at the crook.
    for (int side = -1; side <= 1; side += 2) {
        ellipse(cr, 36 + side * 7, 56, 7, 3.5);
        ramp(cr, ramp_green, 11);
        fill_outline(cr, 1.6);
    }
    for (double bx : {33.0, 39.0}) {
        cairo_arc(cr, bx, 53, 3, 0, 2 * M_PI);
        ramp(cr, ramp_red, 14);
        fill_outline(cr, 1.4);
    }
    sparkle(cr, 19, 28, 5, ramp_upper_gray);
    sparkle(cr, 58, 64, 4, ramp_upper_gray);
}

void icon_tree(cairo_t *cr) {
    double cx = 36.5;
    cairo_rectangle(cr, cx - 4, 66, 8, 9);
    ramp(cr, ramp_orange, 6);
    fill_outline(cr, 2);
    const double tiers[][3] = {{52, 70, 24}, {36, 56, 19}, {22, 42, 14}};
    for (auto &t : tiers) {
        poly(cr, {{cx, t[0] - 14}, {cx + t[2], t[1]}, {cx - t[2], t[1]}});
        grad_src(cr, cx - t[2], 0, cx + t[2], 0, ramp_green, 12, ramp_green, 6);
        fill_outline(cr, 2.2);
    }
    const double balls[][3] = {{30, 48, 0}, {43, 53, 1}, {28, 64, 2}, {47, 66, 0}, {38, 36, 2}, {36, 60, 1}};
    for (auto &b : balls) {
        cairo_arc(cr, b[0], b[1], 2.8, 0, 2 * M_PI);
        int r = b[2] == 0 ? ramp_red : b[2] == 1 ? ramp_yellow : ramp_magenta;
        ramp(cr, r, 15);
        fill_outline(cr, 1.4);
    }
    poly(cr, star_pts(cx, 10, 8, 3.5, 5));
    ramp(cr, ramp_yellow, 15);
    fill_outline(cr, 1.8);
    sparkle(cr, 58, 20, 4, ramp_upper_gray);
}

Picture title_card(int index) {
    return colour_picture(index, "card_" + std::to_string(index - 1), 73, 99, Pal::ramp, [=](cairo_t *cr) {
        card_frame(cr, index);
        cairo_save(cr);
        switch (index) {
        case 2: icon_star(cr); break;
        case 3: icon_bell(cr); break;
        case 4: icon_gift(cr); break;
        case 5: icon_cane(cr); break;
        default: icon_tree(cr); break;
        }
        cairo_restore(cr);
    }, QuantOpts{true, false});
}

} // namespace

std::vector<Picture> make_cloud_pictures() {
    std::vector<Picture> v;
    v.push_back(name_banner());
    v.push_back(greeting_banner());
    for (int i = 2; i <= 6; ++i) v.push_back(title_card(i));
    return v;
}
