// The run probe for the page's tests and tools: what the run sequence presented last, read one
// field at a time so the page needs no knowledge of the struct's layout.
#include <emscripten.h>

#include "platform/backends.h"
#include "platform/platform.h"

// 0 part (0 none, 1 stream, 2 fade, 3 module), 1 clock in ms, 2 scene, 3 order, 4 row, 5 hi-res
// (the shell's fields), 6 the reduced-flashing form asked for in the environment the show reads.
extern "C" EMSCRIPTEN_KEEPALIVE int web_run_probe(int field) {
    if (field == 6) return reduce_flashing_requested();
    return run_probe_read(field);
}
