#include "harness.h"

#include "platform/termination.h"
#include "shell/window.h"

static void observe(const OffscreenFrame& f, void* user) {
    Harness& h = *static_cast<Harness*>(user);
    FrameRecord r{run_probe.part, run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row,
                  offscreen_frame_hash(f), palette_hash(f.palette), f.palette[0], f.palette[255], f.pixels[0]};
    h.frames.push_back(r);
    if (h.look) h.look(f);
    RunPart part = run_probe.part;
    if (part != RunPart::none && h.script) h.script(part, h.count(part), scripted_clocks());
}

int Harness::run(const char* command_line) {
    OffscreenSettings v = video;
    v.on_frame = observe;
    v.user = this;
    v.on_call = trace_add;
    offscreen_use(v);
    for (const WindowMessage& m : queued) offscreen_post(m);
    quit_requested = 0;  // a test may run the show more than once in its process
    termination_clear_for_tests();
    scripted_sound_use(sound);
    scripted_clocks() = first_clocks;
    trace_clear();
    trace_enable(true);
    exit_code = run_show(command_line);
    trace_enable(false);
    return exit_code;
}

int Harness::count(RunPart part) const {
    int n = 0;
    for (const FrameRecord& f : frames) n += f.part == part;
    return n;
}
