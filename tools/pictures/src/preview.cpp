// Preview frames: the pictures composed the way the show places them, with stand-ins for
// what the show draws around them (cloud, ball, sky, ground, flash).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "dance_path.h"
#include "pictures.h"

namespace {

struct Frame {
    int w, h;
    Pal pal;
    std::vector<uint8_t> px;
    Frame(int w, int h, Pal pal, uint8_t fill = 0) : w(w), h(h), pal(pal), px(size_t(w) * h, fill) {}
    uint8_t &at(int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            fprintf(stderr, "preview: write outside the frame at %d,%d\n", x, y);
            abort();
        }
        return px[size_t(y) * w + x];
    }
};

std::map<int, const Picture *> g_pics;

const Picture *pic(int i) {
    auto it = g_pics.find(i);
    return it == g_pics.end() ? nullptr : it->second;
}

// The blitters, as the show defines them.
void blit_keyed(Frame &f, int i, int x, int y) {
    const Picture *p = pic(i);
    if (!p) return;
    for (int r = 0; r < p->h; ++r)
        for (int c = 0; c < p->w; ++c)
            if (p->at(c, r) != 255) f.at(x + c, y + r) = p->at(c, r);
}
void blit_keyed_half(Frame &f, int i, int x, int y) {
    const Picture *p = pic(i);
    if (!p) return;
    for (int r = 0; r < p->h; r += 2)
        for (int c = 0; c < p->w; c += 2)
            if (p->at(c, r) != 255) f.at(x + c / 2, y + r / 2) = p->at(c, r);
}
void blit_opaque(Frame &f, int i, int x, int y, bool half) {
    const Picture *p = pic(i);
    if (!p) return;
    int s = half ? 2 : 1;
    for (int r = 0; r < p->h; r += s) {
        int fy = y + r / s;
        if (fy < 0) continue;
        for (int c = 0; c < p->w; c += s) f.at(x + c / s, fy) = p->at(c, r);
    }
}
void blit_dimmed(Frame &f, int i, int x, int y, int bright, bool half) {
    const Picture *p = pic(i);
    if (!p) return;
    int s = half ? 2 : 1;
    for (int r = 0; r < p->h; r += s)
        for (int c = 0; c < p->w; c += s) f.at(x + c / s, y + r / s) = uint8_t((p->at(c, r) * (bright + 1)) >> 8);
}
void blit_faded(Frame &f, int i, int x, int y, int b, bool half) {
    const Picture *p = pic(i);
    if (!p) return;
    if (b > 16) b = 16;
    int s = half ? 2 : 1;
    for (int r = 0; r < p->h; r += s)
        for (int c = 0; c < p->w; c += s) {
            int v = p->at(c, r);
            uint8_t &d = f.at(x + c / s, y + r / s);
            if (v == 255) continue;
            if (v < 128) d = uint8_t((v & 15) < b ? (v & 0xF0) : v - b);
            else if (v - 8 * b >= 128) d = uint8_t(v - 8 * b);
        }
}
void fill_keyed(Frame &f, int i, int x, int y, uint8_t colour) {
    const Picture *p = pic(i);
    if (!p) return;
    for (int r = 0; r < p->h; ++r)
        for (int c = 0; c < p->w; ++c)
            if (p->at(c, r) == 255) f.at(x + c, y + r) = colour;
}
void blit_clipped(Frame &f, int i, int x, int y, bool half) {
    const Picture *p = pic(i);
    if (!p) return;
    int s = half ? 2 : 1;
    int w = p->w / s, h = p->h / s;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int fx = x + c, fy = y + r;
            if (fx < 0 || fy < 0 || fx >= f.w || fy >= f.h) continue;
            uint8_t v = p->at(c * s, r * s);
            if (v != 255) f.at(fx, fy) = v;
        }
}

// Simple anti-aliased thick line blended towards intensity 255, like the show's strokes.
void line(Frame &f, double x0, double y0, double x1, double y1, double hw, int inten) {
    int minx = int(std::min(x0, x1) - hw - 1), maxx = int(std::max(x0, x1) + hw + 1);
    int miny = int(std::min(y0, y1) - hw - 1), maxy = int(std::max(y0, y1) + hw + 1);
    double dx = x1 - x0, dy = y1 - y0, L2 = dx * dx + dy * dy;
    for (int y = std::max(0, miny); y <= std::min(f.h - 1, maxy); ++y)
        for (int x = std::max(0, minx); x <= std::min(f.w - 1, maxx); ++x) {
            double t = L2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / L2 : 0;
            t = std::max(0.0, std::min(1.0, t));
            double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
            double cov = std::max(0.0, std::min(1.0, hw - d + 0.5));
            if (cov <= 0) continue;
            uint8_t &p = f.at(x, y);
            p = uint8_t(p + (inten - p) * cov);
        }
}

// Tileable fractal value noise, 256 x 256, values 0..255.
std::vector<uint8_t> cloud_texture(uint32_t seed) {
    std::vector<double> acc(65536, 0.0);
    Rng rng(seed);
    double amp = 1.0, total = 0;
    for (int cell = 8; cell <= 128; cell *= 2) {
        int n = cell;
        std::vector<double> grid(size_t(n) * n);
        for (double &g : grid) g = rng.uni();
        double step = 256.0 / n;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                double gx = x / step, gy = y / step;
                int ix = int(gx), iy = int(gy);
                double fx = gx - ix, fy = gy - iy;
                fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
                auto G = [&](int a, int b) { return grid[size_t((b % n) * n + (a % n))]; };
                double v = (G(ix, iy) * (1 - fx) + G(ix + 1, iy) * fx) * (1 - fy) +
                           (G(ix, iy + 1) * (1 - fx) + G(ix + 1, iy + 1) * fx) * fy;
                acc[size_t(y) * 256 + x] += v * amp;
            }
        total += amp;
        amp *= 0.55;
    }
    std::vector<uint8_t> t(65536);
    for (size_t i = 0; i < t.size(); ++i) {
        double v = acc[i] / total;
        v = (v - 0.5) * 1.8 + 0.5;
        t[i] = uint8_t(std::max(0.0, std::min(255.0, v * 255)));
    }
    return t;
}

// The cloud scene's displaced, scrolled cloud, values 128..255.
void cloud(Frame &f, int c) {
    static std::vector<uint8_t> tex = cloud_texture(34872621);
    bool hi = f.w == 640;
    double cs = hi ? 0.049087375 : 0.09817475, rs = hi ? 0.06544983333333333 : 0.13089966666666666;
    int k = hi ? 4 : 2;
    auto h = [&](int x, int y) { return int((std::sin(y * rs) * std::sin(x * cs) * 0.5 + 0.5) * 255); };
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            int hc = h(x, y), right = x + 1 < f.w ? h(x + 1, y) : hc, below = y + 1 < f.h ? h(x, y + 1) : hc;
            int mx = std::max(0, std::min(f.w - 1, x + k * (hc - right)));
            int my = std::max(0, std::min(f.h - 1, y + k * (hc - below)));
            f.at(x, y) = uint8_t((tex[size_t(((my + 2 * c) & 255) * 256 + ((mx - c) & 255))] >> 1) + 128);
        }
}

void save(const Frame &f, const std::string &path, int zoom = 1) {
    const Palette &P = palette(f.pal);
    int W = f.w * zoom, H = f.h * zoom;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Rgb &c = P[f.px[size_t(y / zoom) * f.w + x / zoom]];
            uint8_t *o = &rgb[(size_t(y) * W + x) * 3];
            o[0] = c.r, o[1] = c.g, o[2] = c.b;
        }
    write_rgb_png(path, W, H, rgb);
    printf("preview %s\n", path.c_str());
}

// ---- stream-part scenes --------------------------------------------------------------

void ball(Frame &f, double cx, double cy, double r) {
    static std::vector<uint8_t> tex = cloud_texture(99);
    for (int y = int(cy - r - 2); y <= int(cy + r + 2); ++y)
        for (int x = int(cx - r - 2); x <= int(cx + r + 2); ++x) {
            if (x < 0 || y < 0 || x >= f.w || y >= f.h) continue;
            double dx = x - cx, dy = y - cy, q = r * r - dx * dx - dy * dy;
            if (q < 0) continue;
            double z = std::sqrt(q), e = r - std::hypot(dx, dy);
            double lat = std::asin(std::max(-1.0, std::min(1.0, dy / r)));
            double lon = std::atan2(dx, z);
            uint8_t t = tex[size_t((int(lat * 81) & 255) * 256 + (int(lon * 81 + 60) & 255))];
            uint8_t &p = f.at(x, y);
            if (e >= 1.5) p = t;
            else {
                int k = int(e * 170);
                p = uint8_t(((256 - k) * p + (k + 1) * t) >> 8);
            }
        }
}

void sphere_scene(const std::string &dir) {
    for (int hi = 1; hi >= 0; --hi) {
        Frame f(hi ? 640 : 320, hi ? 480 : 240, Pal::gray, 0);
        int s = hi ? 1 : 2;
        blit_opaque(f, 7, hi ? 301 : 150, 0, !hi);
        blit_dimmed(f, 11, 182 / s, 300 / s, 255, !hi);
        double tx = hi ? 380 : 190, ty = hi ? 95 : 47, by = hi ? 130 : 65, sw = hi ? 2 : 1;
        line(f, tx, ty, tx - sw, by, 1.0, 255);
        line(f, tx, ty, tx + sw, by, 1.0, 255);
        ball(f, 380.0 / s, 180.0 / s, 50.0 / s);
        save(f, dir + (hi ? "/sphere_hi.png" : "/sphere_lo.png"), hi ? 1 : 2);
    }
}

void backdrop_scene(const std::string &dir) {
    for (int hi = 1; hi >= 0; --hi) {
        int s = hi ? 1 : 2;
        Frame f(640 / s, 480 / s, Pal::gray, 254); // the white fade's colour, should a key be left
        hi ? blit_keyed(f, 13, 0, 0) : blit_keyed_half(f, 13, 0, 0);
        // A stick figure mid-dance.
        auto L = [&](double x0, double y0, double x1, double y1, double w) {
            line(f, x0 / s, y0 / s, x1 / s, y1 / s, w / s, 255);
        };
        L(330, 200, 320, 320, 4);
        L(330, 200, 270, 250, 3); L(270, 250, 250, 180, 2.5); L(250, 180, 240, 160, 2);
        L(330, 200, 390, 230, 3); L(390, 230, 420, 290, 2.5); L(420, 290, 430, 305, 2);
        L(320, 320, 290, 400, 3.5); L(290, 400, 280, 480, 3.5);
        L(320, 320, 370, 390, 3.5); L(370, 390, 360, 480, 3.5);
        for (int y = 130; y < 190; ++y)
            for (int x = 305; x < 355; ++x) {
                double d = std::hypot((x - 330) / 25.0, (y - 160) / 30.0);
                if (d < 1) f.at(x / s, y / s) = uint8_t(70 + 100 * (1 - d));
            }
        save(f, dir + (hi ? "/backdrop_hi.png" : "/backdrop_lo.png"), hi ? 1 : 2);
    }
    // The figure's whole path over the backdrop: red where its lines pass, orange beside them
    // and over its head.
    const DancePath &d = dance_path();
    Frame f(640, 480, Pal::gray, 0);
    blit_keyed(f, 13, 0, 0);
    std::vector<uint8_t> rgb(size_t(640) * 480 * 3);
    for (size_t i = 0; i < f.px.size(); ++i) {
        double v = f.px[i];
        double r = v, g = v, b = v;
        if (d.lines[i]) r = 0.5 * v + 127, g = b = 0.5 * v;
        else if (d.near[i]) r = 0.7 * v + 76, g = 0.7 * v + 40, b = 0.7 * v;
        rgb[3 * i] = uint8_t(r), rgb[3 * i + 1] = uint8_t(g), rgb[3 * i + 2] = uint8_t(b);
    }
    write_rgb_png(dir + "/backdrop_path.png", 640, 480, rgb);
}

void cloud_scene(const std::string &dir) {
    struct Shot { const char *name; int banner, card, cx, cy; };
    const Shot shots[] = {{"cloud_a", 0, 2, 101, 66}, {"cloud_b", 0, 3, 88, 331}, {"cloud_c", 0, 4, 216, 35},
                          {"cloud_d", 1, 5, 488, 343}, {"cloud_e", 1, 6, 464, 72}};
    for (const Shot &s : shots) {
        Frame f(640, 480, Pal::ramp);
        cloud(f, 40);
        blit_keyed(f, s.banner, 0, 157);
        blit_keyed(f, s.card, s.cx, s.cy);
        save(f, dir + "/" + s.name + "_hi.png");
    }
    Frame lo(320, 240, Pal::ramp);
    cloud(lo, 40);
    blit_keyed_half(lo, 0, 0, 78);
    blit_keyed_half(lo, 4, 108, 17);
    save(lo, dir + "/cloud_lo.png", 2);
    Frame lo2(320, 240, Pal::ramp);
    cloud(lo2, 90);
    blit_keyed_half(lo2, 1, 0, 78);
    blit_keyed_half(lo2, 5, 244, 171);
    save(lo2, dir + "/cloud2_lo.png", 2);
    // The fade-out at a few moments.
    for (int a : {24, 56, 88, 120}) {
        Frame f(640, 480, Pal::ramp);
        cloud(f, 60);
        for (uint8_t &p : f.px) p = uint8_t(std::max(128, p - a));
        blit_faded(f, 1, 0, 157, a >> 3, false);
        char name[64];
        snprintf(name, sizeof name, "/fade_%03d.png", a);
        save(f, dir + name);
    }
}

// ---- module part -----------------------------------------------------------------------

struct Ground {
    std::vector<uint8_t> px = std::vector<uint8_t>(320 * 60);
    Ground() {
        Rng rng(5);
        for (int i = 0; i < 320; ++i) px[size_t(i)] = 32;
        for (size_t i = 320; i < px.size(); ++i) px[i] = uint8_t(40 - (rng.next() & 3));
    }
};

void sky_and_ground(Frame &f, const Ground &g) {
    bool hi = f.w == 640;
    int s = hi ? 2 : 1;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            int ly = y / s, lx = x / s;
            f.at(x, y) = ly < 180 ? 128 : g.px[size_t(ly - 180) * 320 + lx];
        }
}

void module_scene(const std::string &dir) {
    Ground ground;
    // Landed pieces stamped half size into the strip.
    {
        Frame strip(320, 60, Pal::module);
        strip.px = ground.px;
        Frame clip(320, 240, Pal::module);
        const int stamps[][3] = {{22, 40, 6}, {28, 90, 14}, {24, 130, 3}, {30, 200, 10}, {31, 250, 4}, {27, 285, 12}};
        for (auto &st : stamps) {
            const Picture *p = pic(st[0]);
            if (!p) continue;
            for (int r = 0; r < p->h / 2; ++r)
                for (int c = 0; c < p->w / 2; ++c) {
                    int x = st[1] + c, y = st[2] + r;
                    if (x >= 320 || y >= 60) continue;
                    uint8_t v = p->at(2 * c, 2 * r);
                    if (v != 255) strip.at(x, y) = v;
                }
        }
        ground.px = strip.px;
    }
    for (int hi = 1; hi >= 0; --hi) {
        for (int shout = 0; shout <= 1; ++shout) {
            Frame f(hi ? 640 : 320, hi ? 480 : 240, Pal::module);
            sky_and_ground(f, ground);
            // Some fading trails.
            for (int i = 0; i < 40; ++i) {
                int x = 40 + i * 3, y = 60 + int(30 * std::sin(i * 0.2));
                int s = hi ? 2 : 1;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        int v = 254 - (40 - i) * 3 - (std::abs(dx) + std::abs(dy)) * 8;
                        if (v > 128) f.at((x + dx) * s, (y + dy) * s) = uint8_t(std::min(254, v));
                    }
            }
            // Elves walking, one rising, pieces in the air.
            struct E { int pic; double x, y; };
            const E elves[] = {{19, 30 - 3, 149}, {17, 100, 149}, {20, 220, 149}, {16, 280 + 3, 149}, {21, 60, 95}};
            const E pieces[] = {{27, 180, 60}, {28, 205, 75}, {29, 165, 90}, {25, 150, 70}, {26, 240, 100}};
            for (const E &e : elves) blit_clipped(f, e.pic, hi ? 2 * int(e.x) : int(e.x), hi ? 2 * int(e.y) : int(e.y), !hi);
            for (const E &e : pieces) blit_clipped(f, e.pic, hi ? 2 * int(e.x) : int(e.x), hi ? 2 * int(e.y) : int(e.y), !hi);
            if (hi) shout ? blit_keyed(f, 15, 268, 186) : blit_keyed(f, 14, 268, 218);
            else shout ? blit_keyed_half(f, 15, 134, 93) : blit_keyed_half(f, 14, 134, 109);
            std::string name = std::string("/module_") + (shout ? "shout" : "stand") + (hi ? "_hi.png" : "_lo.png");
            save(f, dir + name, hi ? 1 : 2);
        }
    }
    // Elf sheet: every sprite at full and half size, on sky, 4x zoom.
    Frame sheet(230, 100, Pal::module, 128);
    int x = 2;
    for (int i = 16; i <= 21; ++i) {
        blit_keyed(sheet, i, x, 2);
        blit_keyed_half(sheet, i, x, 66);
        x += (pic(i) ? pic(i)->w : 30) + 4;
    }
    for (int y = 98; y < 100; ++y)
        for (int xx = 0; xx < 230; ++xx) sheet.at(xx, y) = 38;
    save(sheet, dir + "/elves_zoom.png", 4);
    Frame sheet2(260, 60, Pal::module, 128);
    x = 2;
    for (int i = 22; i <= 31; ++i) {
        if (i == 27) x += 4;
        blit_keyed(sheet2, i, x, 2);
        blit_keyed_half(sheet2, i, x, 40);
        x += (pic(i) ? pic(i)->w : 20) + 2;
    }
    save(sheet2, dir + "/pieces_zoom.png", 4);
}

void card_scene(const std::string &dir) {
    for (int hi = 1; hi >= 0; --hi)
        for (int v = 0; v < 3; ++v)
            for (int flash : {31, 16}) {
                Frame f(hi ? 640 : 320, hi ? 480 : 240, Pal::module, uint8_t(flash));
                if (v < 2) blit_keyed(f, v == 0 ? 9 : 10, hi ? 160 : 0, hi ? 120 : 0);
                else {
                    fill_keyed(f, 8, hi ? 182 : 22, hi ? 225 : 105, 15);
                    fill_keyed(f, 12, hi ? 182 : 22, hi ? 256 : 136, 15);
                }
                char name[64];
                snprintf(name, sizeof name, "/card%d_%s_%s.png", v, flash == 31 ? "red" : "black", hi ? "hi" : "lo");
                save(f, dir + name, hi ? 1 : 2);
            }
}

} // namespace

// One picture enlarged, its key pixels shown as a checkerboard.
void zoomed(const Picture &p, const std::string &dir) {
    int z = p.w <= 40 ? 8 : p.w <= 120 ? 4 : p.w <= 340 ? 3 : 2;
    if (p.w >= 640) z = 1;
    const Palette &P = palette(p.pal);
    int W = p.w * z, H = p.h * z;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t v = p.at(x / z, y / z);
            uint8_t *o = &rgb[(size_t(y) * W + x) * 3];
            if (v == 255 && p.index != 7 && p.index != 11) {
                uint8_t c = ((x / 8 + y / 8) & 1) ? 150 : 110;
                o[0] = c, o[1] = uint8_t(c + 40), o[2] = c;
            } else {
                o[0] = P[v].r, o[1] = P[v].g, o[2] = P[v].b;
            }
        }
    char name[64];
    snprintf(name, sizeof name, "/pic_%02d.png", p.index);
    write_rgb_png(dir + name, W, H, rgb);
}

void write_previews(const std::vector<Picture> &all, const std::string &dir) {
    for (const Picture &p : all) g_pics[p.index] = &p;
    for (const Picture &p : all) zoomed(p, dir);
    sphere_scene(dir);
    backdrop_scene(dir);
    cloud_scene(dir);
    module_scene(dir);
    card_scene(dir);
}
