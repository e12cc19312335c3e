// The show on a desktop: an SDL2 window (or the offscreen display when YULEREEL_VIDEO=offscreen
// asks), and the sound server itself on Linux, else SDL's audio device.
#include <cstdlib>
#include <cstring>

#include "backends/offline/offscreen.h"
#include "backends/sdl/sdl_sound.h"
#include "backends/sdl/sdl_video.h"
#include "platform/backends.h"
#include "platform/sound_device.h"
#ifdef YULEREEL_PULSE
#include "backends/pulse/pulse_sound.h"
#endif

static bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && !std::strcmp(v, value);
}

static bool offscreen_video = false;

static int use_video_backend() {
    offscreen_video = env_is("YULEREEL_VIDEO", "offscreen");
    if (offscreen_video) {
        OffscreenSettings s;
        BoxAnswer answer = mode_answer_from_environment();
        s.box_answer = answer == BoxAnswer::failed ? BoxAnswer::yes : answer;
        offscreen_use(s);
        return 1;
    }
    SdlVideoSettings s;
    s.windowed = env_is("YULEREEL_WINDOW", "1");
    s.preset_answer = mode_answer_from_environment();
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
    show_session_begin();
    return use_video_backend() && use_sound_backend();
}

void release_show_backends() {
    show_session_end();
    if (!offscreen_video) sdl_video_quit();
}
