// The sound contract written once over a SoundDevice: the stream on channel 0, the module, their
// clocks from the frames the device says were heard, and what a run leaves open freed at close.
// When the device is lost mid-show, the music goes on in silence: the clocks carry on from the
// machine's tick counter where the device stopped, and the mixer is run here, so the stream
// still ends and the module still reaches its rows; the show plays to its end without sound.
// A device that cannot start at all is lost from the first frame, where the device allows it.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/platform.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"

namespace {

const int stream_channel = 0;

const SoundDevice* preferred = nullptr;
const SoundDevice* fallback = nullptr;
const SoundDevice* device = nullptr;  // the one started, or to be started
const SoundDevice* last_played = nullptr;
bool played_silently = false;  // the last init found no output and played without one
bool started = false;         // init succeeded, with the device playing or in silence
bool device_started = false;  // the device's start succeeded: it is stopped at close
void name_front_end(const char* name);
// Changed only by this thread, under the device's lock while it plays.
SoundMixer mixer;
SoundHandles handles;

// After a loss: the frames heard when it was seen, and the tick count then.
bool lost = false;
int64_t lost_frames = 0;
uint64_t lost_ms = 0;

uint64_t wall_ms() {
    if (video) return video->ticks_ms();
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Renders what the device no longer asks for, into nothing, up to `frames`.
void render_silently_to(int64_t frames) {
    float block[2 * 1024];
    while (mixer.position < frames) mixer_render(mixer, block, int(std::min<int64_t>(frames - mixer.position, 1024)));
}

int64_t heard(int ahead) {
    if (!started) return 0;
    if (!lost && device->lost && device->lost()) {
        lost = true;
        lost_frames = device->frames_heard(0);
        lost_ms = wall_ms();
        std::fprintf(stderr, "yulereel: the sound device went away; the show goes on without sound\n");
    }
    if (!lost) return device->frames_heard(ahead);
    int64_t frames = lost_frames + int64_t(uint32_t(wall_ms() - lost_ms)) * sound_rate / 1000;
    // Under the device's lock, in case its thread is still winding down.
    if (device_started) device->lock();
    render_silently_to(frames + (mixer.module ? ahead : 0));
    if (device_started) device->unlock();
    return frames;
}
int64_t heard_with_row() { return heard(1); }

void lock() {
    if (!started) return;
    // Without a device nothing renders between the frames: a command applies from now, not from
    // where the last frame's clock left the mixer.
    if (lost) heard(0);
    if (device_started) device->lock();
}
void unlock() {
    if (started && device_started) device->unlock();
}

int init(int mix_rate, int, int) {
    // The mixer, the decoders and the clocks all run at sound_rate; another rate would play
    // the music at the wrong speed.
    if (mix_rate != sound_rate) {
        std::fprintf(stderr, "yulereel: the sound runs at %d Hz, not %d\n", sound_rate, mix_rate);
        return 0;
    }
    if (started) return 1;
    mixer = SoundMixer{};
    lost = false;
    last_played = nullptr;
    played_silently = false;
    // The preferred device, else the fallback; where the last one tried cannot start either
    // and allows it, the show plays in silence.
    device = preferred;
    device_started = device->start(&mixer) != 0;
    if (!device_started && fallback) {
        mixer = SoundMixer{};
        device = fallback;
        device_started = device->start(&mixer) != 0;
    }
    if (!device_started) {
        if (!device->silent_without_output) return 0;
        lost = true;
        lost_frames = 0;
        lost_ms = wall_ms();
    }
    name_front_end(device->name);
    last_played = device_started ? device : nullptr;
    played_silently = !device_started;
    started = true;
    return 1;
}

void close() {
    if (device_started) device->stop();
    started = device_started = false;
    mixer.stream = nullptr;
    mixer.module = nullptr;
    // Whatever the run left open goes with the output.
    handles_drop_all(handles);
}

SoundStream* stream_open(const uint8_t* data, int mode, int size) { return handles_open_stream(handles, data, mode, size); }

int stream_play(int, SoundStream* s) {
    if (!started || !s) return -1;
    lock();
    s->start = mixer.position;
    s->stopped = false;
    mixer.stream = s;
    unlock();
    return stream_channel;
}

SoundStream* on_channel(int channel) {
    SoundStream* s = mixer.stream;
    return channel == stream_channel && s && s->start >= 0 ? s : nullptr;
}

int channel_playing(int channel) {
    SoundStream* s = on_channel(channel);
    return s ? stream_still_playing(s, heard(0)) : 0;
}

int stream_time_ms(SoundStream* s) { return s ? ms_of_frames(stream_frames_heard(s, heard(0))) : 0; }

int channel_levels(int channel, float* left, float* right) {
    SoundStream* s = on_channel(channel);
    if (!s) return 0;
    stream_levels(s, heard(0), left, right);
    return 1;
}

void stream_stop(SoundStream* s) {
    if (!s) return;
    lock();
    s->stopped = true;
    if (mixer.stream == s) mixer.stream = nullptr;
    unlock();
}

void stream_close(SoundStream* s) {
    if (!s) return;
    stream_stop(s);
    handles_drop_stream(handles, s);
}

SoundModule* module_load(const uint8_t* data, int size) { return handles_load_module(handles, data, size); }

void module_play(SoundModule* m) {
    if (!started || !m) return;
    lock();
    module_begin(m, mixer.position);
    mixer.module = m;
    unlock();
}

int module_time_ms(SoundModule* m) { return m ? module_answer_time(m, heard_with_row()) : 0; }
int module_order(SoundModule* m) { return m ? module_answer_order(m, heard_with_row) : 0; }
int module_row(SoundModule* m) { return m ? module_answer_row(m, heard_with_row) : 0; }

void module_stop(SoundModule* m) {
    if (!m) return;
    lock();
    m->stopped = true;
    if (mixer.module == m) mixer.module = nullptr;
    unlock();
}

void module_free(SoundModule* m) {
    if (!m) return;
    module_stop(m);
    handles_drop_module(handles, m);
}

// Named after the device in use.
SoundBackend front_end = {
    .name = nullptr,
    .init = init,
    .close = close,
    .stream_open = stream_open,
    .stream_play = stream_play,
    .channel_playing = channel_playing,
    .stream_time_ms = stream_time_ms,
    .channel_levels = channel_levels,
    .stream_stop = stream_stop,
    .stream_close = stream_close,
    .module_load = module_load,
    .module_play = module_play,
    .module_time_ms = module_time_ms,
    .module_order = module_order,
    .module_row = module_row,
    .module_stop = module_stop,
    .module_free = module_free,
};

void name_front_end(const char* name) { front_end.name = name; }

}  // namespace

void sound_front_use(const SoundDevice* d, const SoundDevice* f) {
    if (started) close();
    preferred = device = d;
    fallback = f;
    front_end.name = d->name;
    sound = &front_end;
}

void sound_front_describe(char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    if (played_silently) {
        std::snprintf(out, size_t(size), "no output: played silently");
        return;
    }
    if (!last_played) return;
    if (!last_played->describe || last_played->describe(out, size) < 0) std::snprintf(out, size_t(size), "%s", last_played->name);
}
