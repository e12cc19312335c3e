#include "platform/backends.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/frame_stats.h"
#include "platform/sound_device.h"
#include "platform/termination.h"

static bool env_is(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && !std::strcmp(v, value);
}

int reduce_flashing_requested() { return env_is("YULEREEL_REDUCE_FLASHING", "1"); }

BoxAnswer mode_answer_from_environment() {
    if (env_is("YULEREEL_MODE", "hi")) return BoxAnswer::yes;
    if (env_is("YULEREEL_MODE", "lo")) return BoxAnswer::no;
    return BoxAnswer::failed;
}

void show_session_begin() {
    if (env_is("YULEREEL_STATS", "1")) frame_stats_enable();
    // Before SDL starts: SDL leaves handlers that are already there alone, and ours also reach
    // the phases in which no window message is taken.
    termination_watch();
}

void show_session_end() {
    frame_stats_print(stderr);
    if (env_is("YULEREEL_STATS", "1")) {
        char line[160];
        sound_front_describe(line, sizeof line);
        if (line[0]) std::fprintf(stderr, "yulereel: sound through %s\n", line);
    }
}
