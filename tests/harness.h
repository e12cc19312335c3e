// Runs the real run sequence on the offscreen display and the scripted sound clocks, and keeps a
// record of every presented frame.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backends/offline/offscreen.h"
#include "doubles/scripted_sound.h"
#include "doubles/trace.h"
#include "shell/run.h"

struct FrameRecord {
    RunPart part;
    int clock_ms, scene, order, row;
    uint64_t hash;
    uint64_t palette;
    PaletteEntry palette_0, palette_255;
    uint8_t first_pixel;
};

struct Harness {
    OffscreenSettings video;
    ScriptedSoundSettings sound;
    // Called after every presented frame with the count of frames of that part so far, to set
    // the clocks the next frame reads.
    std::function<void(RunPart part, int frames_in_part, ScriptedClocks& clocks)> script;
    // Optional: sees every presented frame.
    std::function<void(const OffscreenFrame&)> look;
    ScriptedClocks first_clocks;
    std::vector<WindowMessage> queued;  // waiting in the queue before the run starts
    std::vector<FrameRecord> frames;
    int exit_code = 0;

    int run(const char* command_line);
    int count(RunPart part) const;
};
