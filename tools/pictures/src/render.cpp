/*
 * Runs a drawing callback on an off-screen cairo surface and reduces the pixels to palette
 * indices. The picture builders call render once with anti-aliasing for shade and, where a mask or
 * hue is needed, again without it, then combine both pixel by pixel. Because the callback can run
 * twice for one picture, it must draw the same thing each time, so random elements have to restart
 * from the same seed. Index 255 marks a transparent pixel. The path and colour helpers below are
 * meant for use inside such callbacks; text is placed by measuring it first and then adding glyph
 * outlines.
 */
#include "render.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by Face, so the order must match the enum in render.h.
const char *const font_files[face_count] = {
    "/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf",
    "/usr/share/fonts/opentype/urw-base35/C059-BdIta.otf",
    "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
};

// Opens each font on first use and keeps it until the process ends, since the cairo face goes on
// using the FT_Face behind it. A font that cannot be loaded ends the program.
cairo_font_face_t *font_face(Face f) {
    static FT_Library lib = nullptr;
    static cairo_font_face_t *faces[face_count] = {};
    if (!lib && FT_Init_FreeType(&lib)) {
        fprintf(stderr, "freetype init failed\n");
        exit(1);
    }
    if (!faces[f]) {
        FT_Face ft;
        if (FT_New_Face(lib, font_files[f], 0, &ft)) {
            fprintf(stderr, "cannot load font %s\n", font_files[f]);
            exit(1);
        }
        faces[f] = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    }
    return faces[f];
}

// Hinting is off for both outlines and metrics, so advances are not rounded to whole pixels and
// text_measure agrees with what text_path draws.
void set_font(cairo_t *cr, Face f, double size) {
    cairo_set_font_face(cr, font_face(f));
    cairo_set_font_size(cr, size);
    cairo_font_options_t *fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
}

struct Col { double r, g, b, a; };

// Colour stays premultiplied in 0..255 while alpha becomes 0..1; the callers' formulas rely on
// this mix of ranges.
Col unpack(uint32_t p) {
    double a = (p >> 24) / 255.0;
    return {double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255), a};
}

// Direction of each ramp (colour at shade 1).
const double ramp_dir[8][3] = {{16, 16, 16}, {16, 0, 0}, {0, 16, 0}, {0, 0, 16},
                               {16, 16, 0},  {0, 16, 16}, {16, 0, 16}, {16, 8, 0}};

// Weighted squared distance in which green counts most and blue least. It is only compared with
// other results, so no square root is taken.
double dist2(double r, double g, double b, const Rgb &e) {
    double dr = r - e.r, dg = g - e.g, db = b - e.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Holds 0..15 once each, spread so that neighbouring pixels get very different thresholds.
const int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

Rgba render(int w, int h, bool antialias, const Draw &draw) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(s);
    cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    draw(cr);
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(s);
    Rgba out;
    out.w = w;
    out.h = h;
    out.px.resize(size_t(w) * h);
    const uint8_t *data = cairo_image_surface_get_data(s);
    // Rows may be padded, so the row offset comes from cairo's stride and not from 4 * w.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.px[size_t(y) * w + x] = *reinterpret_cast<const uint32_t *>(data + y * stride + 4 * x);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

Picture gray_picture(int index, const std::string &name, int w, int h, bool keyed, int background,
                     const Draw &draw) {
    Picture pic;
    pic.index = index;
    pic.name = name;
    pic.w = w;
    pic.h = h;
    pic.pal = Pal::gray;
    pic.px.resize(size_t(w) * h);
    Rgba aa = render(w, h, true, draw);
    Rgba hard = keyed ? render(w, h, false, draw) : Rgba{};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Only green is used below, so the drawing is expected to be gray.
            Col c = unpack(aa.at(x, y));
            double v;
            if (keyed) {
                // The hard render decides the mask, which leaves no half-transparent edge pixels.
                if ((hard.at(x, y) >> 24) < 128) {
                    pic.at(x, y) = 255;
                    continue;
                }
                // Divides the coverage out again so edges do not darken: green 40 at alpha 0.2
                // gives back 200. A pixel set in the hard render may have no coverage in the
                // smooth one, hence the test for zero.
                v = c.a > 0 ? c.g / c.a : 0;
            } else {
                // The colour is already premultiplied, so only the background needs weighting: 40
                // at alpha 0.2 over 100 gives 40 + 80 = 120.
                v = c.g + background * (1 - c.a);
            }
            int iv = int(std::lround(v));
            // Stops at 254 because 255 is the transparent index.
            pic.at(x, y) = uint8_t(iv < 0 ? 0 : iv > 254 ? 254 : iv);
        }
    return pic;
}

Picture colour_picture(int index, const std::string &name, int w, int h, Pal pal, const Draw &draw,
                       QuantOpts opts) {
    Picture pic;
    pic.index = index;
    pic.name = name;
    pic.w = w;
    pic.h = h;
    pic.pal = pal;
    pic.px.resize(size_t(w) * h);
    const Palette &P = palette(pal);
    Rgba aa = render(w, h, true, draw);
    Rgba hard = render(w, h, false, draw);
    // The upper grays are used only with the ramp palette; for another palette the option has no
    // effect.
    const bool upper = opts.upper_gray && pal == Pal::ramp;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Col hc = unpack(hard.at(x, y));
            if (hc.a < 0.5) {
                pic.at(x, y) = 255;
                continue;
            }
            Col c = unpack(aa.at(x, y)); // premultiplied: the colour over black
            double hmax = std::max(hc.r, std::max(hc.g, hc.b));
            int best = 0;
            // Hue means little this close to black. The limit also keeps the vector length in the
            // other branch above zero.
            if (hmax < 20) {
                // Black outline: every ramp meets there, take the closest entry of any.
                double bd = 1e30;
                int top = pal == Pal::ramp ? 255 : 128;
                for (int i = 0; i < top; ++i) {
                    // Without upper_gray the search ends at 127. With it, entries 1..15 are
                    // skipped as well, leaving 0 and 16..254. Equal distances keep the lower
                    // index.
                    if (i >= 128 && !upper) break;
                    if (i < 16 && upper && i > 0) continue;
                    double d = dist2(c.r, c.g, c.b, P[i]);
                    if (d < bd) bd = d, best = i;
                }
            } else {
                // Ramp by hue of the hard render.
                int rbest = 0;
                // Compares directions by cosine, so brightness plays no part. For (200, 100, 0)
                // orange scores 1.0, yellow about 0.95 and red about 0.89. The small margin below
                // keeps the earlier ramp when rounding alone separates two scores.
                double bcos = -1;
                for (int r = 0; r < 8; ++r) {
                    const double *d = ramp_dir[r];
                    double dot = hc.r * d[0] + hc.g * d[1] + hc.b * d[2];
                    double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) *
                               std::sqrt(hc.r * hc.r + hc.g * hc.g + hc.b * hc.b);
                    double cs = dot / n;
                    if (cs > bcos + 1e-9) bcos = cs, rbest = r;
                }
                int r = (rbest == ramp_gray && upper) ? ramp_upper_gray : rbest;
                int n = r == ramp_upper_gray ? 127 : 16;
                if (opts.dither) {
                    // Continuous shade along the ramp, then an ordered threshold.
                    const double *d = r == ramp_upper_gray ? nullptr : ramp_dir[r];
                    // The upper grays rise by 2 per shade in every channel, against 16 on the main
                    // channel of the other ramps.
                    double dir[3] = {2, 2, 2};
                    if (d) dir[0] = d[0], dir[1] = d[1], dir[2] = d[2];
                    // Projects the smooth colour onto the ramp, giving a fractional shade: (200,
                    // 100, 0) on orange is 4000 / 320 = 12.5.
                    double t = (c.r * dir[0] + c.g * dir[1] + c.b * dir[2]) /
                               (dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
                    // Offsets run from -0.46875 to 0.46875 and repeat every 4 pixels. A shade of
                    // 12.5 thus becomes 12 on half of the pixels and 13 on the other half, while a
                    // whole shade stays unchanged.
                    double th = (bayer4[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
                    int k = int(std::floor(t + 0.5 + th));
                    k = k < 0 ? 0 : k >= n ? n - 1 : k;
                    best = ramp_index(r, k);
                } else {
                    double bd = 1e30;
                    for (int k = 0; k < n; ++k) {
                        int i = ramp_index(r, k);
                        double dd = dist2(c.r, c.g, c.b, P[i]);
                        if (dd < bd) bd = dd, best = i;
                    }
                }
            }
            pic.at(x, y) = uint8_t(best);
        }
    return pic;
}

// ---- helpers ----------------------------------------------------------------------

void ramp(cairo_t *cr, int r, double k, double alpha) {
    // Shade 126 gives level 252 here, while shade 15 of an ordinary ramp gives 240. Fractional
    // shades are allowed.
    if (r == ramp_upper_gray) {
        double v = 2 * k / 255.0;
        cairo_set_source_rgba(cr, v, v, v, alpha);
        return;
    }
    const double *d = ramp_dir[r];
    cairo_set_source_rgba(cr, d[0] * k / 255.0, d[1] * k / 255.0, d[2] * k / 255.0, alpha);
}

void gray(cairo_t *cr, double v, double alpha) { cairo_set_source_rgba(cr, v / 255, v / 255, v / 255, alpha); }
void black(cairo_t *cr) { cairo_set_source_rgb(cr, 0, 0, 0); }

// cairo joins the four corner arcs with straight lines. The new sub-path prevents a line from the
// previous current point. The radius should not exceed half the shorter side.
void rrect(cairo_t *cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// Draws a unit circle in a scaled frame. The frame is restored before any stroke, so the line
// keeps an even width; the path itself survives the restore. Both radii must be non-zero.
void ellipse(cairo_t *cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void poly(cairo_t *cr, const std::vector<Pt> &pts, bool close) {
    cairo_new_sub_path(cr);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) cairo_move_to(cr, pts[i].x, pts[i].y);
        else cairo_line_to(cr, pts[i].x, pts[i].y);
    }
    if (close) cairo_close_path(cr);
}

// Turns a Catmull-Rom spline into Bezier segments that pass through every point. With fewer than
// three points it falls back to straight lines.
void smooth(cairo_t *cr, const std::vector<Pt> &p, bool close) {
    size_t n = p.size();
    if (n < 3) {
        poly(cr, p, close);
        return;
    }
    auto at = [&](long i) -> Pt {
        // Adding n before the second modulo handles negative indices: -1 of 5 points becomes 4.
        // Open curves repeat their end points instead.
        if (close) return p[size_t((i % long(n) + long(n)) % long(n))];
        if (i < 0) return p[0];
        if (i >= long(n)) return p[n - 1];
        return p[size_t(i)];
    };
    cairo_new_sub_path(cr);
    cairo_move_to(cr, p[0].x, p[0].y);
    long segs = close ? long(n) : long(n) - 1;
    for (long i = 0; i < segs; ++i) {
        Pt p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // Control points lie a sixth of the neighbours' distance away: for x values 0, 6, 12, 18
        // the middle segment gets controls at 8 and 10.
        cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                       p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
    }
    if (close) cairo_close_path(cr);
}

// The stroke is centred on the path, so half its width covers the fill. Afterwards the path is
// gone and the source is black.
void fill_outline(cairo_t *cr, double lw) {
    cairo_fill_preserve(cr);
    black(cr);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

void stroke_with(cairo_t *cr, double lw, bool preserve) {
    cairo_set_line_width(cr, lw);
    if (preserve) cairo_stroke_preserve(cr);
    else cairo_stroke(cr);
}

TextBox text_path(cairo_t *cr, Face f, double size, double x, double y, const std::string &s,
                  double align, double tracking) {
    // The total advance is needed before the first glyph can be placed: centred on 320 with an
    // advance of 80, the text starts at 280.
    TextBox m = text_measure(f, size, s, tracking);
    double x0 = x - align * m.advance;
    cairo_save(cr);
    set_font(cr, f, size);
    double pen = x0;
    for (size_t i = 0; i < s.size();) {
        // One UTF-8 character at a time so tracking applies between letters.
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the UTF-8 sequence. substr stops at the end of the
        // string if the last one is cut short.
        if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
        std::string ch = s.substr(i, len);
        cairo_move_to(cr, pen, y);
        cairo_text_path(cr, ch.c_str());
        cairo_text_extents_t e;
        cairo_text_extents(cr, ch.c_str(), &e);
        pen += e.x_advance + tracking;
        i += len;
    }
    // Brings back the caller's font but keeps the glyph outlines, as the path is not part of the
    // saved state.
    cairo_restore(cr);
    m.x0 += x0;
    m.x1 += x0;
    m.y0 += y;
    m.y1 += y;
    return m;
}

TextBox text_measure(Face f, double size, const std::string &s, double tracking) {
    // Metrics need a context but no pixels, so one pixel is enough.
    cairo_surface_t *sf = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t *cr = cairo_create(sf);
    set_font(cr, f, size);
    double pen = 0, x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
        std::string ch = s.substr(i, len);
        cairo_text_extents_t e;
        cairo_text_extents(cr, ch.c_str(), &e);
        // Blanks such as spaces move the pen but do not widen the ink box. Text without any ink
        // leaves the box inverted, with x0 above x1.
        if (e.width > 0) {
            x0 = std::min(x0, pen + e.x_bearing);
            x1 = std::max(x1, pen + e.x_bearing + e.width);
            y0 = std::min(y0, e.y_bearing);
            y1 = std::max(y1, e.y_bearing + e.height);
        }
        pen += e.x_advance + tracking;
        i += len;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(sf);
    // Tracking belongs between letters only, so the last one is taken off: three advances of 10
    // with tracking 2 make 36 - 2 = 34.
    return {x0, y0, x1, y1, pen - tracking};
}
