#include "capture/flash_report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace {

constexpr double swing = 0.1;         // a tenth of the maximum relative luminance
constexpr double darker_below = 0.8;  // the darker state of a general flash
constexpr double red_ratio = 0.8;
constexpr double red_distance = 0.2;  // in the u'v' diagram
// Below this luminance a colour is seen as black: no hue, so no red state.
constexpr double hue_floor = 0.005;
// D65, the sRGB white point, in u'v'.
constexpr double white_u = 0.19784, white_v = 0.46834;

constexpr uint8_t up_bit = 1, down_bit = 2, red_in_bit = 4, red_out_bit = 8;

double linear(uint8_t c) {
    double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

struct ColourFacts {
    float luminance;
    float u, v;
    uint8_t red;
};

ColourFacts facts_of(const PaletteEntry& e) {
    double r = linear(e.red), g = linear(e.green), b = linear(e.blue);
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    ColourFacts f{float(y), float(white_u), float(white_v), 0};
    if (y < hue_floor) return f;
    double x = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    double z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    double d = x + 15 * y + 3 * z;
    f.u = float(4 * x / d);
    f.v = float(9 * y / d);
    f.red = r / (r + g + b) >= red_ratio;
    return f;
}

bool far_apart(float u1, float v1, float u2, float v2) {
    double du = u1 - u2, dv = v1 - v2;
    return du * du + dv * dv > red_distance * red_distance;
}

// The largest count of marked pixels in any field, the field sliding over the whole frame.
int busiest_field(FlashAnalysis& a, uint8_t bit) {
    const int w = a.width, h = a.height, fw = a.field_width, fh = a.field_height;
    std::fill(a.column_sum.begin(), a.column_sum.end(), 0);
    int best = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = &a.marks[size_t(y) * w];
        for (int x = 0; x < w; ++x) a.column_sum[x] += (in[x] & bit) != 0;
        if (y >= fh) {
            const uint8_t* out = &a.marks[size_t(y - fh) * w];
            for (int x = 0; x < w; ++x) a.column_sum[x] -= (out[x] & bit) != 0;
        }
        if (y < fh - 1) continue;
        int sum = 0;
        for (int x = 0; x < w; ++x) {
            sum += a.column_sum[x];
            if (x >= fw) sum -= a.column_sum[x - fw];
            if (x >= fw - 1) best = std::max(best, sum);
        }
    }
    return best;
}

// One frame's transition of a kind from its two directions; a frame takes at most one, and with
// both it takes the one opposite to the last.
int frame_transition(int* last, bool up, bool down) {
    if (!up && !down) return 0;
    int dir = up && down ? (*last == 1 ? -1 : 1) : up ? 1 : -1;
    if (dir == *last) return 0;
    *last = dir;
    return 1;
}

}  // namespace

double flash_luminance(const PaletteEntry& e) { return facts_of(e).luminance; }
bool flash_saturated_red(const PaletteEntry& e) { return facts_of(e).red; }

void flash_start(FlashAnalysis& a, int width, int height, int fps) {
    a = FlashAnalysis{};
    a.width = width;
    a.height = height;
    a.fps = fps;
    a.field_width = std::max(1, int(std::lround(width * 341.0 / 1024.0)));
    a.field_height = std::max(1, int(std::lround(height * 256.0 / 768.0)));
    a.field_threshold = (a.field_width * a.field_height + 3) / 4;
    size_t n = size_t(width) * size_t(height);
    a.direction.assign(n, 0);
    a.low.assign(n, 0.0f);
    a.high.assign(n, 0.0f);
    a.in_red.assign(n, 0);
    a.ref_u.assign(n, 0.0f);
    a.ref_v.assign(n, 0.0f);
    a.marks.assign(n, 0);
    a.column_sum.assign(size_t(width), 0);
}

void flash_add_frame(FlashAnalysis& a, const uint8_t* pixels, int pitch, const PaletteEntry* palette,
                     const FlashLabel& label) {
    ColourFacts facts[256];
    for (int i = 0; i < 256; ++i) facts[i] = facts_of(palette[i]);
    const bool first = a.frames.empty();
    int counts[4] = {0, 0, 0, 0};
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(pitch);
        const size_t base = size_t(y) * size_t(a.width);
        for (int x = 0; x < a.width; ++x) {
            const size_t p = base + x;
            const ColourFacts& f = facts[row[x]];
            const float l = f.luminance;
            uint8_t m = 0;
            if (first) {
                a.low[p] = a.high[p] = l;
                a.in_red[p] = f.red;
                a.ref_u[p] = f.u;
                a.ref_v[p] = f.v;
                a.marks[p] = 0;
                continue;
            }
            int8_t& dir = a.direction[p];
            if (dir >= 0) {
                a.high[p] = std::max(a.high[p], l);
                if (a.high[p] - l >= swing && l < darker_below) {
                    dir = -1;
                    a.low[p] = l;
                    m |= down_bit;
                }
            }
            if (dir <= 0 && !(m & down_bit)) {
                a.low[p] = std::min(a.low[p], l);
                if (l - a.low[p] >= swing && a.low[p] < darker_below) {
                    dir = 1;
                    a.high[p] = l;
                    m |= up_bit;
                }
            }
            if (!a.in_red[p]) {
                if (f.red && far_apart(f.u, f.v, a.ref_u[p], a.ref_v[p])) {
                    a.in_red[p] = 1;
                    m |= red_in_bit;
                }
                if (f.red == a.in_red[p]) {
                    a.ref_u[p] = f.u;
                    a.ref_v[p] = f.v;
                }
            } else if (f.red) {
                a.ref_u[p] = f.u;
                a.ref_v[p] = f.v;
            } else if (far_apart(f.u, f.v, a.ref_u[p], a.ref_v[p])) {
                a.in_red[p] = 0;
                a.ref_u[p] = f.u;
                a.ref_v[p] = f.v;
                m |= red_out_bit;
            }
            a.marks[p] = m;
            counts[0] += m & up_bit ? 1 : 0;
            counts[1] += m & down_bit ? 1 : 0;
            counts[2] += m & red_in_bit ? 1 : 0;
            counts[3] += m & red_out_bit ? 1 : 0;
        }
    }
    static const uint8_t bits[4] = {up_bit, down_bit, red_in_bit, red_out_bit};
    bool present[4];
    int involved = 0;
    for (int k = 0; k < 4; ++k) {
        present[k] = counts[k] >= a.field_threshold && busiest_field(a, bits[k]) >= a.field_threshold;
        if (present[k]) involved = std::max(involved, counts[k]);
    }
    FlashFrameResult r;
    r.general = uint8_t(frame_transition(&a.last_general, present[0], present[1]));
    r.red = uint8_t(frame_transition(&a.last_red, present[2], present[3]));
    if (r.general || r.red) r.area = float(double(involved) / (double(a.width) * a.height));
    a.frames.push_back(r);
    a.labels.push_back(label);
}

bool flash_window_over(const FlashWindow& w) { return w.general_transitions > 6 || w.red_transitions > 6; }

std::vector<FlashWindow> flash_windows(const FlashAnalysis& a) {
    std::vector<FlashWindow> windows;
    const int64_t n = int64_t(a.frames.size());
    if (n == 0) return windows;
    const int64_t span = std::min<int64_t>(a.fps, n);
    FlashWindow w;
    for (int64_t i = 0; i < span; ++i) {
        w.general_transitions += a.frames[i].general;
        w.red_transitions += a.frames[i].red;
    }
    for (int64_t s = 0;; ++s) {
        w.first_frame = s;
        w.area = 0.0f;
        for (int64_t i = s; i < s + span; ++i) w.area = std::max(w.area, a.frames[i].area);
        windows.push_back(w);
        if (s + span >= n) break;
        w.general_transitions += a.frames[s + span].general - a.frames[s].general;
        w.red_transitions += a.frames[s + span].red - a.frames[s].red;
    }
    return windows;
}

namespace {

std::string where(const FlashLabel& l) {
    char text[96];
    if (l.order >= 0)
        std::snprintf(text, sizeof text, "%s\t%.3f\torder %d row %d", l.part.c_str(), l.clock_ms / 1000.0, l.order, l.row);
    else if (l.scene >= 0)
        std::snprintf(text, sizeof text, "%s\t%.3f\tscene %d", l.part.c_str(), l.clock_ms / 1000.0, l.scene);
    else
        std::snprintf(text, sizeof text, "%s\t%.3f\t-", l.part.c_str(), l.clock_ms / 1000.0);
    return text;
}

std::string flashes(int transitions) {
    char text[16];
    std::snprintf(text, sizeof text, transitions % 2 ? "%d.5" : "%d", transitions / 2);
    return text;
}

}  // namespace

bool flash_write_report(const FlashAnalysis& a, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const std::vector<FlashWindow> windows = flash_windows(a);
    const int64_t n = int64_t(a.frames.size());
    const int64_t span = std::min<int64_t>(a.fps, n);
    if (n == 0) {
        std::fputs("# flash report: no frame was presented\nover the limit\t0.000 s of 0.000 s\t0 windows\t0 stretches\n", f);
        return std::fclose(f) == 0;
    }
    std::fprintf(f,
                 "# flash report: %dx%d frames at %d fps; a 10-degree field is %dx%d pixels, a flash counts over %d\n"
                 "# of them; a window is %" PRId64 " frames; more than 3 flashes (general or red) is over the limit\n",
                 a.width, a.height, a.fps, a.field_width, a.field_height, a.field_threshold, span);
    std::fputs("window\tframe\tpart\tclock_s\twhere\tgeneral\tred\tarea\n", f);
    const FlashWindow* worst_general = nullptr;
    const FlashWindow* worst_red = nullptr;
    int64_t over_frames = 0, covered_to = 0;
    struct Stretch {
        int64_t first, last;  // frames
        int general, red;
    };
    std::vector<Stretch> stretches;
    for (const FlashWindow& w : windows) {
        if (!worst_general || w.general_transitions > worst_general->general_transitions) worst_general = &w;
        if (!worst_red || w.red_transitions > worst_red->red_transitions) worst_red = &w;
        if (!flash_window_over(w)) continue;
        const int64_t end = w.first_frame + span;
        over_frames += end - std::max(covered_to, w.first_frame);
        covered_to = end;
        if (!stretches.empty() && w.first_frame <= stretches.back().last + 1) {
            Stretch& s = stretches.back();
            s.last = end - 1;
            s.general = std::max(s.general, w.general_transitions);
            s.red = std::max(s.red, w.red_transitions);
        } else {
            stretches.push_back({w.first_frame, end - 1, w.general_transitions, w.red_transitions});
        }
        std::fprintf(f, "window\t%" PRId64 "\t%s\t%s\t%s\t%.3f\n", w.first_frame,
                     where(a.labels[size_t(w.first_frame)]).c_str(), flashes(w.general_transitions).c_str(),
                     flashes(w.red_transitions).c_str(), w.area);
    }
    std::fputs("stretch\tfrom_part\tfrom_s\tfrom\tto_part\tto_s\tto\tworst_general\tworst_red\n", f);
    for (const Stretch& s : stretches)
        std::fprintf(f, "stretch\t%s\t%s\t%s\t%s\n", where(a.labels[size_t(s.first)]).c_str(),
                     where(a.labels[size_t(s.last)]).c_str(), flashes(s.general).c_str(), flashes(s.red).c_str());
    if (worst_general)
        std::fprintf(f, "worst general\t%" PRId64 "\t%s\t%s\t%s\n", worst_general->first_frame,
                     where(a.labels[size_t(worst_general->first_frame)]).c_str(),
                     flashes(worst_general->general_transitions).c_str(), flashes(worst_general->red_transitions).c_str());
    if (worst_red)
        std::fprintf(f, "worst red\t%" PRId64 "\t%s\t%s\t%s\n", worst_red->first_frame,
                     where(a.labels[size_t(worst_red->first_frame)]).c_str(),
                     flashes(worst_red->general_transitions).c_str(), flashes(worst_red->red_transitions).c_str());
    std::fprintf(f, "over the limit\t%.3f s of %.3f s\t%zu windows\t%zu stretches\n", double(over_frames) / a.fps,
                 double(n) / a.fps, size_t(std::count_if(windows.begin(), windows.end(), flash_window_over)),
                 stretches.size());
    return std::fclose(f) == 0;
}
