// The backends of the show in a web page; the page hands over its query's mode answer as the
// environment variable YULEREEL_MODE, as on the command line, and its reduced-flashing choice as
// YULEREEL_REDUCE_FLASHING.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "platform/backends.h"
#include "platform/web_sound.h"
#include "platform/web_video.h"

EM_JS(void, web_page_ended, (), { Module.page.ended(); });

int use_show_backends() {
    const char* mode = std::getenv("YULEREEL_MODE");
    WebVideoSettings s;
    if (mode && !std::strcmp(mode, "hi")) s.preset_answer = BoxAnswer::yes;
    if (mode && !std::strcmp(mode, "lo")) s.preset_answer = BoxAnswer::no;
    web_video_use(s);
    web_sound_use();
    return 1;
}

// The page sets it as it sets YULEREEL_MODE.
int reduce_flashing_requested() {
    const char* v = std::getenv("YULEREEL_REDUCE_FLASHING");
    return v && !std::strcmp(v, "1");
}

void release_show_backends() { web_page_ended(); }
