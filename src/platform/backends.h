// The show binary's devices: each backend folder (src/backends/<name>) that the show can run on
// defines the first two, and the build links the one it was configured for (YULEREEL_BACKEND).
#pragma once

#include "platform/platform.h"

// 1 when a video and a sound backend are installed; else prints why and returns 0.
int use_show_backends();
void release_show_backends();

// What every backend reads alike, written once here.
// 1 when the environment asks for the reduced-flashing form (YULEREEL_REDUCE_FLASHING=1).
int reduce_flashing_requested();
// The answer to the mode question that YULEREEL_MODE gives (hi: yes, lo: no); failed to ask.
BoxAnswer mode_answer_from_environment();
// Frame statistics when YULEREEL_STATS=1 asks for them, and termination requests watched. Call
// first in use_show_backends, before any library installs signal handlers of its own.
void show_session_begin();
// The statistics and the sound device played through, when asked for; first in
// release_show_backends.
void show_session_end();
