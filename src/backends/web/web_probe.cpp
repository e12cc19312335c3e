// The run probe for the page's tests and tools (web build only): what the run sequence presented
// last, read one field at a time so the page needs no knowledge of the struct's layout.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "shell/run.h"

// 0 part (0 none, 1 stream, 2 fade, 3 module), 1 clock in ms, 2 scene, 3 order, 4 row, 5 hi-res,
// 6 the reduced-flashing form asked for in the environment the show reads.
extern "C" EMSCRIPTEN_KEEPALIVE int web_run_probe(int field) {
    switch (field) {
    case 0: return static_cast<int>(run_probe.part);
    case 1: return run_probe.clock_ms;
    case 2: return run_probe.scene;
    case 3: return run_probe.order;
    case 4: return run_probe.row;
    case 5: return run_probe.hi_res;
    case 6: {
        const char* reduce = std::getenv("YULEREEL_REDUCE_FLASHING");
        return reduce && !std::strcmp(reduce, "1") ? 1 : 0;
    }
    default: return 0;
    }
}
