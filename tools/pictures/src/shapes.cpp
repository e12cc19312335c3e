/*
 * Draws decorative shapes with cairo: fir twigs, gold lettering, holly, stars and sparkles. A twig
 * begins as a few control points, which are resampled at even spacing; needles are then collected
 * at those points and painted in layers, with snow last. Twig colours come through callbacks,
 * while the lettering and holly use palette ramps directly or through gradient stops. The twig's
 * variation is drawn from the caller's generator, so changing the number or order of its random
 * calls alters everything drawn from it afterwards.
 */
#include <array>
#include <cmath>

#include "pictures.h"

// Samples a Catmull-Rom curve densely, then walks the samples and emits a point every step of
// length. The first point is kept, but a remainder shorter than step at the end is dropped. The
// step must be above zero; fewer than two points come back unchanged.
std::vector<Pt> sample_curve(const std::vector<Pt> &p, double step) {
    std::vector<Pt> out;
    size_t n = p.size();
    if (n < 2) return p;
    auto at = [&](long i) -> Pt {
        // Extends the curve past its ends by mirroring the neighbour: ends at 10 and 14 give an
        // outer point at 6.
        if (i < 0) return {2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y};
        if (i >= long(n)) return {2 * p[n - 1].x - p[n - 2].x, 2 * p[n - 1].y - p[n - 2].y};
        return p[size_t(i)];
    };
    for (long i = 0; i + 1 < long(n); ++i) {
        Pt p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
        // Aims for samples a quarter step apart, with at least two per segment: length 10 and step
        // 4 give 10.
        int m = std::max(2, int(len / (step * 0.25)));
        for (int j = 0; j < m; ++j) {
            double t = double(j) / m, t2 = t * t, t3 = t2 * t;
            auto cr = [&](double a, double b, double c, double d) {
                return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    out.push_back(p[n - 1]);
    // Resample at even arc length.
    std::vector<Pt> even{out[0]};
    // Length walked since the last emitted point. With step 4 and pieces of 3, the first piece
    // leaves 3, the second emits at 1 and leaves 2. It stays below step, so pos is positive and a
    // piece of zero length never reaches the division.
    double carry = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        Pt a = out[i - 1], b = out[i];
        double seg = std::hypot(b.x - a.x, b.y - a.y);
        double pos = step - carry;
        while (pos <= seg) {
            double t = pos / seg;
            even.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            pos += step;
        }
        carry = seg - (pos - step);
    }
    return even;
}

namespace {

// Draws a tapered quad from base width wb to a blunt tip 0.7 wide. (dx, dy) must be a unit vector,
// as it also gives the normal. The body takes the mean of v0 and v1, the outer half v1 alone.
void needle(cairo_t *cr, Pt b, double dx, double dy, double len, double wb, double v0, double v1,
            const Shade &shade) {
    double tx = b.x + dx * len, ty = b.y + dy * len;
    double nx = -dy, ny = dx;
    cairo_move_to(cr, b.x + nx * wb * 0.5, b.y + ny * wb * 0.5);
    cairo_line_to(cr, tx + nx * 0.35, ty + ny * 0.35);
    cairo_line_to(cr, tx - nx * 0.35, ty - ny * 0.35);
    cairo_line_to(cr, b.x - nx * wb * 0.5, b.y - ny * wb * 0.5);
    cairo_close_path(cr);
    shade(cr, 0.5 * (v0 + v1), 1.0);
    cairo_fill(cr);
    // Lighter tip half.
    double mx = b.x + dx * len * 0.5, my = b.y + dy * len * 0.5;
    cairo_move_to(cr, mx + nx * wb * 0.3, my + ny * wb * 0.3);
    cairo_line_to(cr, tx + nx * 0.3, ty + ny * 0.3);
    cairo_line_to(cr, tx - nx * 0.3, ty - ny * 0.3);
    cairo_line_to(cr, mx - nx * wb * 0.3, my - ny * wb * 0.3);
    cairo_close_path(cr);
    shade(cr, v1, 1.0);
    cairo_fill(cr);
}

} // namespace

void draw_twig(cairo_t *cr, const Twig &t, Rng &rng, const Shade &shade, const Shade &snow_shade) {
    std::vector<Pt> pts = sample_curve(t.pts, t.spacing);
    size_t n = pts.size();
    // A direction needs two points, and the position along the twig divides by n - 1.
    if (n < 2) return;
    struct N { Pt b; double dx, dy, len, w, v0, v1; int layer; };
    std::vector<N> needles;
    // Takes the direction from the points on both sides, or from a single side at the ends, and
    // scales it to unit length.
    auto tangent = [&](size_t i, double &tx, double &ty) {
        Pt a = pts[i == 0 ? 0 : i - 1], b = pts[i == n - 1 ? n - 1 : i + 1];
        tx = b.x - a.x, ty = b.y - a.y;
        double tl = std::hypot(tx, ty);
        tx /= tl, ty /= tl;
    };
    for (size_t i = 0; i < n; ++i) {
        double p = double(i) / double(n - 1);
        double tx, ty;
        tangent(i, tx, ty);
        // Shrinks from the full needle length at the base to needle * taper at the tip: 10 with
        // taper 0.4 is 7 halfway.
        double len = t.needle * (1 - (1 - t.taper) * p);
        for (int side = -1; side <= 1; side += 2) {
            double ang = t.angle + rng.range(-0.2, 0.2);
            // Negating the sine mirrors the needle to the other side of the stem.
            double ca = std::cos(ang), sa = std::sin(ang) * side;
            double dx = tx * ca - ty * sa, dy = tx * sa + ty * ca;
            // Needles pointing up catch the light, those pointing down are in shade.
            double lit = 0.5 - 0.5 * dy;
            double l = len * rng.range(0.82, 1.08);
            double v0 = (0.2 + 0.1 * lit) * t.light;
            double v1 = (0.36 + 0.34 * lit) * t.light * rng.range(0.85, 1.12);
            // y grows downwards, so a positive dy points down. Those needles go behind the stem in
            // layer 0, the others in front of it in layer 2.
            needles.push_back({pts[i], dx, dy, l, 2.1, v0, v1, dy > 0 ? 0 : 2});
        }
        // Needles lying over the stem give the twig its body.
        if (p < 0.98) {
            // Smaller angles than the side needles normally have keep these close along the stem,
            // on a random side.
            double ang = rng.range(0.25, 0.7) * (rng.uni() < 0.5 ? -1 : 1);
            double ca = std::cos(ang), sa = std::sin(ang);
            double dx = tx * ca - ty * sa, dy = tx * sa + ty * ca;
            double lit = 0.5 - 0.5 * dy;
            needles.push_back({pts[i], dx, dy, len * rng.range(0.55, 0.75), 1.9, 0.3 * t.light,
                               (0.5 + 0.25 * lit) * t.light * rng.range(0.85, 1.1), 3});
        }
    }
    // A tuft at the tip.
    {
        double tx, ty;
        tangent(n - 1, tx, ty);
        // Five needles fan out from -0.6 to 0.6 radians around the final direction.
        for (int k = -2; k <= 2; ++k) {
            double ang = k * 0.3, ca = std::cos(ang), sa = std::sin(ang);
            needles.push_back({pts[n - 1], tx * ca - ty * sa, tx * sa + ty * ca, t.needle * t.taper * 0.8, 1.9,
                               0.3 * t.light, 0.6 * t.light, 3});
        }
    }
    // Paints back to front: downward needles, stem, upward needles, then the needles over the stem
    // together with the tip tuft.
    for (int layer = 0; layer <= 3; ++layer) {
        if (layer == 1) {
            for (size_t i = 1; i < n; ++i) {
                double p = double(i) / double(n - 1);
                cairo_move_to(cr, pts[i - 1].x, pts[i - 1].y);
                cairo_line_to(cr, pts[i].x, pts[i].y);
                // Each piece is stroked separately so the width can narrow towards the tip, where
                // a stem of 5 ends at 2.
                cairo_set_line_width(cr, t.stem * (1 - 0.6 * p));
                shade(cr, 0.25 * t.light, 1.0);
                cairo_stroke(cr);
            }
            continue;
        }
        for (const N &nd : needles)
            if (nd.layer == layer) needle(cr, nd.b, nd.dx, nd.dy, nd.len, nd.w, nd.v0, nd.v1, shade);
    }
    if (t.snow > 0) {
        // A few clumps of snow resting on top of the needles.
        double next = rng.range(6, 16);
        double walked = 0;
        for (size_t i = 1; i + 1 < n; ++i) {
            walked += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
            double p = double(i) / double(n - 1);
            // Waits until enough length has passed since the last clump and leaves the final 15
            // percent bare.
            if (walked < next || p > 0.85) continue;
            walked = 0;
            // More snow means closer clumps: an amount of 2 halves the gap to 11..22.
            next = rng.range(22, 44) / t.snow;
            double tx, ty;
            tangent(i, tx, ty);
            double nx = ty, ny = -tx;
            // Of the two normals, keeps the one pointing up, so snow sits on top whichever way the
            // twig runs.
            if (ny > 0) nx = -nx, ny = -ny;
            double len = t.needle * (1 - (1 - t.taper) * p);
            double cx = pts[i].x + nx * len * 0.2, cy = pts[i].y + ny * len * 0.2;
            double span = len * rng.range(1.3, 2.2), hgt = len * rng.range(0.32, 0.45);
            double ang = std::atan2(ty, tx);
            if (tx < 0) ang += M_PI; // keep the mound's top pointing up
            // For a twig running straight left, atan2 gives pi, the line above makes it 2 pi, and
            // this brings it back to 0. The clamp below then limits the tilt to 0.6 radians.
            if (ang > M_PI) ang -= 2 * M_PI;
            ang = std::max(-0.6, std::min(0.6, ang));
            double lump = rng.range(-0.25, 0.25);
            // Only builds the path, in a rotated and scaled frame; the caller picks the colour and
            // fills it.
            auto mound = [&](double dy, double scale) {
                cairo_save(cr);
                cairo_translate(cr, cx, cy + dy);
                cairo_rotate(cr, ang);
                cairo_scale(cr, scale, scale);
                double h2 = span / 2;
                cairo_move_to(cr, -h2, hgt * 0.25);
                cairo_curve_to(cr, -h2 * 0.9, -hgt * (0.7 + lump), -h2 * 0.3, -hgt, 0, -hgt);
                cairo_curve_to(cr, h2 * 0.4, -hgt, h2 * 0.9, -hgt * (0.7 - lump), h2, hgt * 0.25);
                // Uneven lower edge where the snow hangs between the needles.
                cairo_curve_to(cr, h2 * 0.6, hgt * 0.55, h2 * 0.3, hgt * 0.2, 0, hgt * 0.5);
                cairo_curve_to(cr, -h2 * 0.3, hgt * 0.75, -h2 * 0.6, hgt * 0.3, -h2, hgt * 0.25);
                cairo_close_path(cr);
                cairo_restore(cr);
            };
            // Three passes build up the clump: a dim copy set 1.6 lower, the main body, and a
            // smaller bright cap raised by 22 percent of the height.
            mound(1.6, 1.0);
            snow_shade(cr, 0.5, 1.0);
            cairo_fill(cr);
            mound(0, 1.0);
            snow_shade(cr, 0.84, 1.0);
            cairo_fill(cr);
            mound(-hgt * 0.22, 0.72);
            snow_shade(cr, 0.96, 1.0);
            cairo_fill(cr);
        }
    }
}

// Colour stop of ramp r at shade k for a cairo gradient.
void stop(cairo_pattern_t *g, double t, int r, double k) {
    // Same order and proportions as ramp_dir in render.cpp, so a gradient stop and a plain ramp
    // colour match at the same shade.
    double d[8][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0.5, 0}};
    if (r == ramp_upper_gray) {
        double v = 2 * k / 255;
        cairo_pattern_add_color_stop_rgb(g, t, v, v, v);
        return;
    }
    double v = 16 * k / 255;
    cairo_pattern_add_color_stop_rgb(g, t, d[r][0] * v, d[r][1] * v, d[r][2] * v);
}

// Gold lettering with a hard horizon across the middle, outlined and shadowed.
void gold_text(cairo_t *cr, Face f, double size, double x, double base, const std::string &s, double outline,
               double tracking) {
    // The shadow comes first, shifted right and down, so the lettering covers most of it. It is
    // stroked as well as filled to match the outlined shape.
    cairo_save(cr);
    cairo_translate(cr, 5, 6);
    text_path(cr, f, size, x, base, s, 0.5, tracking);
    black(cr);
    cairo_set_line_width(cr, outline);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    TextBox b = text_path(cr, f, size, x, base, s, 0.5, tracking);
    black(cr);
    cairo_set_line_width(cr, outline);
    // The gold fill later covers the inner half of this stroke, leaving outline / 2 visible around
    // the letters. The path is kept for that fill.
    cairo_stroke_preserve(cr);
    double top = b.y0, bot = b.y1;
    double horizon = base - size * 0.22;
    cairo_pattern_t *g = cairo_pattern_create_linear(0, top, 0, bot);
    // Horizon as a fraction of the ink height. With base 100, size 100 and ink from 28 to 128, the
    // horizon is at 78 and th is 0.5. The yellow then fades until 0.5 and jumps to dark orange at
    // 0.501. The text needs visible ink, or the box has no usable height.
    double th = (horizon - top) / (bot - top);
    stop(g, 0.0, ramp_yellow, 15);
    stop(g, th * 0.3, ramp_yellow, 15);
    stop(g, th, ramp_yellow, 11);
    stop(g, th + 0.001, ramp_orange, 7);
    stop(g, th + 0.12, ramp_orange, 10);
    stop(g, 1.0, ramp_orange, 15);
    cairo_set_source(cr, g);
    // The context holds its own reference, so the pattern stays alive for the fill.
    cairo_pattern_destroy(g);
    cairo_fill(cr);
    // Thin bright rim along the horizon.
    cairo_save(cr);
    // The fill used up the path, so the letters are added again as a clip. The save and restore
    // around it keep the clip from affecting later drawing.
    text_path(cr, f, size, x, base, s, 0.5, tracking);
    cairo_clip(cr);
    // The strip spans x from 0 to 640, so letters outside that range get no rim.
    cairo_rectangle(cr, 0, horizon - 1.5, 640, 2.5);
    ramp(cr, ramp_yellow, 15);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws two leaves with three berries over their join. Everything is built in a frame scaled by s,
// so line widths grow with the size. The parameter white is the ramp used for the gleam on the
// berries.
void holly(cairo_t *cr, double x, double y, double s, double ang, int white) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, ang);
    cairo_scale(cr, s, s);
    for (int side = -1; side <= 1; side += 2) {
        cairo_save(cr);
        // The right leaf turns by 0.55 radians, the left by pi - 0.55, so with ang at 0 both droop
        // evenly outwards.
        cairo_rotate(cr, side * 0.55 + M_PI / 2 * (side < 0 ? 2 : 0));
        std::vector<Pt> pts{{0, 0}};
        for (int i = 1; i <= 4; ++i) {
            double t = i / 4.3, w = 9 * std::sin(M_PI * std::min(1.0, t * 0.95 + 0.05));
            // Each step adds a notch at 0.65 of the width and then a spine at 1.1, 3 units further
            // on. For i = 2 the width is about 9, giving points near (10.95, -5.85) and (13.95,
            // -9.9).
            pts.push_back({30 * (t - 0.1), -w * 0.65});
            pts.push_back({30 * t, -w * 1.1});
        }
        pts.push_back({33, 0});
        // Goes back from tip to base with the pair order swapped, mirroring the first edge without
        // crossing it.
        for (int i = 4; i >= 1; --i) {
            double t = i / 4.3, w = 9 * std::sin(M_PI * std::min(1.0, t * 0.95 + 0.05));
            pts.push_back({30 * t, w * 1.1});
            pts.push_back({30 * (t - 0.1), w * 0.65});
        }
        poly(cr, pts);
        cairo_pattern_t *g = cairo_pattern_create_linear(0, -10, 0, 10);
        stop(g, 0, ramp_green, 13);
        stop(g, 1, ramp_green, 6);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        fill_outline(cr, 2.2);
        cairo_move_to(cr, 3, 0);
        cairo_line_to(cr, 29, 0);
        ramp(cr, ramp_green, 4);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    const double berries[][2] = {{-5, -3}, {5, -4}, {0, 5}};
    for (auto &b : berries) {
        cairo_arc(cr, b[0], b[1], 5.5, 0, 2 * M_PI);
        // The inner circle sits up and to the left of the centre, so the berry looks lit from
        // there.
        cairo_pattern_t *g = cairo_pattern_create_radial(b[0] - 2, b[1] - 2, 0.5, b[0], b[1], 5.5);
        stop(g, 0, ramp_red, 15);
        stop(g, 1, ramp_red, 8);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        fill_outline(cr, 1.8);
        cairo_arc(cr, b[0] - 1.8, b[1] - 2, 1.5, 0, 2 * M_PI);
        ramp(cr, white, white == ramp_upper_gray ? 126 : 15);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Alternates outer and inner points, starting with an outer one straight up when rot is 0. Five
// tips give 10 points, 36 degrees apart.
std::vector<Pt> star_pts(double cx, double cy, double ro, double ri, int n, double rot) {
    std::vector<Pt> v;
    for (int k = 0; k < 2 * n; ++k) {
        double a = -M_PI / 2 + rot + k * M_PI / n, r = (k & 1) ? ri : ro;
        v.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return v;
}

// A four-pointed star whose inner corners lie at 0.22 of the radius on both axes: 2.2 for a radius
// of 10. It is filled without an outline, using the brightest shade of the given ramp.
void sparkle(cairo_t *cr, double x, double y, double r, int white) {
    poly(cr, {{x, y - r}, {x + r * 0.22, y - r * 0.22}, {x + r, y}, {x + r * 0.22, y + r * 0.22}, {x, y + r},
              {x - r * 0.22, y + r * 0.22}, {x - r, y}, {x - r * 0.22, y - r * 0.22}});
    ramp(cr, white, white == ramp_upper_gray ? 126 : 15);
    cairo_fill(cr);
}

