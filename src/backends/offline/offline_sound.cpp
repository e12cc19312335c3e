#include "backends/offline/offline_sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backends/offline/offscreen.h"
#include "backends/offline/wav_file.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"

namespace {

OfflineSoundSettings settings;
bool started = false;
uint64_t start_ns = 0;
// The front end's mixer, rendered only when a clock is read or a command is given.
SoundMixer* mixer = nullptr;
WavFile* wav = nullptr;
int wav_ok = 1;
int wav_error = 0;  // errno of the first failure

void wav_failed() {
    if (wav_ok) wav_error = errno;
    wav_ok = 0;
}

uint64_t now_ns() {
    return settings.now_ns ? settings.now_ns(settings.user) : offscreen_state().now_ns;
}

// Output frames that the virtual clock says have been heard.
int64_t due_frames() {
    uint64_t elapsed = now_ns() - start_ns;
    return int64_t((unsigned __int128)elapsed * sound_rate / 1000000000u);
}

void render_to(int64_t frames) {
    float block[2 * 4096];
    while (mixer->position < frames) {
        int n = int(std::min<int64_t>(frames - mixer->position, 4096));
        mixer_render(*mixer, block, n);
        if (settings.on_audio) settings.on_audio(block, n, settings.user);
        if (wav && !wav_write(wav, block, n)) wav_failed();
    }
}

// Renders up to the virtual clock and returns the frames heard. The frame being heard is
// rendered too when a module plays (it tells its row only once the row's first frame is
// rendered); commands given now apply from the next frame not yet rendered.
int64_t frames_heard(int ahead) {
    if (!started) return 0;
    int64_t heard = due_frames();
    render_to(heard);
    if (ahead > 0 && mixer->module) render_to(heard + ahead);
    return heard;
}

// Rendering up to now before a command keeps what was heard as it was.
void lock() { frames_heard(0); }
void unlock() {}

int start(SoundMixer* m) {
    if (started) return 1;
    started = true;
    start_ns = now_ns();
    mixer = m;
    wav_ok = 1;
    wav_error = 0;
    if (settings.wav_path) {
        wav = wav_create(settings.wav_path, sound_rate);
        if (!wav) wav_failed();
    }
    return 1;
}

void stop() {
    if (!started) return;
    frames_heard(0);
    started = false;
    mixer = nullptr;
    if (wav && !wav_finish(wav)) wav_failed();
    wav = nullptr;
}

const SoundDevice offline_device = {
    .name = "offline",
    .start = start,
    .stop = stop,
    .lock = lock,
    .unlock = unlock,
    .frames_heard = frames_heard,
    .lost = nullptr,  // a file does not go away mid-run
    .describe = nullptr,
};

}  // namespace

void offline_sound_use(const OfflineSoundSettings& s) {
    // The previous output closes with the settings it started with.
    sound_front_use(&offline_device);
    settings = s;
}

uint64_t offline_sound_started_ns() { return start_ns; }

int offline_sound_wav_ok() { return wav_ok; }

int offline_sound_wav_error() { return wav_error; }
