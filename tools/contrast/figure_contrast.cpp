// figure-contrast: how well the dancing figure's lines read against what is behind them.
//
// The show runs twice offline at a fixed frame rate, one run after the other in this process:
// once with the figure layer left out of scenes 4 and 5, once as it is.
// For every frame in the chosen span the figure's lines are also drawn alone on black; their
// core pixels (painted at three quarters of full strength or more) are compared with the pixels
// just beside them that the lines do not touch:
//   backdrop: those pixels in the run without the figure, leaving out where the head or a
//             particle covers them;
//   screen:   those pixels as the viewer sees them, trails and head included.
// A core pixel passes when it is at least --need levels brighter than the mean beside it. The
// palettes of these scenes are ramps, so an index is a brightness.
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/images.h"
#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "platform/platform.h"
#include "scenes/stream/figure.h"
#include "shell/run.h"
#include "shell/testing.h"
#include "shell/timeline.h"

namespace {

const char usage_text[] =
    "usage: figure-contrast [options]\n"
    "Measures the dancing figure's lines against the backdrop beside them, from two offline runs\n"
    "of the show: with and without the figure layer.\n"
    "\n"
    "  --mode hi|lo|both  the modes to measure (default both)\n"
    "  --fps N            frames a second of the runs (default 30)\n"
    "  --from MS          first stream time measured (default 69700: scene 4 once its white fade\n"
    "                     is over)\n"
    "  --to MS            measure up to this stream time (default 94935: the end of scene 5)\n"
    "  --need N           levels a core pixel must be brighter than beside it (default 96)\n"
    "  --worst DIR        DIR/worst_MODE.png: the frame with the lowest share of passing core\n"
    "                     pixels, failing ones in red\n"
    "  -h, --help         this text\n"
    "\n"
    "Prints, per mode and scene, the core pixels counted, the share that pass against the\n"
    "backdrop and against the screen, the mean and the 5th percentile of the contrast, and the\n"
    "worst frame. Exit code 0, or 2 for a bad option, 1 when a run fails.\n";

constexpr int track_origin_ms = 64413;
constexpr int scene5_start_ms = 91042;
constexpr int core_level = 192;  // three quarters of full strength, drawn alone on black

struct Options {
    bool hi = true, lo = true;
    int fps = 30;
    int from_ms = 69700, to_ms = 94935;
    int need = 96;
    std::string worst_dir;
};

int no_layer(int, int, int, float, uint8_t*) { return 0; }

// The frames of the run without the figure, in memory both processes share.
struct Store {
    int width = 0, height = 0, slots = 0;
    uint8_t* base = nullptr;  // per slot: int32 clock, then width x height pixels
    size_t slot_bytes() const { return 4 + size_t(width) * size_t(height); }
    int32_t& clock(int s) { return *reinterpret_cast<int32_t*>(base + size_t(s) * slot_bytes()); }
    uint8_t* pixels(int s) { return base + size_t(s) * slot_bytes() + 4; }
};

struct Tally {
    std::vector<int> backdrop, screen;  // contrast of each counted core pixel
    void add(const Tally& t) {
        backdrop.insert(backdrop.end(), t.backdrop.begin(), t.backdrop.end());
        screen.insert(screen.end(), t.screen.begin(), t.screen.end());
    }
};

struct Run {
    Options options;
    bool hi = true;
    bool with_figure = true;
    Store* store = nullptr;
    int slot = 0;
    bool quit_posted = false;
    bool mismatch = false;
    Tally scene4, scene5;
    double worst_share = 2.0;
    int worst_clock = -1;
    std::vector<uint8_t> worst_rgb;
    std::vector<uint8_t> lines, lined;
};

double share(const std::vector<int>& v, int need) {
    if (v.empty()) return 0.0;
    return double(std::count_if(v.begin(), v.end(), [need](int c) { return c >= need; })) / double(v.size());
}

void measure(Run& r, const OffscreenFrame& f, int t) {
    const int w = f.width, h = f.height, n = w * h;
    // What the viewer sees, without the pitch.
    std::vector<uint8_t> screen(size_t(n), 0);
    for (int y = 0; y < h; ++y) std::memcpy(&screen[size_t(y) * w], f.pixels + size_t(y) * f.pitch, size_t(w));
    const uint8_t* a = screen.data();
    const uint8_t* b = r.store->pixels(r.slot);
    if (r.store->clock(r.slot) != t) r.mismatch = true;

    // The lines alone on black, and the lines alone over the run without the figure: where that
    // differs from the screen, the head, a particle or a trail lies on top.
    float nx, ny, ax, ay;
    r.lines.assign(size_t(n), 0);
    figure_draw(r.lines.data(), track_origin_ms, t, &nx, &ny, &ax, &ay, r.hi ? mode_hi : mode_lo);
    r.lined.assign(b, b + n);
    figure_draw(r.lined.data(), track_origin_ms, t, &nx, &ny, &ax, &ay, r.hi ? mode_hi : mode_lo);
    const uint8_t* l = r.lines.data();
    const uint8_t* c = r.lined.data();
    auto covered = [&](int i) { return std::abs(int(a[i]) - int(c[i])) > 2; };

    const int reach = r.hi ? 6 : 3;
    Tally frame;
    std::vector<int> failing;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = y * w + x;
            if (l[i] < core_level || covered(i)) continue;
            long sum_b = 0, sum_s = 0;
            int count_b = 0, count_s = 0;
            for (int v = std::max(0, y - reach); v <= std::min(h - 1, y + reach); ++v)
                for (int u = std::max(0, x - reach); u <= std::min(w - 1, x + reach); ++u) {
                    int j = v * w + u;
                    if (l[j] != 0) continue;
                    sum_s += a[j];
                    ++count_s;
                    if (!covered(j)) {
                        sum_b += b[j];
                        ++count_b;
                    }
                }
            if (count_b) {
                int contrast = int(std::lround(double(a[i]) - double(sum_b) / count_b));
                frame.backdrop.push_back(contrast);
                if (contrast < r.options.need) failing.push_back(i);
            }
            if (count_s) frame.screen.push_back(int(std::lround(double(a[i]) - double(sum_s) / count_s)));
        }
    (t < scene5_start_ms ? r.scene4 : r.scene5).add(frame);

    double s = frame.backdrop.empty() ? 1.0 : share(frame.backdrop, r.options.need);
    if (s < r.worst_share && !r.options.worst_dir.empty()) {
        r.worst_share = s;
        r.worst_clock = t;
        r.worst_rgb.resize(size_t(n) * 3);
        for (int i = 0; i < n; ++i) {
            const PaletteEntry& e = f.palette[a[i]];
            r.worst_rgb[3 * i] = e.red;
            r.worst_rgb[3 * i + 1] = e.green;
            r.worst_rgb[3 * i + 2] = e.blue;
        }
        for (int i : failing) {
            r.worst_rgb[3 * i] = 255;
            r.worst_rgb[3 * i + 1] = 0;
            r.worst_rgb[3 * i + 2] = 0;
        }
    } else if (s < r.worst_share) {
        r.worst_share = s;
        r.worst_clock = t;
    }
}

void on_frame(const OffscreenFrame& f, void* user) {
    Run& r = *static_cast<Run*>(user);
    if (run_probe.part != RunPart::stream) return;
    int t = run_probe.clock_ms;
    if (t >= r.options.to_ms && !r.quit_posted) {
        offscreen_post({WindowMessageKind::key_down, key_escape});
        r.quit_posted = true;
    }
    if (t < r.options.from_ms || t >= r.options.to_ms || r.slot >= r.store->slots) return;
    if (r.with_figure) {
        measure(r, f, t);
    } else {
        r.store->clock(r.slot) = t;
        for (int y = 0; y < f.height; ++y)
            std::memcpy(r.store->pixels(r.slot) + size_t(y) * f.width, f.pixels + size_t(y) * f.pitch, size_t(f.width));
    }
    ++r.slot;
}

int run_once(Run& r) {
    static SceneListEntry hi[scene_count], lo[scene_count];
    // From the show's own lists, not from what the run before left out of them.
    scene_lists_replace_for_tests(nullptr, nullptr);
    std::memcpy(hi, scene_list(1), sizeof hi);
    std::memcpy(lo, scene_list(0), sizeof lo);
    if (!r.with_figure)
        for (SceneListEntry* list : {hi, lo})
            for (int s = 0; s < scene_count; ++s)
                for (uint32_t k = 0; k < list[s].layer_count; ++k)
                    if (list[s].layers[k] == figure_layer_hi || list[s].layers[k] == figure_layer_lo)
                        list[s].layers[k] = no_layer;
    scene_lists_replace_for_tests(hi, lo);

    OffscreenSettings video;
    video.box_answer = r.hi ? BoxAnswer::yes : BoxAnswer::no;
    video.frame_step_ns = uint64_t(std::llround(1e9 / r.options.fps));
    video.on_frame = on_frame;
    video.user = &r;
    offscreen_use(video);
    offline_sound_use(OfflineSoundSettings{});
    int code = run_show("");
    scene_lists_replace_for_tests(nullptr, nullptr);
    return code;
}

void print_line(const char* mode, const char* span, const Tally& t, int need) {
    auto stats = [](std::vector<int> v, double* mean, int* p5) {
        *mean = 0;
        *p5 = 0;
        if (v.empty()) return;
        for (int x : v) *mean += x;
        *mean /= double(v.size());
        std::sort(v.begin(), v.end());
        *p5 = v[v.size() / 20];
    };
    double mean_b, mean_s;
    int p5_b, p5_s;
    stats(t.backdrop, &mean_b, &p5_b);
    stats(t.screen, &mean_s, &p5_s);
    std::printf("%-4s %-26s %9zu   %6.1f%%  %6.1f  %5d   %6.1f%%  %6.1f  %5d\n", mode, span, t.backdrop.size(),
                100.0 * share(t.backdrop, need), mean_b, p5_b, 100.0 * share(t.screen, need), mean_s, p5_s);
}

// One mode: the run without the figure, then the measured run.
int measure_mode(const Options& o, bool hi) {
    Store store;
    store.width = hi ? 640 : 320;
    store.height = hi ? 480 : 240;
    store.slots = int((int64_t(o.to_ms) - o.from_ms) * o.fps / 1000 + 2 * o.fps);
    size_t bytes = store.slot_bytes() * size_t(store.slots);
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        std::fprintf(stderr, "figure-contrast: no memory for %zu bytes of frames\n", bytes);
        return 1;
    }
    store.base = static_cast<uint8_t*>(mem);

    Run plain;
    plain.options = o;
    plain.hi = hi;
    plain.with_figure = false;
    plain.store = &store;
    if (run_once(plain) != 0) {
        std::fprintf(stderr, "figure-contrast: the run without the figure failed\n");
        munmap(mem, bytes);
        return 1;
    }

    Run r;
    r.options = o;
    r.hi = hi;
    r.store = &store;
    int code = run_once(r);
    munmap(mem, bytes);
    if (code != 0 || r.mismatch) {
        std::fprintf(stderr, "figure-contrast: the run with the figure %s\n",
                     code != 0 ? "failed" : "did not present the same clocks");
        return 1;
    }
    const char* mode = hi ? "hi" : "lo";
    Tally all = r.scene4;
    all.add(r.scene5);
    char span4[64], span5[64], span_all[64];
    std::snprintf(span4, sizeof span4, "scene 4 %d-%d", o.from_ms, std::min(o.to_ms, scene5_start_ms));
    std::snprintf(span5, sizeof span5, "scene 5 %d-%d", scene5_start_ms, o.to_ms);
    std::snprintf(span_all, sizeof span_all, "all %d-%d", o.from_ms, o.to_ms);
    print_line(mode, span4, r.scene4, o.need);
    print_line(mode, span5, r.scene5, o.need);
    print_line(mode, span_all, all, o.need);
    std::printf("%-4s worst frame at %d ms: %.1f%% of its core pixels pass\n", mode, r.worst_clock, 100.0 * r.worst_share);
    if (!o.worst_dir.empty() && !r.worst_rgb.empty()) {
        std::string path = o.worst_dir + "/worst_" + mode + ".png";
        if (!write_rgb_png(path.c_str(), r.worst_rgb.data(), store.width, store.height)) {
            std::fprintf(stderr, "figure-contrast: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

[[noreturn]] void bad(const std::string& message) {
    std::fprintf(stderr, "figure-contrast: %s (see --help)\n", message.c_str());
    std::exit(2);
}

int number(const std::string& option, const char* text, int low, int high) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) bad(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return int(v);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto take = [&]() -> const char* {
            if (i + 1 >= argc) bad(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--mode") {
            std::string m = take();
            if (m != "hi" && m != "lo" && m != "both") bad("--mode is hi, lo or both");
            o.hi = m != "lo";
            o.lo = m != "hi";
        } else if (arg == "--fps") {
            o.fps = number(arg, take(), 1, 1000);
        } else if (arg == "--from") {
            o.from_ms = number(arg, take(), 0, 200000);
        } else if (arg == "--to") {
            o.to_ms = number(arg, take(), 0, 200000);
        } else if (arg == "--need") {
            o.need = number(arg, take(), 0, 255);
        } else if (arg == "--worst") {
            o.worst_dir = take();
        } else {
            bad("unknown option '" + arg + "'");
        }
    }
    if (o.to_ms <= o.from_ms) bad("--to must come after --from");
    std::printf("mode span                       core px   backdrop: pass  mean   p5     screen: pass  mean   p5\n");
    int code = 0;
    for (bool hi : {true, false})
        if ((hi ? o.hi : o.lo) && measure_mode(o, hi) != 0) code = 1;
    return code;
}
