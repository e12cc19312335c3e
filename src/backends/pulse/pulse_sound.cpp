#include "backends/pulse/pulse_sound.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/present_lead.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"
#include "platform/termination.h"

namespace {

const int frame_bytes = 2 * int(sizeof(float));
// What we ask for: 93 ms in all, topped up in 12 ms pieces. The clock asks the server what the
// latency is rather than assuming it, so a longer buffer than SDL's 46 ms costs the picture
// nothing, and it rides out a busy machine (46 ms underran once in two minutes on one). (With
// requests of half the whole, the server set its sink's latency to nothing.) The server may give
// more (PULSE_LATENCY_MSEC, a sink that cannot go so low).
const int target_frames = 4096;
const int request_frames = 512;
// A server that does not answer must not keep the show from starting.
const pa_usec_t open_limit_us = 3 * PA_USEC_PER_SEC;
// How often the wait for the server looks for a termination request.
const pa_usec_t request_check_us = 20 * PA_USEC_PER_MSEC;
// Timing updates asked for at least this often, so a change of latency is seen within a second.
const pa_usec_t update_every_us = 200 * PA_USEC_PER_MSEC;

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
pa_time_event* limit = nullptr;
pa_time_event* tick = nullptr;
// The front end's mixer, run on the main loop's thread under its lock.
SoundMixer* mixer = nullptr;
std::atomic<bool> gone{false};
bool timed_out = false;

// The main thread's.
double reported = 0;
pa_usec_t last_update = 0;
double latency_sum_ms = 0, latency_min_ms = 0, latency_max_ms = 0;
int latency_samples = 0;
std::atomic<int64_t> underruns{0};

void on_context_state(pa_context* c, void*) {
    pa_context_state_t s = pa_context_get_state(c);
    if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) gone = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void on_stream_state(pa_stream* s, void*) {
    pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) gone = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void on_limit(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    timed_out = true;
    pa_threaded_mainloop_signal(loop, 0);
}

// Wakes the wait for the server now and then, for a termination request to end it.
void on_tick(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void*) {
    pa_context_rttime_restart(context, e, pa_rtclock_now() + request_check_us);
    pa_threaded_mainloop_signal(loop, 0);
}

void on_underflow(pa_stream*, void*) { ++underruns; }

// The server asks for `bytes` more: the mixer renders straight into its buffer.
void on_write(pa_stream* s, size_t bytes, void*) {
    while (bytes >= size_t(frame_bytes)) {
        void* data = nullptr;
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
        n -= n % frame_bytes;
        if (n == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        mixer_render(*mixer, static_cast<float*>(data), int(n / frame_bytes));
        if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

// Waits on the main loop (its lock held) until `ready` or a failure or the time limit.
template <typename Ready>
bool wait_for(Ready ready) {
    while (!ready()) {
        if (gone || timed_out || termination_requested()) return false;
        pa_threaded_mainloop_wait(loop);
    }
    return true;
}

void free_timers() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    if (limit) api->time_free(limit);
    if (tick) api->time_free(tick);
    limit = tick = nullptr;
}

void close_all() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    free_timers();
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    mixer = nullptr;
}

bool open_stream() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    context = pa_context_new(api, "yulereel");
    if (!context) return false;
    pa_context_set_state_callback(context, on_context_state, nullptr);
    // Only a server that runs already: starting one for the show is not ours to do.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    limit = pa_context_rttime_new(context, pa_rtclock_now() + open_limit_us, on_limit, nullptr);
    tick = pa_context_rttime_new(context, pa_rtclock_now() + request_check_us, on_tick, nullptr);
    if (!wait_for([] { return pa_context_get_state(context) == PA_CONTEXT_READY; })) return false;

    pa_sample_spec format = {PA_SAMPLE_FLOAT32NE, uint32_t(sound_rate), 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
    stream = pa_stream_new_with_proplist(context, "yulereel", &format, &map, props);
    pa_proplist_free(props);
    if (!stream) return false;
    pa_stream_set_state_callback(stream, on_stream_state, nullptr);
    pa_stream_set_write_callback(stream, on_write, nullptr);
    pa_stream_set_underflow_callback(stream, on_underflow, nullptr);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(target_frames * frame_bytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(request_frames * frame_bytes);
    attr.fragsize = uint32_t(-1);
    auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                   PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0) return false;
    return wait_for([] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
}

int start(SoundMixer* m) {
    if (loop) return 1;
    gone = false;
    timed_out = false;
    reported = 0;
    last_update = 0;
    latency_sum_ms = latency_min_ms = latency_max_ms = 0;
    latency_samples = 0;
    underruns = 0;
    mixer = m;
    loop = pa_threaded_mainloop_new();
    if (!loop) return 0;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return 0;
    }
    pa_threaded_mainloop_lock(loop);
    bool ok = open_stream();
    const char* why = timed_out ? "no answer in time" : context ? pa_strerror(pa_context_errno(context)) : "no context";
    free_timers();
    pa_threaded_mainloop_unlock(loop);
    if (!ok) {
        // Where none runs at all, saying so every time would only be noise.
        if (!termination_requested() && (timed_out || !context || pa_context_errno(context) != PA_ERR_CONNECTIONREFUSED))
            std::fprintf(stderr, "yulereel: the sound server did not open a stream: %s\n", why);
        close_all();
        return 0;
    }
    return 1;
}

void stop() { close_all(); }

void lock() {
    if (loop) pa_threaded_mainloop_lock(loop);
}
void unlock() {
    if (loop) pa_threaded_mainloop_unlock(loop);
}

int lost() { return loop && gone ? 1 : 0; }

// Frames heard when the frame being drawn is seen: the frames handed over less what the server
// says is still to be played before the last of them is heard (its latency, interpolated between
// its timing updates, so the answer runs smoothly at the output's rate), which includes whatever
// the sink and everything after it report. Counted from our own frames, so time the server spent
// playing nothing (a start on a sink still in long blocks, an underrun) does not put the clock
// ahead for good. Where the latency grows (an output switched, a server that enlarges its buffer)
// the answer stands still until the sound catches up rather than step back. The device renders
// ahead anyway: `ahead` needs nothing.
int64_t frames_heard(int) {
    if (!loop) return 0;
    pa_usec_t latency = 0;
    int negative = 0;
    pa_threaded_mainloop_lock(loop);
    int64_t written = mixer->position;
    bool have = pa_stream_get_latency(stream, &latency, &negative) == 0;
    pa_usec_t now = pa_rtclock_now();
    if (now - last_update >= update_every_us) {
        last_update = now;
        if (pa_operation* o = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(o);
    }
    pa_threaded_mainloop_unlock(loop);
    if (!have) return int64_t(reported);
    double ms = negative ? -double(latency) / 1000 : double(latency) / 1000;
    latency_min_ms = latency_samples ? std::min(latency_min_ms, ms) : ms;
    latency_max_ms = latency_samples ? std::max(latency_max_ms, ms) : ms;
    latency_sum_ms += ms;
    ++latency_samples;
    double frames = double(written) + (double(present_lead_ns()) * 1e-9 - ms * 1e-3) * sound_rate;
    reported = std::max(reported, frames);
    return int64_t(std::floor(reported));
}

int describe(char* out, int size) {
    if (latency_samples == 0) return std::snprintf(out, size_t(size), "pulse");
    return std::snprintf(out, size_t(size), "pulse, latency %.1f ms on average (%.1f to %.1f), %lld underruns",
                         latency_sum_ms / latency_samples, latency_min_ms, latency_max_ms,
                         static_cast<long long>(underruns.load()));
}

const SoundDevice pulse_device = {
    .name = "pulse",
    .start = start,
    .stop = stop,
    .lock = lock,
    .unlock = unlock,
    .frames_heard = frames_heard,
    .lost = lost,
    .describe = describe,
    .silent_without_output = 1,
};

}  // namespace

const SoundDevice* pulse_sound_device() { return &pulse_device; }
