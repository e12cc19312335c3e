#include "backends/offline/offscreen.h"

#include <cstring>
#include <string>

#include "platform/video_device.h"

static OffscreenState state;

// Each call a test may check the order of, to the observer.
static void note(const std::string& call) {
    if (state.settings.on_call) state.settings.on_call(call);
}

static int window_create(const char*, int, int, int width, int height) {
    note("window create " + std::to_string(width) + "x" + std::to_string(height));
    state.window = !state.settings.window_fails;
    return state.window ? 1 : 0;
}

static void window_destroy() {
    note("window destroy");
    state.window = false;
}

static int message_take(WindowMessage* out) {
    if (state.messages.empty()) return 0;
    *out = state.messages.front();
    state.messages.pop_front();
    return 1;
}

static BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    note(std::string("box ") + caption);
    state.last_box = OffscreenBox{caption, text, buttons};
    if (state.boxes_shown++ < state.settings.box_failures) return BoxAnswer::failed;
    if (buttons == BoxButtons::ok) return BoxAnswer::ok;
    return state.settings.box_answer;
}

static void cursor_visible(int visible) { state.cursor_shown = visible != 0; }

static void cursor_move(int x, int y) {
    note("cursor move " + std::to_string(x) + "," + std::to_string(y));
    state.cursor_x = x;
    state.cursor_y = y;
}

static uint32_t ticks_ms() { return static_cast<uint32_t>(state.now_ns / 1000000u); }

static void sleep_ms(uint32_t ms) {
    note("sleep " + std::to_string(ms));
    state.now_ns += uint64_t(ms) * 1000000u;
}

static int display_open(int width, int height, int* pitch) {
    note("display open " + std::to_string(width) + "x" + std::to_string(height));
    if (!state.window) return 0;
    if ((width == 320 && height == 240 && state.settings.refuse_320x240) ||
        (width == 640 && height == 480 && state.settings.refuse_640x480))
        return 0;
    state.width = width;
    state.height = height;
    // Rows apart by more than their width, for tests of code that must not assume otherwise.
    state.pitch = *pitch = width + state.settings.pitch_padding;
    state.display = true;
    return 1;
}

static void display_close() {
    note("display close");
    state.display = false;
}

static int frame_begin() {
    uint64_t n = state.locks++;
    if (state.settings.lock_fails && state.settings.lock_fails(n, state.settings.user)) {
        // A dropped frame still takes its time, as on a real display.
        state.now_ns += state.settings.frame_step_ns;
        return 0;
    }
    return 1;
}

static FlipResult present(const VideoFrame& frame) {
    if (!state.display) return FlipResult::failed;
    uint64_t n = state.flip_calls++;
    if (state.settings.flip_result) {
        FlipResult r = state.settings.flip_result(n, state.settings.user);
        if (r != FlipResult::ok) return r;
    }
    if (state.settings.on_frame) {
        OffscreenFrame f{frame.pixels, frame.width, frame.height, frame.pitch, state.palette, state.flips};
        state.settings.on_frame(f, state.settings.user);
    }
    ++state.flips;
    state.now_ns += state.settings.frame_step_at ? state.settings.frame_step_at(state.flips - 1, state.settings.user)
                                                 : state.settings.frame_step_ns;
    return FlipResult::ok;
}

static void restore() {
    note("surface restore");
    ++state.restores;
}

static int palette_changed(const PaletteEntry* entries) {
    if (state.settings.palette_failures > 0) {
        --state.settings.palette_failures;
        return 0;
    }
    std::memcpy(state.palette, entries, sizeof state.palette);
    return 1;
}

static const VideoDevice offscreen_device = {
    .name = "offscreen",
    .window_open = window_create,
    .window_close = window_destroy,
    .poll = message_take,
    .message_box = message_box,
    .cursor_visible = cursor_visible,
    .cursor_move = cursor_move,
    .ticks_ms = ticks_ms,
    .sleep_ms = sleep_ms,
    .display_open = display_open,
    .display_close = display_close,
    .frame_begin = frame_begin,
    .palette_changed = palette_changed,
    .present = present,
    .restore = restore,
};

void offscreen_use(const OffscreenSettings& settings) {
    state = OffscreenState{};
    state.settings = settings;
    video_front_use(&offscreen_device);
}

OffscreenState& offscreen_state() { return state; }

void offscreen_post(WindowMessage message) { state.messages.push_back(message); }

static const uint64_t fnv_offset = 14695981039346656037ull;
static const uint64_t fnv_prime = 1099511628211ull;

uint64_t offscreen_frame_hash(const OffscreenFrame& frame) {
    uint64_t h = fnv_offset;
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.pixels + size_t(y) * frame.pitch;
        for (int x = 0; x < frame.width; ++x) h = (h ^ row[x]) * fnv_prime;
    }
    return h;
}

uint64_t palette_hash(const PaletteEntry* palette) {
    uint64_t h = fnv_offset;
    for (int i = 0; i < 256; ++i) {
        h = (h ^ palette[i].red) * fnv_prime;
        h = (h ^ palette[i].green) * fnv_prime;
        h = (h ^ palette[i].blue) * fnv_prime;
    }
    return h;
}
