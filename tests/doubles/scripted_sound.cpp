#include "doubles/scripted_sound.h"

#include <string>

#include "backends/offline/offscreen.h"
#include "doubles/trace.h"

struct SoundStream {
    int unused;
};
struct SoundModule {
    int unused;
};

static ScriptedSoundSettings settings;
static ScriptedClocks clocks;
static SoundStream the_stream;
static SoundModule the_module;

static int init(int rate, int channels, int flags) {
    trace_add("sound init " + std::to_string(rate) + " " + std::to_string(channels) + " " + std::to_string(flags));
    return settings.init_fails ? 0 : 1;
}
static void close() { trace_add("sound close"); }
static SoundStream* stream_open(const uint8_t* data, int mode, int size) {
    trace_add("stream open " + std::to_string(mode) + " " + std::to_string(size));
    offscreen_state().now_ns += uint64_t(settings.open_ms) * 1000000u;
    return settings.stream_fails || !data ? nullptr : &the_stream;
}
static int stream_play(int channel, SoundStream*) {
    trace_add("stream play " + std::to_string(channel));
    return 0;
}
static int channel_playing(int) { return clocks.playing; }
static int stream_time_ms(SoundStream*) { return clocks.stream_ms; }
static int channel_levels(int, float* left, float* right) {
    if (!clocks.levels_written) return 0;
    *left = clocks.left;
    *right = clocks.right;
    return 1;
}
static void stream_stop(SoundStream*) { trace_add("stream stop"); }
static void stream_close(SoundStream*) { trace_add("stream close"); }
static SoundModule* module_load(const uint8_t* data, int size) {
    trace_add("module load " + std::to_string(size));
    return settings.module_fails || !data ? nullptr : &the_module;
}
static void module_play(SoundModule*) { trace_add("module play"); }
static int module_time_ms(SoundModule*) { return clocks.module_ms; }
static int module_order(SoundModule*) { return clocks.order; }
static int module_row(SoundModule*) { return clocks.row; }
static void module_stop(SoundModule*) { trace_add("module stop"); }
static void module_free(SoundModule*) { trace_add("module free"); }

static const SoundBackend scripted_backend = {
    "scripted",  init,         close,       stream_open,  stream_play,   channel_playing,
    stream_time_ms, channel_levels, stream_stop, stream_close, module_load, module_play,
    module_time_ms, module_order, module_row,  module_stop,  module_free,
};

void scripted_sound_use(const ScriptedSoundSettings& s) {
    settings = s;
    clocks = ScriptedClocks{};
    sound = &scripted_backend;
}

ScriptedClocks& scripted_clocks() { return clocks; }
