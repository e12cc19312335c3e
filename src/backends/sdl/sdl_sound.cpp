#include "backends/sdl/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/heard_clock.h"
#include "platform/present_lead.h"
#include "platform/publish_ring.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"
#include "platform/termination.h"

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

#ifndef _WIN32
// How long the show waits for the output to open. SDL's PulseAudio backend waits without end for
// a server that takes the connection but never answers (one stopped, or hung).
const int open_limit_ms = 5000;

// An open running on a thread of its own, so that the show can stop waiting for it. One the show
// gave up on is left to its thread: should it still succeed, the device stays paused, unused.
struct Opening {
    SDL_AudioSpec want{}, have{};
    SDL_AudioDeviceID device = 0;
    char error[256] = {};
    std::atomic<bool> done{false};  // the fields above are the thread's until then
};
Opening* given_up = nullptr;

int SDLCALL open_output(void* data) {
    Opening* o = static_cast<Opening*>(data);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(o->error, sizeof o->error, "%s", SDL_GetError());
    } else if (!(o->device = SDL_OpenAudioDevice(nullptr, 0, &o->want, &o->have, 0))) {
        std::snprintf(o->error, sizeof o->error, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    o->done = true;
    return 0;
}

// The opened device (0 when none) and `have`; `why` says why not. Cut short by a termination request.
SDL_AudioDeviceID open_bounded(const SDL_AudioSpec& want, SDL_AudioSpec* have, char* why, size_t why_size) {
    if (given_up) {
        std::snprintf(why, why_size, "an earlier open never returned");
        return 0;
    }
    Opening* o = new Opening;
    o->want = want;
    // An SDL thread, not a std::thread: SDL frees what it keeps per thread (its error text) only
    // for its own.
    SDL_Thread* opener = SDL_CreateThread(open_output, "yulereel-open", o);
    if (!opener) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        delete o;
        return 0;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(open_limit_ms);
    while (!o->done && !termination_requested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!o->done) {
        SDL_DetachThread(opener);
        given_up = o;
        std::snprintf(why, why_size, "the sound server did not answer within %d s", open_limit_ms / 1000);
        return 0;
    }
    SDL_WaitThread(opener, nullptr);
    SDL_AudioDeviceID d = o->device;
    *have = o->have;
    std::snprintf(why, why_size, "%s", o->error);
    delete o;
    return d;
}
#else
// Windows' outputs answer or fail; COM wants them opened on the thread that uses them.
SDL_AudioDeviceID open_bounded(const SDL_AudioSpec& want, SDL_AudioSpec* have, char* why, size_t why_size) {
    SDL_AudioDeviceID d = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && !(d = SDL_OpenAudioDevice(nullptr, 0, &want, have, 0)))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!d) std::snprintf(why, why_size, "%s", SDL_GetError());
    return d;
}
#endif

int start(SoundMixer* m) {
    if (device) return 1;
    SDL_AudioSpec want{}, have{};
    // At the mixer's rate: SDL converts to whatever the hardware takes.
    want.freq = sound_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = block_frames;
    want.callback = callback;
    mixer = m;
    char why[300] = {};
    device = open_bounded(want, &have, why, sizeof why);
    if (!device) {
        // Told to end meanwhile: the show ends now, with nothing to say about sound.
        if (!termination_requested())
            std::fprintf(stderr, "yulereel: no sound output (%s); the show plays without sound\n",
                         why[0] ? why : "no reason given");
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
    .silent_without_output = 1,
};

}  // namespace

void sdl_sound_use() { sound_front_use(&sdl_device); }
const SoundDevice* sdl_sound_device() { return &sdl_device; }
