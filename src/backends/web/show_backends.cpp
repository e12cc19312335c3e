// The backends of the show in a web page; the page hands over its query's mode answer as the
// environment variable YULEREEL_MODE, as on the command line, and its reduced-flashing choice as
// YULEREEL_REDUCE_FLASHING.
#include <emscripten.h>

#include "backends/web/web_sound.h"
#include "backends/web/web_video.h"
#include "platform/backends.h"

EM_JS(void, web_page_ended, (), { Module.page.ended(); });

int use_show_backends() {
    WebVideoSettings s;
    s.preset_answer = mode_answer_from_environment();
    web_video_use(s);
    web_sound_use();
    return 1;
}

void release_show_backends() { web_page_ended(); }
