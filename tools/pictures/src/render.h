// Drawing with cairo and turning the result into palette indices.
#pragma once
#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image.h"

using Draw = std::function<void(cairo_t *)>;

// Premultiplied ARGB32 pixels as cairo leaves them.
struct Rgba {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

Rgba render(int w, int h, bool antialias, const Draw &draw);

// Gray-palette picture: the index is the gray level. Keyed pictures get 255 where the
// drawing left the pixel transparent; opaque ones are composed over `background`.
Picture gray_picture(int index, const std::string &name, int w, int h, bool keyed,
                     int background, const Draw &draw);

// Colour picture for the ramp or module palette. The ramp of each pixel comes from a
// hard-edged render, its shade from an anti-aliased one, so edges blend only towards
// black (the common base of every ramp) and never into a foreign hue.
struct QuantOpts {
    bool upper_gray = false; // ramp palette: grays use 128..254 instead of 0..15
    bool dither = false;     // ordered dither between neighbouring shades
};
Picture colour_picture(int index, const std::string &name, int w, int h, Pal pal,
                       const Draw &draw, QuantOpts opts = {});

// ---- drawing helpers --------------------------------------------------------------

// Colour of ramp r at shade k (0..15; 0..126 for ramp_upper_gray), optionally translucent.
void ramp(cairo_t *cr, int r, double k, double alpha = 1.0);
void gray(cairo_t *cr, double v, double alpha = 1.0); // 0..255
void black(cairo_t *cr);

struct Pt { double x, y; };

void rrect(cairo_t *cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t *cr, double cx, double cy, double rx, double ry);
void poly(cairo_t *cr, const std::vector<Pt> &pts, bool close = true);
// Smooth closed (or open) curve through the points.
void smooth(cairo_t *cr, const std::vector<Pt> &pts, bool close = true);
// Fill the current path with the current source, then stroke it black.
void fill_outline(cairo_t *cr, double line_width);
void stroke_with(cairo_t *cr, double line_width, bool preserve = false);

// ---- text ---------------------------------------------------------------------------

// Fonts of Debian's fonts-urw-base35, loaded from their files.
enum Face { face_bookman_demi, face_c059_italic, face_c059_bold_italic, face_gothic_demi, face_sans_bold, face_count };

struct TextBox { double x0, y0, x1, y1, advance; };

// Adds the outline of `s` to the path with its baseline at y. align: 0 left, 0.5 centre,
// 1 right of x. tracking: extra pixels between letters. Returns the ink box.
TextBox text_path(cairo_t *cr, Face f, double size, double x, double y, const std::string &s,
                  double align = 0.0, double tracking = 0.0);
TextBox text_measure(Face f, double size, const std::string &s, double tracking = 0.0);

// ---- randomness with a fixed seed --------------------------------------------------

struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double uni() { return (next() >> 8) * (1.0 / 16777216.0); }
    double range(double a, double b) { return a + (b - a) * uni(); }
};
