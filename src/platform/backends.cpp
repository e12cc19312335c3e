#include "platform/backends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/offscreen.h"
#include "platform/platform.h"

static BoxAnswer mode_from_environment() {
    const char* mode = std::getenv("YULEREEL_MODE");
    if (mode && !std::strcmp(mode, "hi")) return BoxAnswer::yes;
    if (mode && !std::strcmp(mode, "lo")) return BoxAnswer::no;
    return BoxAnswer::failed;
}

int use_show_backends() {
    const char* v = std::getenv("YULEREEL_VIDEO");
    if (v && !std::strcmp(v, "offscreen")) {
        OffscreenSettings s;
        BoxAnswer answer = mode_from_environment();
        s.box_answer = answer == BoxAnswer::failed ? BoxAnswer::yes : answer;
        offscreen_use(s);
    } else {
        std::fprintf(stderr, "yulereel: no display backend in this build\n");
        return 0;
    }
    std::fprintf(stderr, "yulereel: no sound backend in this build\n");
    return 0;
}

void release_show_backends() {}
