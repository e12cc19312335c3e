// DIR/frames.tsv: one line a presented frame (number, part, clock, scene, order, row, palette
// hash, pixel hash), then the run's exit code. The pixel hashes are worked out off this thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "backends/offline/offscreen.h"
#include "shell/run.h"

struct FrameLog {
    std::FILE* file = nullptr;
    std::string path;
};

// The part's name as the log and the flash report write it.
const char* run_part_name(RunPart part);

// Creates DIR/frames.tsv with its header line. False (the failure recorded) when it cannot.
bool frame_log_open(FrameLog& log, const std::string& dir);
// The line of frame `n`, labelled from the run's probe.
void frame_log_add(FrameLog& log, int64_t n, const RunProbe& probe, const OffscreenFrame& frame);
// Writes the lines still waiting for their hashes.
void frame_log_flush_hashes(FrameLog& log);
// The closing "# exit N" line (unless a write failed), and the file closed.
void frame_log_close(FrameLog& log, int exit_code);
