// Chooses the backends of the show binary from its environment (see the README).
#pragma once

// 1 when a video and a sound backend are installed; else prints why and returns 0.
int use_show_backends();
void release_show_backends();

// 1 when the environment asks for the reduced-flashing form (YULEREEL_REDUCE_FLASHING=1).
int reduce_flashing_requested();
