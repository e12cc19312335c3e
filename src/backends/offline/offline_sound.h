// The sound device without an output, under the one sound front end (sound_device.h): a virtual
// clock (by default the offscreen display's, which each presented frame advances by a fixed step)
// says how much has been heard, and the stream and the module are rendered in lock-step up to it. Two runs give the same samples and the same
// clocks. The rendered audio can be written to a WAV file.
#pragma once
#include <cstdint>

struct OfflineSoundSettings {
    // Virtual time in ns; null: the offscreen display's time.
    uint64_t (*now_ns)(void* user) = nullptr;
    void* user = nullptr;
    // Sees every rendered block: `frames` interleaved stereo float frames.
    void (*on_audio)(const float* samples, int frames, void* user) = nullptr;
    // When set, the rendered audio also goes to this WAV file (44100 Hz, stereo, 16-bit),
    // completed when the sound is closed.
    const char* wav_path = nullptr;
};

void offline_sound_use(const OfflineSoundSettings& settings);
// The virtual time at which the sound last started: output frame 0.
uint64_t offline_sound_started_ns();
// 1 when the WAV file (if any) was written whole.
int offline_sound_wav_ok();
// After a failure: errno of the first write (or the open) of the WAV file that failed.
int offline_sound_wav_error();
