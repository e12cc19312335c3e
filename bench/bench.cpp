// yulereel-bench: what a frame of the show costs. Google Benchmark measures the reference kernel
// (the palette conversion of one 640x480 frame to 32-bit), the presentation pass, the
// preparation chains and the module part's frames; then a table gives every scene's mean
// and worst frame over the whole show in both modes, in ms and as multiples of the reference.
//
//   yulereel-bench [--runs N] [--mode hi|lo|both] [--frames FILE] [Google Benchmark options]
//
// --runs N: whole-show runs per mode (default 3; each frame counts its fastest run; 0 skips the
// table). --frames FILE: every frame's time as TSV (mode, frame, part, clock_ms, scene, order, row,
// ms). Google Benchmark's own options (--benchmark_filter=...) choose among the kernels.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/arena.h"
#include "gfx2d/glow_ball.h"
#include "platform/frame_scale.h"
#include "backends/offline/offscreen.h"
#include "scenes/module/module_part.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/figure.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/tube.h"
#include "scenes/stream/worms.h"
#include "shell/display.h"
#include "shell/run.h"
#include "shell/timeline.h"
#include "shell/window.h"
#include "show_sweep.h"

namespace {

// ---------------------------------------------------------------- kernels

constexpr int ref_width = 640, ref_height = 480;

// Every 8-bit index through the 256-entry table to 32-bit ARGB: the unit of the figures.
void reference_palette_to_argb(benchmark::State& state) {
    std::vector<uint8_t> src(ref_width * ref_height);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | (i >> 1);
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        for (int y = 0; y < ref_height; ++y) {
            const uint8_t* s = src.data() + y * ref_width;
            uint32_t* d = dst.data() + y * ref_width;
            for (int x = 0; x < ref_width; ++x) d[x] = palette[s[x]];
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

// The paced form of a benchmark: each call once per display period (16.7 ms), as the show makes
// it, timed on its own in processor time; between calls the thread sleeps, so the call meets the
// caches and clocks a real run leaves it.
constexpr int paced_calls = 90;

int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

template <typename Call>
void run_paced(benchmark::State& state, Call call) {
    const auto period = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        next += period;
        if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now() + period;
        std::this_thread::sleep_until(next);
        const int64_t began = thread_cpu_ns();
        call();
        state.SetIterationTime(double(thread_cpu_ns() - began) / 1e9);
    }
}

// As the run sequence sets up a mode: the offscreen display open, a fresh arena and the mode's
// whole chain; `timed` says whether the chain itself is measured.
bool prepare_mode(int hi_res, benchmark::State* timed) {
    if (timed) timed->PauseTiming();
    OffscreenSettings video;
    video.box_answer = hi_res ? BoxAnswer::yes : BoxAnswer::no;
    offscreen_use(video);
    create_main_window();
    if (!display_open(hi_res ? 640 : 320, hi_res ? 480 : 240)) return false;
    arena_destroy();
    bool ok = arena_create() != 0;
    if (timed) timed->ResumeTiming();
    int count = 0;
    const Preparation* chain = preparation_chain(hi_res, &count);
    for (int i = 0; ok && i < count; ++i) ok = chain[i].run() != 0;
    return ok;
}

void preparation_chain_of(benchmark::State& state, int hi_res) {
    for (auto _ : state)
        if (!prepare_mode(hi_res, &state)) {
            state.SkipWithError("a preparation failed");
            break;
        }
    arena_destroy();
}

// Module frames of one order, at the module's pace of about seven frames a row.
void module_frames(benchmark::State& state, int hi_res, int order) {
    if (!prepare_mode(hi_res, nullptr)) {
        state.SkipWithError("a preparation failed");
        return;
    }
    std::vector<uint8_t> frame(hi_res ? 640 * 480 : 320 * 240);
    int64_t n = 0;
    for (auto _ : state) {
        module_frame(16, order, static_cast<int>((n / 7) % 64), frame.data(), hi_res ? module_form_hi : module_form_lo);
        ++n;
    }
    benchmark::DoNotOptimize(frame.data());
    arena_destroy();
}

// The heaviest layers, each alone and at a steady state: the bump surface after its fade-in, the
// bauble while it swings, the tube flying straight, the cloud under the titles.
void layer_frames(benchmark::State& state, int hi_res, LayerFn layer, int time_ms, int clear, bool paced) {
    if (!prepare_mode(hi_res, nullptr)) {
        state.SkipWithError("a preparation failed");
        return;
    }
    std::vector<uint8_t> frame(hi_res ? 640 * 480 : 320 * 240);
    auto call = [&] {
        if (clear) std::memset(frame.data(), 0, frame.size());
        layer(time_ms, 0, 16, 0.0f, frame.data());
    };
    if (paced) run_paced(state, call);
    else
        for (auto _ : state) call();
    benchmark::DoNotOptimize(frame.data());
    arena_destroy();
}

// A glow ball covering the whole frame, as a particle passing close to the eye draws it.
void glow_ball_whole_frame(benchmark::State& state, int hi_res) {
    std::vector<uint8_t> frame(hi_res ? 640 * 480 : 320 * 240, 40);
    for (auto _ : state) {
        if (hi_res)
            glow_ball_hi(frame.data(), 320.25f, 240.5f, 900.0f);
        else
            glow_ball_lo(frame.data(), 160.25f, 120.5f, 450.0f);
    }
    benchmark::DoNotOptimize(frame.data());
}

// The presentation pass on a screen of screen_w x screen_h: the largest 4:3 picture on it,
// written at its final size (software renderers) or at the first whole multiple of the frame
// at least that big (GPU renderers scale the last bit).
void present_pass(benchmark::State& state, int frame_w, int frame_h, int screen_w, int screen_h, bool whole, bool paced) {
    int w = std::min(screen_w, screen_h * 4 / 3), h = w * 3 / 4;
    if (whole) {
        int factor = std::max((w + frame_w - 1) / frame_w, (h + frame_h - 1) / frame_h);
        w = frame_w * factor;
        h = frame_h * factor;
    }
    std::vector<uint8_t> frame(size_t(frame_w) * frame_h);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i << 16 | (255 - i) << 8 | (i >> 1);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    FrameScaler scaler;
    frame_scaler_setup(&scaler, frame_w, frame_h, w, h);
    auto call = [&] {
        frame_scale(&scaler, frame.data(), frame_w, palette, out.data(), w * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    if (paced) run_paced(state, call);
    else
        for (auto _ : state) call();
    state.counters["out_w"] = w;
    state.counters["out_h"] = h;
}

// With --benchmark_repetitions, the fastest repetition too: the figure least disturbed by
// whatever else the machine runs.
double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

void register_kernels() {
    benchmark::RegisterBenchmark("reference/palette_to_argb_640x480", reference_palette_to_argb)
        ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
    for (bool paced : {false, true})
        for (int hi : {1, 0})
            for (int screen : {1080, 2160})
                for (bool whole : {false, true}) {
                    std::string name = std::string(paced ? "present_paced/" : "present/") + (hi ? "640x480" : "320x240") +
                                       "_to_" + (screen == 1080 ? "1920x1080" : "3840x2160") +
                                       (whole ? "/whole_multiple" : "/final");
                    auto* b = benchmark::RegisterBenchmark(name.c_str(), present_pass, hi ? 640 : 320, hi ? 480 : 240,
                                                           screen * 16 / 9, screen, whole, paced);
                    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
                    if (paced) b->UseManualTime()->Iterations(paced_calls);
                }
    for (int hi : {1, 0}) {
        std::string mode = hi ? "hi" : "lo";
        benchmark::RegisterBenchmark(("preparation_chain/" + mode).c_str(), preparation_chain_of, hi)
            ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
        struct Order {
            const char* name;
            int order;
        };
        for (Order o : {Order{"intro", 0}, Order{"winter_scene", 1}, Order{"title_card", 3}, Order{"credits_card", 5},
                        Order{"closing_card", 10}})
            benchmark::RegisterBenchmark(("module/" + mode + "/" + o.name).c_str(), module_frames, hi, o.order)
                ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
        struct Layer {
            const char* name;
            LayerFn fn;
            int time_ms, clear;
        };
        const Layer layers[] = {
            {"bump", hi ? bump_layer_hi : bump_layer_lo, 40000, 0},
            {"sphere", hi ? sphere_layer_hi : sphere_layer_lo, 10000, 1},
            {"tube", hi ? tube_layer_hi : tube_layer_lo, 95000, 1},
            {"cloud_titles", hi ? cloud_titles_layer_hi : cloud_titles_layer_lo, 101000, 0},
        };
        benchmark::RegisterBenchmark(("glow_ball_whole_frame/" + mode).c_str(), glow_ball_whole_frame, hi)
            ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
        for (bool paced : {false, true})
            for (const Layer& l : layers) {
                auto* b = benchmark::RegisterBenchmark(
                    ((paced ? "layer_paced/" : "layer/") + mode + "/" + l.name).c_str(), layer_frames, hi, l.fn,
                    l.time_ms, l.clear, paced);
                b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
                if (paced) b->UseManualTime()->Iterations(paced_calls);
            }
    }
}

// Keeps what the table needs (the reference's time) while printing as usual.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    double reference_ms = 0;
    std::vector<std::pair<std::string, double>> present_ms;
    std::map<std::string, double> paced_ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            double ms = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            const std::string name = r.benchmark_name();
            if (name.rfind("reference/", 0) == 0) reference_ms = ms;
            if (name.rfind("present/", 0) == 0) present_ms.emplace_back(name.substr(8), ms);
            // Paced rows are timed by hand, each call's own processor time.
            if (name.rfind("present_paced/", 0) == 0)
                paced_ms[name.substr(14, name.find("/iterations") - 14)] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---------------------------------------------------------------- the show's table

struct NamedLayer {
    LayerFn fn;
    const char* name;
};

const NamedLayer layer_names[] = {
    {clear_layer_hi, "clear"},
    {clear_layer_lo, "clear"},
    {sphere_layer_hi, "sphere"},
    {sphere_layer_lo, "sphere"},
    {bump_layer_hi, "bump"},
    {bump_layer_lo, "bump"},
    {worms_layer_hi, "worms"},
    {worms_layer_lo, "worms"},
    {mesh_scene_layer_hi, "mesh"},
    {mesh_scene_layer_lo, "mesh"},
    {figure_layer_hi, "figure"},
    {figure_layer_lo, "figure"},
    {white_fade_layer_hi, "white-fade"},
    {white_fade_layer_lo, "white-fade"},
    {backdrop_layer_hi, "backdrop"},
    {backdrop_layer_lo, "backdrop"},
    {palette_flash_layer, "flash"},
    {tube_layer_hi, "tube"},
    {tube_layer_lo, "tube"},
    {tube_turn_back_layer, "turn-back"},
    {tube_full_turn_layer, "full-turn"},
    {tube_roll_layer, "roll"},
    {tube_shake_layer, "shake"},
    {noise_layer_hi, "noise"},
    {noise_layer_lo, "noise"},
    {cloud_titles_layer_hi, "cloud-titles"},
    {cloud_titles_layer_lo, "cloud-titles"},
};

std::string scene_label(int scene) {
    const SceneListEntry& e = scene_list(1)[scene];
    std::string s;
    for (uint32_t i = 0; i < e.layer_count; ++i) {
        const char* name = "layer";
        for (const NamedLayer& n : layer_names)
            if (n.fn == e.layers[i]) name = n.name;
        if (!s.empty()) s += ' ';
        s += name;
    }
    return s;
}

struct Stats {
    int frames = 0;
    double sum = 0, worst = 0;
    int over_4ms = 0;
    void add(double ms) {
        ++frames;
        sum += ms;
        worst = std::max(worst, ms);
        over_4ms += ms >= 4.0;
    }
    double mean() const { return frames ? sum / frames : 0; }
};

// Rows of the table: the stream's scenes, the fade, the module's kinds of frame, then totals.
constexpr int row_fade = scene_count;
constexpr int row_module = scene_count + 1;  // + 0 intro, 1 title, 2 credits, 3 closing, 4 winter scene
constexpr int row_stream_all = row_module + 5;
constexpr int row_module_all = row_stream_all + 1;
constexpr int row_all = row_module_all + 1;
constexpr int row_count = row_all + 1;

std::string row_label(int row) {
    char b[80];
    if (row < scene_count) {
        std::snprintf(b, sizeof b, "%2d %s", row, scene_label(row).c_str());
        return b;
    }
    static const char* const module_rows[] = {"module intro (order 0)", "module title card (3)",
                                              "module credits card (5)", "module closing card (10)",
                                              "module winter scene"};
    if (row == row_fade) return "fade";
    if (row < row_stream_all) return module_rows[row - row_module];
    if (row == row_stream_all) return "stream part and fade";
    if (row == row_module_all) return "module part";
    return "whole show";
}

int module_row_of(int order) {
    if (order == 0) return 0;
    if (order == 3) return 1;
    if (order == 5) return 2;
    if (order == 10) return 3;
    return 4;
}

struct ModeFigures {
    bool ran = false;
    SweepResult sweep;
    std::vector<Stats> rows = std::vector<Stats>(row_count);
    double total_ms = 0;
};

ModeFigures measure(bool hi_res, int runs) {
    ModeFigures m;
    m.ran = true;
    m.sweep = sweep_show(hi_res, runs);
    for (const FrameCost& f : m.sweep.frames) {
        int row = f.part == RunPart::stream   ? std::clamp(f.scene, 0, scene_count - 1)
                  : f.part == RunPart::fade   ? row_fade
                                              : row_module + module_row_of(f.order);
        m.rows[row].add(f.ms);
        m.rows[f.part == RunPart::module ? row_module_all : row_stream_all].add(f.ms);
        m.rows[row_all].add(f.ms);
        m.total_ms += f.ms;
    }
    return m;
}

void print_cells(const ModeFigures& m, int row, double ref) {
    const Stats& s = m.rows[row];
    if (!m.ran || !m.sweep.ok || s.frames == 0) {
        std::printf("  %8s %8s %6s %6s", "-", "-", "-", "-");
        return;
    }
    if (ref > 0)
        std::printf("  %8.3f %8.3f %6.2f %6.2f", s.mean(), s.worst, s.mean() / ref, s.worst / ref);
    else
        std::printf("  %8.3f %8.3f %6s %6s", s.mean(), s.worst, "-", "-");
}

const char* part_name(RunPart p) {
    return p == RunPart::stream ? "stream" : p == RunPart::fade ? "fade" : p == RunPart::module ? "module" : "none";
}

bool write_frames(const char* path, const ModeFigures& hi, const ModeFigures& lo) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f, "mode\tframe\tpart\tclock_ms\tscene\torder\trow\tms\n");
    for (const ModeFigures* m : {&hi, &lo}) {
        if (!m->ran) continue;
        const std::vector<FrameCost>& frames = m->sweep.frames;
        for (size_t i = 0; i < frames.size(); ++i) {
            const FrameCost& c = frames[i];
            std::fprintf(f, "%s\t%zu\t%s\t%d\t%d\t%d\t%d\t%.4f\n", m == &hi ? "hi" : "lo", i, part_name(c.part),
                         c.clock_ms, c.scene, c.order, c.row, c.ms);
        }
    }
    return std::fclose(f) == 0;
}

void print_table(const ModeFigures& hi, const ModeFigures& lo, int runs, double ref) {
    std::printf("\nFrames of the whole show at 60 fps, processor time of the show's own work per frame\n"
                "(layers or module frame, and the present; the music is not counted), fastest of %d run%s.\n",
                runs, runs == 1 ? "" : "s");
    if (ref > 0)
        std::printf("x: multiples of the reference kernel, palette to 32-bit of one 640x480 frame = %.3f ms\n", ref);
    for (const ModeFigures* m : {&hi, &lo})
        if (m->ran && !m->sweep.ok) std::printf("the %s run failed\n", m == &hi ? "high-res" : "low-res");
    std::printf("\n%-42s %6s  %-32s  %-32s\n", "", "", "high-res 640x480", "low-res 320x240");
    std::printf("%-42s %6s  %8s %8s %6s %6s  %8s %8s %6s %6s\n", "scene", "frames", "mean ms", "worst ms", "mean x",
                "worst x", "mean ms", "worst ms", "mean x", "worst x");
    for (int row = 0; row < row_count; ++row) {
        const ModeFigures& counted = hi.ran ? hi : lo;
        if (row < scene_count && scene_list(1)[row].layer_count == 0) continue;  // the end marker
        if (row == row_stream_all) std::printf("%s\n", std::string(42 + 8 + 2 * 34, '-').c_str());
        std::printf("%-42s %6d", row_label(row).c_str(), counted.rows[row].frames);
        print_cells(hi, row, ref);
        print_cells(lo, row, ref);
        std::printf("\n");
    }
    std::printf("\n");
    for (const ModeFigures* m : {&hi, &lo}) {
        if (!m->ran || !m->sweep.ok) continue;
        std::printf("%s: %d frames of 4 ms or more; preparation chain %.1f ms; whole run %.0f ms "
                    "(frames %.0f ms + chain); exit %d\n",
                    m == &hi ? "high-res" : "low-res ", m->rows[row_all].over_4ms, m->sweep.chain_ms,
                    m->total_ms + m->sweep.chain_ms, m->total_ms, m->sweep.exit_code);
    }
}

void print_present_table(const std::vector<std::pair<std::string, double>>& rows,
                         const std::map<std::string, double>& paced, double ref) {
    if (rows.empty() || ref <= 0) return;
    std::printf("\nThe presentation pass (palette, scaling, edges), one frame, in multiples of the reference\n"
                "kernel (%.3f ms); final: the picture at its size on the screen, whole_multiple: the\n"
                "GPU renderers' texture. Hot: call after call; paced: once per 16.7 ms, as in a run.\n",
                ref);
    std::printf("  %-40s %10s %8s %10s %8s\n", "", "hot ms", "x", "paced ms", "x");
    for (const auto& [name, ms] : rows) {
        auto p = paced.find(name);
        if (p == paced.end()) std::printf("  %-40s %10.3f %8.2f\n", name.c_str(), ms, ms / ref);
        else std::printf("  %-40s %10.3f %8.2f %10.3f %8.2f\n", name.c_str(), ms, ms / ref, p->second, p->second / ref);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool want_hi = true, want_lo = true;
    const char* frames_path = nullptr;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--mode" && i + 1 < argc) {
            std::string m = argv[++i];
            want_hi = m != "lo";
            want_lo = m != "hi";
        } else if (a == "--frames" && i + 1 < argc) {
            frames_path = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::printf("usage: yulereel-bench [--runs N] [--mode hi|lo|both] [--frames FILE] [Google Benchmark options]\n");
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int bench_argc = static_cast<int>(rest.size());
    benchmark::Initialize(&bench_argc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 2;

    // The show runs first, each in a child of its own: the kernels below leave state behind.
    ModeFigures hi, lo;
    if (runs > 0 && want_hi) hi = measure(true, runs);
    if (runs > 0 && want_lo) lo = measure(false, runs);

    if (frames_path && runs > 0 && !write_frames(frames_path, hi, lo))
        std::fprintf(stderr, "yulereel-bench: cannot write %s\n", frames_path);

    register_kernels();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    print_present_table(reporter.present_ms, reporter.paced_ms, reporter.reference_ms);
    if (runs > 0) print_table(hi, lo, runs, reporter.reference_ms);
    bool failed = (hi.ran && !hi.sweep.ok) || (lo.ran && !lo.sweep.ok);
    return failed ? 1 : 0;
}
