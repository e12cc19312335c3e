#include "show_sweep.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// WebAssembly has no processor-time clock, and a wall clock on a busy machine counts the other
// processes' time too: Node.js reports its own processor time, which the show's thread makes
// almost all of.
EM_JS(double, node_cpu_ms, (), {
    const used = process.cpuUsage();
    return (used.user + used.system) / 1000;
});
#endif

#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "platform/platform.h"

namespace {

#ifdef __EMSCRIPTEN__
double cpu_ms() { return node_cpu_ms(); }
#else
double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}
#endif

// Processor time of this thread, except while paused.
struct Stopwatch {
    double counted = 0;
    double since = 0;
    int depth = 0;
};
Stopwatch watch;

void pause() {
    if (watch.depth++ == 0) watch.counted += cpu_ms() - watch.since;
}
void resume() {
    if (--watch.depth == 0) watch.since = cpu_ms();
}
struct Paused {
    Paused() { pause(); }
    ~Paused() { resume(); }
};

SoundBackend music;  // the offline backend's own functions
SoundBackend timed;  // the same, with the stopwatch paused inside each
double chain_began = 0;
double chain_ms = 0;
std::vector<FrameCost> costs;

void observe(const OffscreenFrame&, void*) {
    Paused p;
    // The mid-gray frame of the start-up belongs to no part.
    if (run_probe.part != RunPart::none)
        costs.push_back({run_probe.part, run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row, watch.counted});
    watch.counted = 0;
}

void install_timed_music() {
    music = *sound;
    timed = music;
    timed.init = [](int rate, int channels, int flags) {
        Paused p;
        return music.init(rate, channels, flags);
    };
    timed.close = [] {
        Paused p;
        music.close();
    };
    timed.stream_open = [](const uint8_t* data, int mode, int size) {
        Paused p;
        return music.stream_open(data, mode, size);
    };
    // The preparation chain runs between the module's loading and the start of the stream.
    timed.stream_play = [](int channel, SoundStream* s) {
        Paused p;
        chain_ms = cpu_ms() - chain_began;
        int r = music.stream_play(channel, s);
        watch.counted = 0;
        return r;
    };
    timed.channel_playing = [](int channel) {
        Paused p;
        return music.channel_playing(channel);
    };
    timed.stream_time_ms = [](SoundStream* s) {
        Paused p;
        return music.stream_time_ms(s);
    };
    timed.channel_levels = [](int channel, float* left, float* right) {
        Paused p;
        return music.channel_levels(channel, left, right);
    };
    timed.stream_stop = [](SoundStream* s) {
        Paused p;
        music.stream_stop(s);
    };
    timed.stream_close = [](SoundStream* s) {
        Paused p;
        music.stream_close(s);
    };
    timed.module_load = [](const uint8_t* data, int size) {
        Paused p;
        SoundModule* m = music.module_load(data, size);
        chain_began = cpu_ms();
        return m;
    };
    // The module part's first frame counts from its start, not from the palette switch before it.
    timed.module_play = [](SoundModule* m) {
        Paused p;
        music.module_play(m);
        watch.counted = 0;
    };
    timed.module_time_ms = [](SoundModule* m) {
        Paused p;
        return music.module_time_ms(m);
    };
    timed.module_order = [](SoundModule* m) {
        Paused p;
        return music.module_order(m);
    };
    timed.module_row = [](SoundModule* m) {
        Paused p;
        return music.module_row(m);
    };
    timed.module_stop = [](SoundModule* m) {
        Paused p;
        music.module_stop(m);
    };
    timed.module_free = [](SoundModule* m) {
        Paused p;
        music.module_free(m);
    };
    sound = &timed;
}

bool same_frame(const FrameCost& a, const FrameCost& b) {
    return a.part == b.part && a.clock_ms == b.clock_ms && a.scene == b.scene && a.order == b.order && a.row == b.row;
}

}  // namespace

SweepResult sweep_in_this_process(bool hi_res) {
    OffscreenSettings video;
    video.box_answer = hi_res ? BoxAnswer::yes : BoxAnswer::no;
    video.frame_step_ns = 16666667;  // 60 frames a second, as the capture tool's default
    video.on_frame = observe;
    offscreen_use(video);
    offline_sound_use(OfflineSoundSettings{});
    install_timed_music();
    costs.clear();
    costs.reserve(1 << 15);
    watch.since = cpu_ms();
    SweepResult r;
    r.exit_code = run_show("");
    r.ok = r.exit_code == 0;
    r.chain_ms = chain_ms;
    r.frames = costs;
    return r;
}

SweepResult sweep_show(bool hi_res, int runs) {
    SweepResult best;
    // One process for every run: each starts from the state a fresh program has.
    for (int n = 0; n < runs; ++n) {
        SweepResult r = sweep_in_this_process(hi_res);
        if (!r.ok) return r;
        if (n == 0) {
            best = r;
            continue;
        }
        // A deterministic show presents the same frames every run.
        if (r.frames.size() != best.frames.size()) return SweepResult{};
        for (size_t i = 0; i < r.frames.size(); ++i) {
            if (!same_frame(r.frames[i], best.frames[i])) return SweepResult{};
            best.frames[i].ms = std::min(best.frames[i].ms, r.frames[i].ms);
        }
        best.chain_ms = std::min(best.chain_ms, r.chain_ms);
    }
    return best;
}
