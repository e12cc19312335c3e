// The run sequence: start-up, the stream, fade and module loops, and shutdown.
#pragma once
#include <cstdint>

// Runs the whole show; returns the process exit code (0 after a normal end or Escape, -1 after a
// start-up failure). A lowercase 's' anywhere in `command_line` skips the stream part;
// `reduce_flashing` 1 shows the reduced-flashing form of the flashing effects.
int run_show(const char* command_line, int reduce_flashing = 0);

// What the run sequence is presenting, published before every presented frame so tools that
// watch the display (the capture tool, tests) can tell which part of the show a frame belongs to.
enum class RunPart { none, stream, fade, module };

struct RunProbe {
    RunPart part;
    int clock_ms;  // the clock that loop read: stream time, fade elapsed or module time
    int scene;     // stream part: index of the current scene; else -1
    int order;     // module part: order and row; else -1
    int row;
    int hi_res;
    int pixel_doubling;
};

extern RunProbe run_probe;
// One field of it as a number, for a host that reads it through the platform
// (run_probe_reader_install): 0 part, 1 clock_ms, 2 scene, 3 order, 4 row, 5 hi_res; else 0.
int run_probe_field(int field);

// The start-up preparations of a mode, in the order they run.
struct Preparation {
    const char* name;
    int (*run)();
};

const Preparation* preparation_chain(int hi_res, int* count);
