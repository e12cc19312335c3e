// The show's sound device: one SDL audio device at 44100 Hz, stereo, float, whose callback runs
// the mixer, under the one sound front end (sound_device.h). Clocks are those of the audio being
// heard.
#pragma once

struct SoundDevice;

void sdl_sound_use();
const SoundDevice* sdl_sound_device();
