// Renders the head as the mesh scene shows it, with the show's own code (load with x2.5 and the
// half turn about Y, sway angles, view offset, perspective, screen mapping, flat |nz| fill, depth
// buffer, clockwise-only faces) under the gray palette, and writes PNGs to look at.
//
// usage: mesh_preview HEAD.mesh OUTDIR
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "head_render.h"

namespace {

// Copies a w x h window of src, centred on (cx, cy), into the sheet at (dx, dy).
void paste(std::vector<uint8_t>& sheet, int sw, const preview::Frame& src, int cx, int cy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sx = cx - w / 2 + x, sy = cy - h / 2 + y;
            uint8_t c = 0;
            if (sx >= 0 && sy >= 0 && sx < src.w && sy < src.h) c = src.pix[(size_t)sy * src.w + sx];
            sheet[(size_t)(dy + y) * sw + dx + x] = c;
        }
}

const uint8_t background_index = 48;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mesh_preview HEAD.mesh OUTDIR\n");
        return 2;
    }
    if (!preview::load_head(argv[1])) {
        std::fprintf(stderr, "mesh_preview: cannot load %s\n", argv[1]);
        return 1;
    }
    std::string dir = argv[2];

    // The scene's sway: X = sin(phase) 0.2356194, Y = cos(phase) 0.785398.
    const int phases = 8;
    const int cw = 300, ch = 300;
    std::vector<uint8_t> sheet((size_t)cw * 4 * ch * 2, 0);
    int drawn_min = 1 << 30, drawn_max = 0;
    for (int i = 0; i < phases; i++) {
        double ph = 6.283184 * i / phases;
        double ax = std::sin(ph) * 0.2356194, ay = std::cos(ph) * 0.785398;
        preview::Frame hi(640, 480, background_index);
        preview::render_head(hi, ax, ay, 1.0, 320.0, 240.0);
        int minx = 640, maxx = -1, miny = 480, maxy = -1, lit = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (depth_buffer[(size_t)y * 640 + x] > -1000000.0f) {
                    lit++;
                    minx = std::min(minx, x); maxx = std::max(maxx, x);
                    miny = std::min(miny, y); maxy = std::max(maxy, y);
                }
        drawn_min = std::min(drawn_min, lit);
        drawn_max = std::max(drawn_max, lit);
        std::printf("  phase %.3f (ax %+.3f, ay %+.3f): covers x %d..%d y %d..%d, %d px\n", ph, ax, ay, minx, maxx,
                    miny, maxy, lit);
        char name[64];
        std::snprintf(name, sizeof name, "/scene_hi_%d.png", i);
        preview::write_gray_png((dir + name).c_str(), hi.pix.data(), 640, 480);
        preview::Frame lo(320, 240, background_index);
        preview::render_head(lo, ax, ay, 0.5, 160.0, 120.0);
        std::snprintf(name, sizeof name, "/scene_lo_%d.png", i);
        preview::write_gray_png((dir + name).c_str(), lo.pix.data(), 320, 240);
        paste(sheet, cw * 4, hi, 320, 240, cw, ch, (i % 4) * cw, (i / 4) * ch);
    }
    preview::write_gray_png((dir + "/scene_sheet.png").c_str(), sheet.data(), cw * 4, ch * 2);

    // The figure's head-angle extremes (about X 6.03..6.73, about Y 5.69..6.53).
    const double fig[6][2] = {{6.185795, 5.793096}, {6.710441, 6.415131}, {6.028715, 6.1},
                              {6.732432, 6.1},      {6.3, 5.686282},     {6.3, 6.525087}};
    std::vector<uint8_t> fs((size_t)cw * 3 * ch * 2, 0);
    for (int i = 0; i < 6; i++) {
        preview::Frame hi(640, 480, background_index);
        preview::render_head(hi, fig[i][0], fig[i][1], 1.0, 320.0, 240.0);
        paste(fs, cw * 3, hi, 320, 240, cw, ch, (i % 3) * cw, (i / 3) * ch);
    }
    preview::write_gray_png((dir + "/head_angles_sheet.png").c_str(), fs.data(), cw * 3, ch * 2);
    std::printf("mesh_preview: pixels covered per frame %d..%d; PNGs in %s\n", drawn_min, drawn_max, dir.c_str());
    return 0;
}
