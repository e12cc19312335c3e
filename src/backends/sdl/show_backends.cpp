#include "platform/backends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/frame_stats.h"
#include "platform/offscreen.h"
#include "platform/platform.h"
#include "platform/sdl_sound.h"
#include "platform/sound_device.h"
#ifdef YULEREEL_PULSE
#include "platform/pulse_sound.h"
#endif
#include "platform/sdl_video.h"
#include "platform/termination.h"

static bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && !std::strcmp(v, value);
}

static BoxAnswer mode_from_environment() {
    if (env_is("YULEREEL_MODE", "hi")) return BoxAnswer::yes;
    if (env_is("YULEREEL_MODE", "lo")) return BoxAnswer::no;
    return BoxAnswer::failed;
}

int reduce_flashing_requested() { return env_is("YULEREEL_REDUCE_FLASHING", "1"); }

static bool offscreen_video = false;

static int use_video_backend() {
    offscreen_video = env_is("YULEREEL_VIDEO", "offscreen");
    if (offscreen_video) {
        OffscreenSettings s;
        BoxAnswer answer = mode_from_environment();
        s.box_answer = answer == BoxAnswer::failed ? BoxAnswer::yes : answer;
        offscreen_use(s);
        return 1;
    }
    SdlVideoSettings s;
    s.windowed = env_is("YULEREEL_WINDOW", "1");
    s.preset_answer = mode_from_environment();
    s.refuse_renderer = env_is("YULEREEL_REFUSE_RENDERER", "1");
    sdl_video_use(s);
    return 1;
}

// The sound server itself where one answers, for its real latency; SDL's device otherwise. A
// driver asked for by name (SDL_AUDIODRIVER=dummy, disk, ...) is SDL's.
static int use_sound_backend() {
#ifdef YULEREEL_PULSE
    if (!std::getenv("SDL_AUDIODRIVER")) {
        sound_front_use(pulse_sound_device(), sdl_sound_device());
        return 1;
    }
#endif
    sdl_sound_use();
    return 1;
}

int use_show_backends() {
    if (env_is("YULEREEL_STATS", "1")) frame_stats_enable();
    // Before SDL starts: SDL leaves handlers that are already there alone, and ours also reach
    // the phases in which no window message is taken.
    termination_watch();
    return use_video_backend() && use_sound_backend();
}

void release_show_backends() {
    frame_stats_print(stderr);
    if (env_is("YULEREEL_STATS", "1")) {
        char line[160];
        sound_front_describe(line, sizeof line);
        if (line[0]) std::fprintf(stderr, "yulereel: sound through %s\n", line);
    }
    if (!offscreen_video) sdl_video_quit();
}
