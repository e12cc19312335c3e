#include "backends/web/web_sound.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/present_lead.h"
#include "platform/sound_core.h"
#include "platform/sound_device.h"

// The page asks for blocks between the show's frames (the browser has one thread for both), so
// the mixer needs no lock: while a block renders, the run sequence is waiting in the backend.
EM_JS(int, web_audio_start, (int rate), {
    return Module.page.audioStart(rate, function(frames) {
        var at = _web_sound_render(frames) >> 2;
        return HEAPF32.subarray(at, at + frames * 2);
    }) ? 1 : 0;
});
EM_JS(double, web_audio_heard, (), { return Module.page.audioHeard(); });
EM_JS(void, web_audio_stop, (), { Module.page.audioStop(); });

namespace {

SoundMixer* mixer = nullptr;
std::vector<float> block;
double reported = 0;

int start(SoundMixer* m) {
    if (mixer) return 1;
    mixer = m;
    reported = 0;
    if (!web_audio_start(sound_rate)) {
        mixer = nullptr;
        return 0;
    }
    return 1;
}

void stop() {
    if (!mixer) return;
    web_audio_stop();
    mixer = nullptr;
}

void lock() {}
void unlock() {}

// The page hands blocks a quarter second ahead of the listener, so `ahead` needs nothing. The
// user's offset (YULEREEL_AV_OFFSET_MS in the module's environment) moves the picture; the answer
// never steps back when it changes.
int64_t frames_heard(int) {
    if (!mixer) return 0;
    double frames = web_audio_heard() + double(present_lead_ns()) * 1e-9 * sound_rate;
    if (frames > reported) reported = frames;
    return int64_t(std::floor(reported));
}

const SoundDevice web_device = {
    .name = "web",
    .start = start,
    .stop = stop,
    .lock = lock,
    .unlock = unlock,
    .frames_heard = frames_heard,
    .lost = nullptr,
    .describe = nullptr,
};

}  // namespace

// The next `frames` output frames, interleaved stereo; valid until the next call. Silence once
// the device has stopped.
extern "C" EMSCRIPTEN_KEEPALIVE float* web_sound_render(int frames) {
    block.assign(size_t(frames) * 2, 0.0f);
    if (mixer) mixer_render(*mixer, block.data(), frames);
    return block.data();
}

void web_sound_use() { sound_front_use(&web_device); }
