#include "shell/run.h"

int run_probe_field(int field) {
    switch (field) {
    case 0: return static_cast<int>(run_probe.part);
    case 1: return run_probe.clock_ms;
    case 2: return run_probe.scene;
    case 3: return run_probe.order;
    case 4: return run_probe.row;
    case 5: return run_probe.hi_res;
    default: return 0;
    }
}
