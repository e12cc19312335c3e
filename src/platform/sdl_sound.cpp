#include "platform/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/heard_clock.h"
#include "platform/platform.h"
#include "platform/publish_ring.h"
#include "platform/sound_core.h"

namespace {

// 1024 frames: 23 ms a callback, small enough for the 20 ms level window and the row clock.
const int block_frames = 1024;
const int stream_channel = 0;

SDL_AudioDeviceID device = 0;
// The callback's: the mixer and the count of frames handed over, under SDL's device lock.
SoundMixer mixer;
// Callback times and frames handed over, for the main thread's clock.
PublishRing<64, 2> stamps;
// The main thread's.
HeardClock clock;
uint64_t stamps_seen = 0;
SoundHandles handles;
uint64_t counter_frequency = 1;

int64_t now_ns() {
    uint64_t t = SDL_GetPerformanceCounter();
    return int64_t(t / counter_frequency * 1000000000ull + t % counter_frequency * 1000000000ull / counter_frequency);
}

void SDLCALL callback(void*, Uint8* bytes, int length) {
    int64_t t = now_ns();
    int frames = length / int(2 * sizeof(float));
    mixer_render(mixer, reinterpret_cast<float*>(bytes), frames);
    int64_t record[2] = {t, mixer.position};
    stamps.push(record);
}

// Output frames heard now, from the callbacks seen so far.
int64_t heard_now() {
    if (!device) return 0;
    uint64_t n = stamps.count();
    uint64_t from = n > 64 ? std::max(stamps_seen, n - 64) : stamps_seen;
    for (uint64_t i = from; i < n; ++i) {
        int64_t record[2];
        if (stamps.read(i, record)) heard_clock_callback(clock, record[0], record[1]);
    }
    stamps_seen = n;
    return int64_t(std::floor(heard_clock_read(clock, now_ns())));
}

void lock() {
    if (device) SDL_LockAudioDevice(device);
}
void unlock() {
    if (device) SDL_UnlockAudioDevice(device);
}

int init(int mix_rate, int, int) {
    if (device) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "yulereel: no sound: %s\n", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = mix_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = block_frames;
    want.callback = callback;
    // SDL converts to whatever the hardware takes; the mixer always sees 44100 Hz stereo float.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        std::fprintf(stderr, "yulereel: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    counter_frequency = SDL_GetPerformanceFrequency();
    mixer = SoundMixer{};
    stamps.reset();
    stamps_seen = 0;
    clock = heard_clock_make(sound_rate, have.samples);
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

void close() {
    if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixer = SoundMixer{};
    // Whatever the run left open goes with the output.
    handles_drop_all(handles);
}

SoundStream* stream_open(const uint8_t* data, int mode, int size) { return handles_open_stream(handles, data, mode, size); }

int stream_play(int, SoundStream* s) {
    if (!device || !s) return -1;
    lock();
    s->start = mixer.position;
    s->stopped = false;
    mixer.stream = s;
    unlock();
    return stream_channel;
}

SoundStream* on_channel(int channel) {
    SoundStream* s = mixer.stream;  // only the main thread changes it
    return channel == stream_channel && s && s->start >= 0 ? s : nullptr;
}

int channel_playing(int channel) {
    SoundStream* s = on_channel(channel);
    return s ? stream_still_playing(s, heard_now()) : 0;
}

int stream_time_ms(SoundStream* s) { return s ? ms_of_frames(stream_frames_heard(s, heard_now())) : 0; }

int channel_levels(int channel, float* left, float* right) {
    SoundStream* s = on_channel(channel);
    if (!s) return 0;
    stream_levels(s, heard_now(), left, right);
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
    if (!device || !m) return;
    lock();
    module_begin(m, mixer.position);
    mixer.module = m;
    unlock();
}

int module_time_ms(SoundModule* m) { return m ? module_answer_time(m, heard_now()) : 0; }
int module_order(SoundModule* m) { return m ? module_answer_order(m, heard_now) : 0; }
int module_row(SoundModule* m) { return m ? module_answer_row(m, heard_now) : 0; }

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

const SoundBackend sdl_backend = {
    "sdl",          init,           close,       stream_open,  stream_play,  channel_playing,
    stream_time_ms, channel_levels, stream_stop, stream_close, module_load,  module_play,
    module_time_ms, module_order,   module_row,  module_stop,  module_free,
};

}  // namespace

void sdl_sound_use() { sound = &sdl_backend; }
