// A sound device that talks to the sound server itself (PulseAudio, or PipeWire serving its
// protocol): the frames handed over less the latency the server reports (interpolated between its
// timing updates) are the clock, so the latency of the sink and of everything after it is the one
// measured, not assumed, and a change of it (an output switched mid-show) is followed. Opening gives up after a few seconds on a
// server that does not answer; the caller falls back to SDL's device then.
#pragma once

struct SoundDevice;

const SoundDevice* pulse_sound_device();
