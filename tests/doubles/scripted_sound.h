// A sound backend for tests: it plays nothing, and its clocks are whatever the test sets, frame
// by frame (typically from the offscreen display's frame observer).
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct ScriptedClocks {
    int playing = 1;
    int stream_ms = 0;
    int levels_written = 0;  // 1: the level query writes left and right
    float left = 0.0f, right = 0.0f;
    int module_ms = 0;
    int order = 0;
    int row = 0;
};

struct ScriptedSoundSettings {
    bool init_fails = false;
    bool stream_fails = false;
    bool module_fails = false;
    // Time the stream's open takes on the offscreen display's clock, as start-up work would.
    uint32_t open_ms = 0;
};

void scripted_sound_use(const ScriptedSoundSettings& settings);
ScriptedClocks& scripted_clocks();
