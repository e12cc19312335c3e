// The whole show replayed as the capture tool renders it (the real run sequence on the offscreen
// display with the offline music at 60 frames a second), the runs one after another in this
// process: every effect starts each run from the state a fresh program has. Each frame is
// charged the processor time of the show's own work for it (the layers or the module frame, and
// the present); the music rendered in step, which a real run does on the audio thread, is not
// counted.
#pragma once
#include <vector>

#include "shell/run.h"

struct FrameCost {
    RunPart part;
    int clock_ms, scene, order, row;
    double ms;
};

struct SweepResult {
    bool ok = false;
    int exit_code = -1;
    double chain_ms = 0;  // the preparation chain inside the run
    std::vector<FrameCost> frames;
};

// Runs the show `runs` times in turn; each frame's time (and the chain's) is its least over the
// runs, which keeps what other processes do to this core out of the figures.
SweepResult sweep_show(bool hi_res, int runs);
// One run.
SweepResult sweep_in_this_process(bool hi_res);
