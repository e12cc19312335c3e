#include "platform/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/heard_clock.h"
#include "platform/present_lead.h"
#include "platform/publish_ring.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"

namespace {

// 1024 frames: 23 ms a callback, small enough for the 20 ms level window and the row clock.
const int block_frames = 1024;

SDL_AudioDeviceID device = 0;
// The front end's mixer, run by the callback under SDL's device lock.
SoundMixer* mixer = nullptr;
// Callback times and frames handed over, for the main thread's clock.
PublishRing<64, 2> stamps;
// The main thread's.
HeardClock clock;
uint64_t stamps_seen = 0;
uint64_t counter_frequency = 1;
// Set when SDL reports our output device removed; read by the front end through `lost`.
std::atomic<bool> removed{false};
// For the stats line: SDL's driver and the block it gave.
char driver[32] = "";
int block_given = 0;

// Sees SDL's events as they are pushed, from whichever thread pushes them.
int SDLCALL watch_removal(void*, SDL_Event* e) {
    if (e->type == SDL_AUDIODEVICEREMOVED && !e->adevice.iscapture && device && e->adevice.which == device)
        removed = true;
    return 1;
}

int lost() { return device && (removed || SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) ? 1 : 0; }

int64_t now_ns() {
    uint64_t t = SDL_GetPerformanceCounter();
    return int64_t(t / counter_frequency * 1000000000ull + t % counter_frequency * 1000000000ull / counter_frequency);
}

void SDLCALL callback(void*, Uint8* bytes, int length) {
    int64_t t = now_ns();
    int frames = length / int(2 * sizeof(float));
    mixer_render(*mixer, reinterpret_cast<float*>(bytes), frames);
    int64_t record[2] = {t, mixer->position};
    stamps.push(record);
}

// Output frames heard when the frame being drawn is seen, from the callbacks seen so far. The
// device renders a block ahead of the listener anyway, so `ahead` needs nothing.
int64_t frames_heard(int) {
    if (!device) return 0;
    uint64_t n = stamps.count();
    uint64_t from = n > 64 ? std::max(stamps_seen, n - 64) : stamps_seen;
    for (uint64_t i = from; i < n; ++i) {
        int64_t record[2];
        if (stamps.read(i, record)) heard_clock_callback(clock, record[0], record[1]);
    }
    stamps_seen = n;
    return int64_t(std::floor(heard_clock_read(clock, now_ns() + present_lead_ns())));
}

void lock() {
    if (device) SDL_LockAudioDevice(device);
}
void unlock() {
    if (device) SDL_UnlockAudioDevice(device);
}

int start(SoundMixer* m) {
    if (device) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "yulereel: no sound: %s\n", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want{}, have{};
    // At the mixer's rate: SDL converts to whatever the hardware takes.
    want.freq = sound_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = block_frames;
    want.callback = callback;
    mixer = m;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        std::fprintf(stderr, "yulereel: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mixer = nullptr;
        return 0;
    }
    counter_frequency = SDL_GetPerformanceFrequency();
    stamps.reset();
    stamps_seen = 0;
    clock = heard_clock_make(sound_rate, have.samples);
    std::snprintf(driver, sizeof driver, "%s", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
    block_given = have.samples;
    removed = false;
    SDL_AddEventWatch(watch_removal, nullptr);
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

void stop() {
    if (!device) return;
    SDL_DelEventWatch(watch_removal, nullptr);
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer = nullptr;
}

int describe(char* out, int size) {
    return std::snprintf(out, size_t(size), "sdl, driver %s, latency assumed %.1f ms", driver,
                         2000.0 * block_given / sound_rate);
}

const SoundDevice sdl_device = {
    .name = "sdl",
    .start = start,
    .stop = stop,
    .lock = lock,
    .unlock = unlock,
    .frames_heard = frames_heard,
    .lost = lost,
    .describe = describe,
};

}  // namespace

void sdl_sound_use() { sound_front_use(&sdl_device); }
const SoundDevice* sdl_sound_device() { return &sdl_device; }
