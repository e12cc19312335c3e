#include "platform/offline_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/offscreen.h"
#include "platform/platform.h"
#include "platform/sound_core.h"
#include "platform/wav_file.h"

namespace {

const int stream_channel = 0;

OfflineSoundSettings settings;
bool started = false;
uint64_t start_ns = 0;
SoundMixer mixer;
SoundHandles handles;
WavFile* wav = nullptr;
int wav_ok = 1;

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
    while (mixer.position < frames) {
        int n = int(std::min<int64_t>(frames - mixer.position, 4096));
        mixer_render(mixer, block, n);
        if (settings.on_audio) settings.on_audio(block, n, settings.user);
        if (wav && !wav_write(wav, block, n)) wav_ok = 0;
    }
}

// Renders up to the virtual clock and returns the frames heard. The frame being heard is
// rendered too (the module tells its row only once the row's first frame is rendered); commands
// given now apply from the next frame not yet rendered.
int64_t heard_now() {
    if (!started) return 0;
    int64_t heard = due_frames();
    render_to(heard);
    return heard;
}

int64_t heard_with_row() {
    int64_t heard = heard_now();
    if (mixer.module) render_to(heard + 1);
    return heard;
}

int init(int, int, int) {
    if (started) return 1;
    started = true;
    start_ns = now_ns();
    mixer = SoundMixer{};
    wav_ok = 1;
    if (settings.wav_path) {
        wav = wav_create(settings.wav_path, sound_rate);
        if (!wav) {
            std::fprintf(stderr, "yulereel: cannot write %s\n", settings.wav_path);
            wav_ok = 0;
        }
    }
    return 1;
}

void close() {
    heard_now();
    started = false;
    mixer.stream = nullptr;
    mixer.module = nullptr;
    if (wav && !wav_finish(wav)) wav_ok = 0;
    wav = nullptr;
    handles_drop_all(handles);
}

SoundStream* stream_open(const uint8_t* data, int mode, int size) { return handles_open_stream(handles, data, mode, size); }

int stream_play(int, SoundStream* s) {
    if (!started || !s) return -1;
    heard_now();
    s->start = mixer.position;
    s->stopped = false;
    mixer.stream = s;
    return stream_channel;
}

SoundStream* on_channel(int channel) {
    SoundStream* s = mixer.stream;
    return channel == stream_channel && s && s->start >= 0 ? s : nullptr;
}

int channel_playing(int channel) {
    int64_t heard = heard_now();
    SoundStream* s = on_channel(channel);
    return s ? stream_still_playing(s, heard) : 0;
}

int stream_time_ms(SoundStream* s) { return s ? ms_of_frames(stream_frames_heard(s, heard_now())) : 0; }

int channel_levels(int channel, float* left, float* right) {
    int64_t heard = heard_now();
    SoundStream* s = on_channel(channel);
    if (!s) return 0;
    stream_levels(s, heard, left, right);
    return 1;
}

void stream_stop(SoundStream* s) {
    if (!s) return;
    heard_now();
    s->stopped = true;
    if (mixer.stream == s) mixer.stream = nullptr;
}

void stream_close(SoundStream* s) {
    if (!s) return;
    stream_stop(s);
    handles_drop_stream(handles, s);
}

SoundModule* module_load(const uint8_t* data, int size) { return handles_load_module(handles, data, size); }

void module_play(SoundModule* m) {
    if (!started || !m) return;
    heard_now();
    module_begin(m, mixer.position);
    mixer.module = m;
}

int module_time_ms(SoundModule* m) { return m ? module_answer_time(m, heard_with_row()) : 0; }
int module_order(SoundModule* m) { return m ? module_answer_order(m, heard_with_row) : 0; }
int module_row(SoundModule* m) { return m ? module_answer_row(m, heard_with_row) : 0; }

void module_stop(SoundModule* m) {
    if (!m) return;
    heard_now();
    m->stopped = true;
    if (mixer.module == m) mixer.module = nullptr;
}

void module_free(SoundModule* m) {
    if (!m) return;
    module_stop(m);
    handles_drop_module(handles, m);
}

const SoundBackend offline_backend = {
    "offline",      init,           close,       stream_open,  stream_play,  channel_playing,
    stream_time_ms, channel_levels, stream_stop, stream_close, module_load,  module_play,
    module_time_ms, module_order,   module_row,  module_stop,  module_free,
};

}  // namespace

void offline_sound_use(const OfflineSoundSettings& s) {
    if (started) close();
    settings = s;
    sound = &offline_backend;
}

int64_t offline_sound_frames() { return mixer.position; }

uint64_t offline_sound_started_ns() { return start_ns; }

int offline_sound_wav_ok() { return wav_ok; }
