// The capture tool's command line: what it asks for, and its --help text.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/run.h"

// Frames chosen by a LIST: numbers, 'all', 'every:K'.
struct FrameList {
    bool given = false;
    bool all = false;
    std::vector<int64_t> numbers;
    std::vector<int64_t> every;
    bool has(int64_t n) const {
        if (all) return true;
        for (int64_t k : every)
            if (n % k == 0) return true;
        return std::binary_search(numbers.begin(), numbers.end(), n);
    }
};

// A --at point: a PNG of the first frame of `part` whose clock is at or past `ms`.
struct AtPoint {
    RunPart part;
    int ms;
    bool taken;
};

// What the command line asked for.
struct CaptureOptions {
    bool hi_res = true;
    int fps = 60;
    bool skip_stream = false;
    bool refuse_lowres = false;
    bool reduce_flashing = false;
    int64_t quit_at = -1;
    std::string out, sheet, wav, video, flash_report;
    FrameList png, raw;
    std::vector<AtPoint> at;
};

// The options of argv, or exits: 0 after --help or --version (1 when stdout fails), 2 for a bad
// option with one line on stderr. Makes the --out directory.
CaptureOptions capture_options_parse(int argc, char** argv, const char* version);
