// The sound backend of the show: one SDL audio device at 44100 Hz, stereo, float, whose callback
// mixes the stream and the module. Clocks are those of the audio being heard.
#pragma once

void sdl_sound_use();
