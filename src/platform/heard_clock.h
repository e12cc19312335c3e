// Where the listener is in the audio handed to a device, estimated from the callbacks' timing.
// The device asks for blocks on its own thread; each callback is stamped with a high-resolution
// time and the count of frames handed over so far, of which `latency` are still queued. Between
// callbacks the position runs on at the output rate. Plain functions over a plain struct, so the
// behaviour can be checked against tables of callback timings.
#pragma once
#include <cstdint>

struct HeardClock {
    double rate_per_ns = 44100e-9;  // frames per nanosecond
    double latency = 0;             // frames handed over but not yet heard when a callback runs
    double snap = 0;                // a disagreement larger than this re-anchors at once
    double gain = 0.25;             // share of a smaller disagreement taken at each callback...
    double settle_ns = 0;           // ...spread over this time, so the estimate never jumps
    bool anchored = false;
    int64_t anchor_ns = 0;
    double anchor_frames = 0;  // the estimate at anchor_ns
    double correction = 0;     // frames still to be taken in after anchor_ns
    int64_t handed = 0;        // frames handed over by the latest callback
    double reported = 0;       // the latest answer; answers never step back
};

// A clock for a device that plays `rate` frames a second and asks for `block` frames at a time,
// holding one more block while it fills the next.
HeardClock heard_clock_make(int rate, int block);
// A callback stamped at `now_ns` brought the frames handed over to `handed_total`.
void heard_clock_callback(HeardClock& clock, int64_t now_ns, int64_t handed_total);
// Frames heard at `now_ns`: at least the previous answer, at most what was handed over.
double heard_clock_read(HeardClock& clock, int64_t now_ns);
