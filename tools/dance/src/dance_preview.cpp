// Plays the dance as the figure scene draws it, with the show's own cubic, line drawer and head
// pipeline, and writes PNGs to look at: the tracks and head angles loaded the way the show
// prepares them, the key search, the eleven thick lines (doubled in high-res), the head mesh on the neck with its
// lift and turned by the head angles, over a gray background. Three marks in the top-left
// corner show the music's cues: a beat (within 40 ms), a lead phrase (beat window), a
// palette flash. Also measures bone lengths at the keys and between them.
//
// usage: dance_preview ASSETS_DIR OUTDIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "head_render.h"
#include "scenes/stream/figure.h"

namespace {

const int key_count = 160;
const int dance_origin_ms = 64413;
const uint8_t background_index = 72;

struct KeyXY { double x, y; };
std::vector<KeyXY> track[13];   // 0..11 joints, 12 head angles
int key_index = 2;

bool load_tracks(const std::string& dir) {
    for (int t = 0; t < 12; t++) {
        char name[64];
        std::snprintf(name, sizeof name, "/dance/track_%02d.txt", t);
        FILE* f = std::fopen((dir + name).c_str(), "r");
        if (!f) return false;
        for (int k = 0; k < key_count; k++) {
            int x = 0, y = 0;
            int n = (t == 8 || t == 9) ? std::fscanf(f, "%d", &x) : std::fscanf(f, "%d %d", &x, &y);
            if (n != ((t == 8 || t == 9) ? 1 : 2)) return false;
            track[t].push_back({(double)x, (t == 8 || t == 9) ? 0.0 : (double)y});
        }
        std::fclose(f);
    }
    FILE* f = std::fopen((dir + "/dance/head_angles.txt").c_str(), "r");
    if (!f) return false;
    std::vector<KeyXY> rec;
    int ts;
    double a, b;
    while (std::fscanf(f, "%d %lf %lf", &ts, &a, &b) == 3) rec.push_back({a, b});
    std::fclose(f);
    if (rec.size() != 131) return false;
    for (int i = 0; i < 22; i++) track[12].push_back(rec[0]);
    for (int r = 0; r < 130; r++) track[12].push_back(rec[r]);
    for (int i = 152; i < 160; i++) track[12].push_back(rec[128]);
    return true;
}

struct Eval {
    bool drawn;
    float x[12], y[12];   // 8 and 9: x only
    float ax, ay;
};

Eval evaluate(int time) {
    Eval ev{};
    int e = time - dance_origin_ms, k = key_index;
    while (e > 200 * k) k++;
    int f = k - 1;
    if (f < 1) f = 1;   // times this early are never asked for by the show
    key_index = f;
    if (f > 157) return ev;
    float t = (float)(e - 200 * f) * 0.005f;
    auto c = [&](int tr, bool yc) {
        auto v = [&](int i) { return (float)(yc ? track[tr][i].y : track[tr][i].x); };
        return cubic_interpolate(v(f - 1), v(f), v(f + 1), v(f + 2), t);
    };
    for (int tr = 0; tr < 12; tr++) {
        ev.x[tr] = c(tr, false);
        ev.y[tr] = c(tr, true);
    }
    ev.ax = c(12, false);
    ev.ay = c(12, true);
    ev.drawn = true;
    return ev;
}

void line(preview::Frame& fr, float x0, float y0, float x1, float y1, float w) {
    draw_line(fr.pix.data(), x0, y0, x1, y1, 255, 255, w, fr.w, fr.h);
}

void draw_figure(preview::Frame& fr, const Eval& ev, bool hi) {
    float s = hi ? 2.0f : 1.0f, bottom = hi ? 480.0f : 240.0f;
    struct Seg { int a, b; float w; };
    const Seg segs[9] = {{0, 1, 4.0f}, {2, 0, 3.0f}, {0, 3, 3.0f}, {4, 2, 2.5f}, {3, 5, 2.5f},
                         {6, 4, 2.0f}, {5, 7, 2.0f}, {1, 10, 3.5f}, {1, 11, 3.5f}};
    float hw = hi ? 1.0f : 0.5f;
    float nx = 0, ny = 0, ax = 0, ay = 0;
    if (ev.drawn) {
        for (const Seg& g : segs)
            line(fr, ev.x[g.a] * s, ev.y[g.a] * s, ev.x[g.b] * s, ev.y[g.b] * s, g.w * hw);
        line(fr, ev.x[10] * s, ev.y[10] * s, ev.x[8] * s, bottom, 3.5f * hw);
        line(fr, ev.x[11] * s, ev.y[11] * s, ev.x[9] * s, bottom, 3.5f * hw);
        nx = ev.x[0]; ny = ev.y[0]; ax = ev.ax; ay = ev.ay;
    }
    if (hi) preview::render_head(fr, ax, ay, 1.0, 2.0 * nx, 2.0 * ny - 32.0);
    else preview::render_head(fr, ax, ay, 0.5, nx, ny - 16.0);
}

// Cue marks in the corner.
const int lead_spans[][2] = {{68923, 69114}, {69255, 69967}, {70205, 71419}, {71501, 71718}, {71832, 74359},
                        {76001, 76522}, {76607, 77630}, {77702, 78315}, {78375, 80280}, {81051, 82261},
                        {82364, 84410}, {84599, 85009}, {85607, 87039}, {87311, 87587}, {88477, 94953}};
const int flash_spans[][2] = {{91042, 91182}, {92084, 92224}, {92704, 92844}, {93144, 93284}, {93408, 93548},
                         {93676, 93816}, {93918, 94058}, {94150, 94290}, {94348, 94488}, {94543, 94935}};

void marks(preview::Frame& fr, int t, int scale) {
    int rel = ((t - dance_origin_ms) % 400 + 400) % 400;
    bool beat = rel < 40 || rel > 360;
    bool lead = false, flash = false;
    for (auto& w : lead_spans) lead |= t > w[0] && t < w[1];
    for (auto& w : flash_spans) flash |= t > w[0] && t < w[1];
    bool on[3] = {beat, lead, flash};
    for (int i = 0; i < 3; i++)
        for (int y = 2 * scale; y < 7 * scale; y++)
            for (int x = (2 + 7 * i) * scale; x < (7 + 7 * i) * scale; x++)
                fr.pix[(size_t)y * fr.w + x] = on[i] ? 255 : 20;
}

struct Stat { double lo = 1e9, hi = -1e9; void add(double v) { lo = std::min(lo, v); hi = std::max(hi, v); } };

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dance_preview ASSETS_DIR OUTDIR\n");
        return 2;
    }
    std::string assets = argv[1], out = argv[2];
    if (!load_tracks(assets)) {
        std::fprintf(stderr, "dance_preview: cannot read the tracks in %s/dance\n", assets.c_str());
        return 1;
    }
    if (!preview::load_head((assets + "/mesh/head.mesh").c_str())) {
        std::fprintf(stderr, "dance_preview: cannot load the head mesh\n");
        return 1;
    }

    // Bone lengths: at the stored keys, and over the interpolated motion (every 10 ms).
    const char* names[9] = {"spine 0-1", "upper arm 0-2", "upper arm 0-3", "forearm 2-4", "forearm 3-5",
                            "hand 4-6", "hand 5-7", "thigh 1-10", "thigh 1-11"};
    const int bones[9][2] = {{0, 1}, {0, 2}, {0, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {1, 10}, {1, 11}};
    Stat at_keys[9], between[9], shin_vis[2];
    for (int k = 21; k <= 155; k++)
        for (int b = 0; b < 9; b++) {
            const KeyXY &p = track[bones[b][0]][k], &q = track[bones[b][1]][k];
            at_keys[b].add(std::hypot(p.x - q.x, p.y - q.y));
        }
    Stat ix, iy, hax, hay;
    for (int t = 68913; t < 94935; t += 10) {
        Eval ev = evaluate(t);
        if (!ev.drawn) continue;
        for (int b = 0; b < 9; b++)
            between[b].add(std::hypot(ev.x[bones[b][0]] - ev.x[bones[b][1]], ev.y[bones[b][0]] - ev.y[bones[b][1]]));
        for (int l = 0; l < 2; l++) shin_vis[l].add(std::hypot(ev.x[10 + l] - ev.x[8 + l], ev.y[10 + l] - 240.0));
        for (int tr = 0; tr < 12; tr++) {
            ix.add(ev.x[tr]);
            if (tr != 8 && tr != 9) iy.add(ev.y[tr]);
        }
        hax.add(ev.ax);
        hay.add(ev.ay);
    }
    std::printf("bone lengths (low-res px)      keys 21..155        shown 68913..94935 ms\n");
    for (int b = 0; b < 9; b++)
        std::printf("  %-15s  %6.2f .. %6.2f     %6.2f .. %6.2f\n", names[b], at_keys[b].lo, at_keys[b].hi,
                    between[b].lo, between[b].hi);
    for (int l = 0; l < 2; l++)
        std::printf("  shin %d visible  (knee to bottom edge)  %6.2f .. %6.2f\n", l, shin_vis[l].lo, shin_vis[l].hi);
    std::printf("shown coordinates: x %.1f..%.1f, y %.1f..%.1f; head angles X %.4f..%.4f, Y %.4f..%.4f\n", ix.lo,
                ix.hi, iy.lo, iy.hi, hax.lo, hax.hi, hay.lo, hay.hi);

    // Timeline against the music: 0.1 px per ms; strips for hip y, hand ends y, head angle
    // about X and about Y. Lead phrases shade the background, flashes lighter still; thin
    // lines mark the beats.
    {
        const int t0 = 68913, t1 = 94935, W = (t1 - t0) / 10 + 1, strip = 120, H = strip * 4;
        std::vector<uint8_t> img((size_t)W * H, 16);
        for (int x = 0; x < W; x++) {
            int t = t0 + 10 * x;
            uint8_t bg = 16;
            for (auto& w : lead_spans) if (t > w[0] && t < w[1]) bg = 40;
            for (auto& w : flash_spans) if (t > w[0] && t < w[1]) bg = 90;
            if ((t - dance_origin_ms) % 400 < 10) bg = 110;
            for (int y = 0; y < H; y++) img[(size_t)y * W + x] = (y % strip == 0) ? 200 : bg;
        }
        auto plot = [&](int s, double v, double lo, double hi, int x, uint8_t c) {
            int y = s * strip + 4 + (int)((v - lo) / (hi - lo) * (strip - 8));
            if (y >= s * strip && y < (s + 1) * strip) img[(size_t)y * W + x] = c;
        };
        key_index = 2;
        for (int x = 0; x < W; x++) {
            Eval ev = evaluate(t0 + 10 * x);
            if (!ev.drawn) continue;
            plot(0, ev.y[1], 120, 200, x, 255);
            plot(0, ev.y[0], 50, 130, x, 180);
            plot(1, ev.y[6], 0, 240, x, 255);
            plot(1, ev.y[7], 0, 240, x, 170);
            plot(2, -ev.ax, -6.9, -5.9, x, 255);
            plot(3, ev.ay, 5.6, 6.6, x, 255);
        }
        preview::write_gray_png((out + "/timeline.png").c_str(), img.data(), W, H);
    }

    // Single frames at chosen moments, both modes.
    const int shots[] = {68913, 69300, 70205, 72000, 75000, 78000, 81200, 84000, 86000, 89000, 91042, 93144, 94543, 94900};
    for (int t : shots) {
        key_index = 2;
        Eval ev = evaluate(t);
        preview::Frame hi(640, 480, background_index), lo(320, 240, background_index);
        draw_figure(hi, ev, true);
        draw_figure(lo, ev, false);
        marks(hi, t, 2);
        marks(lo, t, 1);
        char name[64];
        std::snprintf(name, sizeof name, "/frame_hi_%d.png", t);
        preview::write_gray_png((out + name).c_str(), hi.pix.data(), 640, 480);
        std::snprintf(name, sizeof name, "/frame_lo_%d.png", t);
        preview::write_gray_png((out + name).c_str(), lo.pix.data(), 320, 240);
    }

    // Contact sheets of low-res frames, row by row: the whole dance every 100 ms (8 across,
    // 5 down a page), and close-ups every 50 ms of the drop and the flashes.
    auto sheet = [&](const char* name, int start, int step, int count, int cols) {
        int rows = (count + cols - 1) / cols;
        std::vector<uint8_t> img((size_t)cols * 322 * rows * 242, 0);
        key_index = 2;
        for (int i = 0; i < count; i++) {
            int t = start + step * i;
            if (t >= 94935) break;
            Eval ev = evaluate(t);
            preview::Frame lo(320, 240, background_index);
            draw_figure(lo, ev, false);
            marks(lo, t, 1);
            int ox = (i % cols) * 322, oy = (i / cols) * 242;
            for (int y = 0; y < 240; y++)
                for (int x = 0; x < 320; x++) img[(size_t)(oy + y) * cols * 322 + ox + x] = lo.pix[(size_t)y * 320 + x];
        }
        preview::write_gray_png((out + "/" + name).c_str(), img.data(), cols * 322, rows * 242);
        std::printf("  %s: from %d ms, %d ms apart, rows of %d\n", name, start, step, cols);
    };
    int page = 0;
    for (int start = 68913; start < 94935; start += 4000, page++) {
        char name[32];
        std::snprintf(name, sizeof name, "sheet_%02d.png", page);
        sheet(name, start, 100, 40, 8);
    }
    sheet("drop.png", 68913, 50, 24, 6);
    sheet("flashes_a.png", 91000, 50, 42, 6);
    sheet("flashes_b.png", 93100, 50, 40, 6);
    return 0;
}
