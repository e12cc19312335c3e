// The chosen frames as files in the --out directory: DIR/frame_NNNNNN.png for --png and --at,
// DIR/frame_NNNNNN.idx (palette indices) and .pal (768 bytes r, g, b) for --raw.
#pragma once
#include <cstdint>

#include "backends/offline/offscreen.h"
#include "capture/capture_options.h"
#include "shell/run.h"

// Writes frame `n`'s files, if any are asked for; marks the --at points it takes.
void frame_files_add(CaptureOptions& options, int64_t n, const RunProbe& probe, const OffscreenFrame& frame);
