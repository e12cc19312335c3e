#include "dance_path.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

DancePath g_path;

// The show's key spacing and origin, and the span of scenes 4 and 5.
const int dance_origin_ms = 64413, dance_first_ms = 68913, dance_end_ms = 94935;
// How far beside a line the backdrop still counts as behind it, in high-res pixels.
const double path_margin = 6;

float cubic(float y0, float y1, float y2, float y3, float t) {
    float a0 = y3 - y2 - y0 + y1, a1 = y0 - y1 - a0, a2 = y2 - y0;
    return (a1 + a0 * t) * t * t + a2 * t + y1;
}

} // namespace

bool DancePath::near_at(double x, double y) const {
    int ix = int(std::lround(x)), iy = int(std::lround(y));
    return ix >= 0 && iy >= 0 && ix < w && iy < h && near[size_t(iy) * w + ix];
}

bool load_dance_path(const std::string &dir, DancePath &path) {
    std::vector<std::vector<float>> tr(12); // x, y interleaved; tracks 8 and 9 hold x only
    for (int i = 0; i < 12; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/track_%02d.txt", i);
        std::ifstream in(dir + name);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            int v;
            while (ls >> v) tr[i].push_back(float(v));
        }
        size_t want = (i == 8 || i == 9) ? 160 : 320;
        if (tr[i].size() != want) {
            fprintf(stderr, "%s%s: expected %zu numbers, got %zu\n", dir.c_str(), name, want, tr[i].size());
            return false;
        }
    }
    struct Seg { int a, b; double hw; };
    const Seg segs[11] = {{0, 1, 4}, {2, 0, 3}, {0, 3, 3}, {4, 2, 2.5}, {3, 5, 2.5}, {6, 4, 2},
                          {5, 7, 2}, {1, 10, 3.5}, {1, 11, 3.5}, {10, 8, 3.5}, {11, 9, 3.5}};
    auto draw = [&](double margin, bool head) {
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, path.w, path.h);
        cairo_t *cr = cairo_create(s);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int ms = dance_first_ms; ms < dance_end_ms; ms += 10) {
            int e = ms - dance_origin_ms, f = (e - 1) / 200;
            float t = float(e - 200 * f) * 0.005f;
            auto at = [&](int track, int c) {
                const std::vector<float> &k = tr[track];
                int step = (track == 8 || track == 9) ? 1 : 2;
                return 2.0 * cubic(k[(f - 1) * step + c], k[f * step + c], k[(f + 1) * step + c], k[(f + 2) * step + c], t);
            };
            for (const Seg &sg : segs) {
                double x1 = at(sg.b, 0), y1 = (sg.b == 8 || sg.b == 9) ? 480.0 : at(sg.b, 1);
                cairo_move_to(cr, at(sg.a, 0), at(sg.a, 1));
                cairo_line_to(cr, x1, y1);
                cairo_set_line_width(cr, 2 * (sg.hw + margin));
                cairo_stroke(cr);
            }
            if (head) {
                // The head sits 32 pixels above the neck; this oval holds it in every pose.
                cairo_save(cr);
                cairo_translate(cr, at(0, 0), at(0, 1) - 40);
                cairo_scale(cr, 46, 66);
                cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                cairo_restore(cr);
                cairo_fill(cr);
            }
        }
        cairo_surface_flush(s);
        std::vector<uint8_t> out(size_t(path.w) * path.h);
        const uint8_t *data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < path.h; ++y)
            for (int x = 0; x < path.w; ++x) out[size_t(y) * path.w + x] = data[y * stride + x] > 0;
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        return out;
    };
    path.near = draw(path_margin, true);
    path.lines = draw(0, false);
    g_path = path;
    return true;
}

const DancePath &dance_path() { return g_path; }

std::string dance_path_summary(const Picture &p) {
    const DancePath &d = g_path;
    size_t n = 0, key = 0, bright = 0;
    double sum = 0;
    for (size_t i = 0; i < d.lines.size(); ++i) {
        if (!d.near[i]) continue;
        ++n;
        key += p.px[i] == 255;
        bright += p.px[i] > 158 && p.px[i] != 255;
        sum += p.px[i];
    }
    char buf[160];
    snprintf(buf, sizeof buf, "   figure's path: %zu px, key %.1f%%, above 158 %.1f%%, mean %.0f", n,
             n ? 100.0 * key / n : 0.0, n ? 100.0 * bright / n : 0.0, n ? sum / n : 0.0);
    return buf;
}
