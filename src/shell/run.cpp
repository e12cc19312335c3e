#include "shell/run.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/beat_windows.h"
#include "core/flashing.h"
#include "core/heap.h"
#include "core/palettes.h"
#include "core/random.h"
#include "gfx2d/pictures.h"
#include "gfx3d/mesh_render.h"
#include "platform/frame_stats.h"
#include "platform/platform.h"
#include "scenes/module/cards.h"
#include "scenes/module/module_effects.h"
#include "scenes/module/module_part.h"
#include "scenes/module/scroller.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/figure.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/tube.h"
#include "scenes/stream/worms.h"
#include "shell/display.h"
#include "shell/timeline.h"
#include "shell/window.h"

RunProbe run_probe = {RunPart::none, 0, -1, -1, -1, 0, 0};

static const char mode_caption[] = "do you want high res (640x480) mode ?";
static const char mode_text[] =
    "if in doubt, click 'yes', and if this demo runs too slowly, quit, and say 'no' next time ;)";
static const char error_caption[] = "Direct Draw init failed";
static const char error_text[] =
    "For some reason direct draw didn't initialize.\n\n"
    "Insert axe in monitor and poke yourself in the eye to continue...";

// A box that keeps failing would otherwise ask forever with nothing on screen.
static const int mode_question_attempts = 3;
// A display that never takes the module palette again must not hang the show.
static const int palette_switch_attempts = 1000;
// The mid-gray screen before the show.
static const int start_pause_ms = 2000;

// From memory, loop off, and 0x1000, which the backends ignore.
static const int stream_open_mode = stream_mode_memory | stream_mode_loop_off | 0x1000;

namespace {

// The chains take no arguments; the depth buffer is made at the mode's frame size.
int depth_buffer_create_hi() { return depth_buffer_create(mode_hi.width, mode_hi.height); }
int depth_buffer_create_lo() { return depth_buffer_create(mode_lo.width, mode_lo.height); }

// One step in both modes: its two forms, or one function for both.
struct PreparationPair {
    Preparation hi, lo;
};
constexpr PreparationPair both(const char* name, int (*run)()) { return {{name, run}, {name, run}}; }

constexpr PreparationPair chain_steps[] = {
    both("load_pictures", load_pictures),
    {{"depth_buffer_create", depth_buffer_create_hi}, {"depth_buffer_create", depth_buffer_create_lo}},
    {{"sphere_prepare_hi", sphere_prepare_hi}, {"sphere_prepare_lo", sphere_prepare_lo}},
    {{"worms_prepare_hi", worms_prepare_hi}, {"worms_prepare_lo", worms_prepare_lo}},
    {{"prepare_cloud_scene", prepare_cloud_scene_hi}, {"prepare_cloud_scene", prepare_cloud_scene_lo}},
    {{"mesh_scene_prepare_hi", mesh_scene_prepare_hi}, {"mesh_scene_prepare_lo", mesh_scene_prepare_lo}},
    both("bump_prepare", bump_prepare),
    both("tube_prepare", tube_prepare),
    both("module_effects_prepare", module_effects_prepare),
    both("load_beat_windows", load_beat_windows),
    both("figure_prepare", figure_prepare),
    both("scroller_prepare", scroller_prepare),
};
constexpr int chain_length = static_cast<int>(std::size(chain_steps));

constexpr std::array<Preparation, chain_length> chain_of(bool hi) {
    std::array<Preparation, chain_length> chain{};
    for (int i = 0; i < chain_length; ++i) chain[i] = hi ? chain_steps[i].hi : chain_steps[i].lo;
    return chain;
}

constexpr std::array<Preparation, chain_length> chain_hi = chain_of(true);
constexpr std::array<Preparation, chain_length> chain_lo = chain_of(false);

// What the loops do differently in the two modes, taken once from the mode question.
struct ShowMode {
    Mode frame;
    LayerFn fade_out;
    const ModuleForm* module;
};

const ShowMode show_hi = {.frame = mode_hi, .fade_out = cloud_fade_out_hi, .module = &module_form_hi};
const ShowMode show_lo = {.frame = mode_lo, .fade_out = cloud_fade_out_lo, .module = &module_form_lo};

}  // namespace

const Preparation* preparation_chain(int hi_res, int* count) {
    *count = chain_length;
    return hi_res ? chain_hi.data() : chain_lo.data();
}

static void publish(RunPart part, int clock_ms, int scene, int order, int row) {
    run_probe.part = part;
    run_probe.clock_ms = clock_ms;
    run_probe.scene = scene;
    run_probe.order = order;
    run_probe.row = row;
}

// The box the user sees is the display's error box in both cases; stderr says which it was.
static int fail_display(const char* what = "the display could not be opened") {
    std::fprintf(stderr, "yulereel: %s\n", what);
    video->message_box(error_caption, error_text, BoxButtons::ok);
    display_release();
    return -1;
}

// Start-up failures after the display is open: no box, the cursor back, the display released.
// Destroying an arena that was never made frees nothing.
static int fail_after_display(const char* what, uint8_t* frame) {
    std::fprintf(stderr, "yulereel: %s\n", what);
    show_cursor();
    display_release();
    arena_destroy();
    heap_free(frame);
    return -1;
}

static void stream_loop(Scene* scenes, SoundStream* stream, uint8_t* frame, const ShowMode& mode, int pixel_doubling) {
    int channel = sound->stream_play(-1, stream);
    if (quit_pending()) return;
    Scene* current = scenes;
    int previous_time = 0;
    float level = 0.0f;
    while (current->layer_count != 0) {
        pump_one_message();
        if (!sound->channel_playing(channel)) break;
        int t = sound->stream_time_ms(stream);
        int delta = t - previous_time;
        previous_time = t;
        // One scene a frame at most, so a late frame never skips a scene.
        if (static_cast<int64_t>(t) >= static_cast<int64_t>(current[1].start_ms)) ++current;
        float left = 0.0f, right = 0.0f;
        if (sound->channel_levels(channel, &left, &right) == 1)
            level = static_cast<float>((static_cast<double>(left) + right) * 0.5);
        for (uint32_t i = 0; i < current->layer_count; ++i)
            current->layers[i](t, static_cast<int>(current->start_ms), delta, level, frame);
        publish(RunPart::stream, t, static_cast<int>(current - scenes), -1, -1);
        present_frame(frame, mode.frame, pixel_doubling);
        if (quit_pending()) break;
    }
}

// After the stream: the cloud sinks to black on the tick counter, until the fade says it is done.
static void fade_loop(uint8_t* frame, const ShowMode& mode, int pixel_doubling) {
    uint32_t fade_start = video->ticks_ms();
    if (quit_pending()) return;
    uint32_t previous_elapsed = 0;
    int done = 0;
    while (!done) {
        pump_one_message();
        uint32_t elapsed = video->ticks_ms() - fade_start;
        done = mode.fade_out(static_cast<int>(elapsed), 0, static_cast<int>(elapsed - previous_elapsed), 0.0f, frame);
        publish(RunPart::fade, static_cast<int>(elapsed), -1, -1, -1);
        present_frame(frame, mode.frame, pixel_doubling);
        if (quit_pending()) break;
        previous_elapsed = elapsed;
    }
}

static void module_loop(SoundModule* module, uint8_t* frame, const ShowMode& mode, int pixel_doubling) {
    sound->module_play(module);
    int previous_time = 0;
    int module_done = 0;
    if (quit_pending()) return;
    while (!module_done) {
        pump_one_message();
        int t = sound->module_time_ms(module);
        int delta = t - previous_time;
        previous_time = t;
        int order = sound->module_order(module);
        int row = sound->module_row(module);
        module_frame(delta, order, row, frame, *mode.module);
        publish(RunPart::module, t, -1, order, row);
        present_frame(frame, mode.frame, pixel_doubling);
        if (order == 10 && row == 63) module_done = 1;
        if (quit_pending()) break;
    }
}

// What no preparation makes afresh, as a fresh program has it: a second run in one process
// then draws the same frames as the first.
static void reset_run_state() {
    show_reseed_for_run();
    small_layers_reset();
    cards_reset();
}

int run_show(const char* command_line, int reduce_flashing) {
    int skip_stream = std::strchr(command_line, 's') != nullptr;
    flashing_form.reduced = reduce_flashing;
    reset_run_state();

    create_main_window();

    int hi_res = -1;
    for (int attempt = 0; attempt < mode_question_attempts && hi_res < 0 && !quit_pending(); ++attempt) {
        BoxAnswer answer = video->message_box(mode_caption, mode_text, BoxButtons::yes_no);
        if (answer == BoxAnswer::yes) hi_res = 1;
        if (answer == BoxAnswer::no) hi_res = 0;
    }
    // Told to end while asking (the box is taken down then): nothing is open but the window.
    if (quit_pending()) {
        destroy_main_window();
        return 0;
    }
    if (hi_res < 0) return fail_display("the mode question could not be shown");

    const ShowMode& mode = hi_res ? show_hi : show_lo;
    int pixel_doubling = 0;
    if (display_open(mode.frame.width, mode.frame.height)) {
        hide_cursor(mode.frame.height);
    } else if (hi_res) {
        return fail_display();
    } else {
        // No 320 x 240 mode: the low-res frame is shown doubled in the 640 x 480 one.
        display_release();
        if (!display_open(mode_hi.width, mode_hi.height)) return fail_display();
        pixel_doubling = 1;
        hide_cursor(mode_hi.height);
    }
    run_probe.hi_res = hi_res;
    run_probe.pixel_doubling = pixel_doubling;
    // The viewer's pause begins with the gray screen; the start-up work below happens during it.
    const uint32_t pause_from = video->ticks_ms();
    frame_stats_pause_begin(start_pause_ms);

    uint8_t* frame = static_cast<uint8_t*>(heap_alloc(mode.frame.width * mode.frame.height));
    if (!frame) return fail_after_display("out of memory for the frame buffer", nullptr);
    if (!arena_create()) return fail_after_display("out of memory for the arena", frame);
    Scene* scenes = build_scene_table(hi_res);
    if (!scenes) return fail_after_display("out of memory for the scene table", frame);

    if (!sound->init(44100, 32, 0)) return fail_after_display("the sound output could not be started", frame);
    SoundStream* stream = sound->stream_open(asset_stream(), stream_open_mode, asset_stream_size());
    SoundModule* module = stream ? sound->module_load(asset_module(), asset_module_size()) : nullptr;
    if (!stream || !module) {
        sound->close();
        return fail_after_display("the music could not be loaded", frame);
    }

    mesh_scene_seed = static_cast<uint32_t>(std::time(nullptr));
    int steps = 0;
    const Preparation* chain = preparation_chain(hi_res, &steps);
    // A request to end skips the rest of the chain and the pause; the loops then do not start.
    for (int i = 0; i < steps && !quit_pending(); ++i) {
        if (!chain[i].run()) {
            sound->close();
            std::fprintf(stderr, "yulereel: preparation %s failed\n", chain[i].name);
            return fail_after_display("start-up failed", frame);
        }
    }

    // The rest of the pause. The first tick read may have been about to turn: one more
    // millisecond keeps the gray on screen for the whole pause.
    if (!quit_pending()) {
        const uint32_t worked = video->ticks_ms() - pause_from, pause = start_pause_ms;
        video->sleep_ms(worked == 0 ? pause : worked < pause ? pause - worked + 1 : 0);
    }

    if (!skip_stream) {
        stream_loop(scenes, stream, frame, mode, pixel_doubling);
        fade_loop(frame, mode, pixel_doubling);
        sound->stream_stop(stream);
    }
    sound->stream_close(stream);

    int palette_set = 0;
    for (int attempt = 0; attempt < palette_switch_attempts && !palette_set; ++attempt) palette_set = set_module_palette();

    module_loop(module, frame, mode, pixel_doubling);

    sound->module_stop(module);
    sound->module_free(module);
    sound->close();
    show_cursor();
    display_release();
    destroy_main_window();
    arena_destroy();
    heap_free(frame);
    publish(RunPart::none, 0, -1, -1, -1);
    return 0;
}
