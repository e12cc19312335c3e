// The thin layer under the sound contract. The contract's functions (sound_front.cpp) are written
// once: they open the music, keep the mixer and answer the clocks. A device only plays what the
// mixer renders and says how much of it has been heard; the SDL audio device and the offline
// renderer are devices, and a new output (a browser's audio, another system's) is one more.
#pragma once
#include <cstdint>

#include "platform/sound_core.h"

struct SoundDevice {
    const char* name;
    // Opens the output and starts running `mixer`, which renders interleaved stereo float at
    // sound_rate frames a second (a device whose hardware runs at another rate converts); nonzero
    // when playing. The mixer stays the front end's; the device keeps the pointer until stop.
    int (*start)(SoundMixer* mixer);
    // Stops running the mixer and closes the output; the mixer is not touched once it returns.
    void (*stop)();
    // Between lock and unlock the device does not run the mixer, so the front end can change
    // what it plays; the change is heard from the first frame not yet rendered.
    void (*lock)();
    void (*unlock)();
    // Output frames heard since start. A device that renders on demand renders up to there, and
    // `ahead` frames more when a module plays (a module tells its row only once the row's first
    // frame is rendered); a device that renders ahead anyway ignores it.
    int64_t (*frames_heard)(int ahead);
    // 1 once the output has gone away under the show (a device unplugged): from then on the
    // device's clock stands still and it runs the mixer no more. Null for a device that cannot.
    int (*lost)();
    // Writes what the device has seen of the output (e.g. its latency) for the stats line, as
    // snprintf does; null where there is nothing to tell beyond its name.
    int (*describe)(char* out, int size);
    // 1: when start fails (no output on this machine, or none that answers), the show plays on
    // in silence, its clocks on the tick counter as after a loss; the device has said why on
    // stderr. 0: a failed start is a failed init.
    int silent_without_output = 0;
};

// Makes `sound` the front end over `device`, closing the output of the previous device first.
// Where `device` cannot start, `fallback` (if any) is tried; `sound->name` is the one playing.
void sound_front_use(const SoundDevice* device, const SoundDevice* fallback = nullptr);
// The stats line's description of the device that played last ("sdl", "pulse, latency ...", or
// that none opened and the show played silently), empty before any init.
void sound_front_describe(char* out, int size);
