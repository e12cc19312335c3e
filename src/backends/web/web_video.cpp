#include "backends/web/web_video.h"

#include "platform/present_lead.h"
#include "platform/video_device.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

// The page (web/page.js) does the drawing, the boxes and the keys; the run sequence waits for it
// here, at the flip, the sleep and the mode question, by yielding to the browser (Asyncify).

EM_JS(void, web_page_title, (const char* title), { Module.page.title(UTF8ToString(title)); });
EM_JS(int, web_page_key, (), { return Module.page.takeKey(); });
EM_ASYNC_JS(int, web_page_ask, (const char* caption, const char* text), {
    return await Module.page.ask(UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(void, web_page_error, (const char* caption, const char* text), {
    Module.page.error(UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(void, web_page_cursor, (int visible), { Module.page.cursor(visible !== 0); });
// The page's clock: it stands still while the visitor has the show paused, as the audio does.
EM_JS(double, web_page_now_ms, (), { return Module.page.now(); });
EM_ASYNC_JS(void, web_page_sleep, (int ms), { await Module.page.sleep(ms); });
EM_JS(double, web_page_frame_lead_ms, (), { return Module.page.frameLead(); });
EM_JS(int, web_page_display, (int width, int height), { return Module.page.display(width, height) ? 1 : 0; });
EM_ASYNC_JS(void, web_page_present, (const uint8_t* rgba, int width, int height), {
    await Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

namespace {

int mode_width = 0, mode_height = 0;
std::vector<uint32_t> rgba;
uint32_t palette32[256];
double ticks_origin = -1;

int window_create(const char* title, int, int, int, int) {
    web_page_title(title);
    return 1;
}

void window_destroy() {}

int poll(WindowMessage* out) {
    int key = web_page_key();
    if (key == web_key_none) return 0;
    *out = WindowMessage{WindowMessageKind::other, key_other};
    if (key == web_key_escape) *out = WindowMessage{WindowMessageKind::key_down, key_escape};
    if (key == web_key_other) out->kind = WindowMessageKind::key_down;
    if (key == web_key_close) out->kind = WindowMessageKind::destroy;
    return 1;
}

BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    if (buttons == BoxButtons::ok) {
        web_page_error(caption, text);
        return BoxAnswer::ok;
    }
    int answer = web_page_ask(caption, text);
    return answer == 1 ? BoxAnswer::yes : answer == 0 ? BoxAnswer::no : BoxAnswer::failed;
}

void cursor_visible(int visible) { web_page_cursor(visible); }

uint32_t ticks_ms() {
    double now = web_page_now_ms();
    if (ticks_origin < 0) ticks_origin = now;
    return uint32_t(uint64_t(now - ticks_origin));
}

void sleep_ms(uint32_t ms) { web_page_sleep(int(ms)); }

// The page draws the picture in the next animation frame, where it stays for one refresh: the
// sound clocks are read for the middle of that (web/page.js, frameLead).
int64_t frame_lead_ns() { return int64_t(web_page_frame_lead_ms() * 1e6); }

int display_open(int width, int height, int*) {
    if (!web_page_display(width, height)) return 0;
    present_lead_source(frame_lead_ns);
    mode_width = width;
    mode_height = height;
    rgba.assign(size_t(width) * height, 0xFF000000u);
    return 1;
}

void display_close() {
    rgba.clear();
    rgba.shrink_to_fit();
    mode_width = mode_height = 0;
}

FlipResult present(const VideoFrame& frame) {
    if (rgba.empty()) return FlipResult::surface_lost;
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = palette32[frame.pixels[i]];
    // Returns once the browser has shown it, at its next animation frame.
    web_page_present(reinterpret_cast<const uint8_t*>(rgba.data()), mode_width, mode_height);
    return FlipResult::ok;
}

int palette_changed(const PaletteEntry* entries) {
    // Canvas pixels are r, g, b, a in memory order.
    for (int i = 0; i < 256; ++i)
        palette32[i] = 0xFF000000u | uint32_t(entries[i].blue) << 16 | uint32_t(entries[i].green) << 8 | entries[i].red;
    return 1;
}

// A page cannot move the pointer (hidden over the picture, it is out of the way anyway), and
// a lost canvas is not a thing.
const VideoDevice web_device = {
    .name = "web",
    .window_open = window_create,
    .window_close = window_destroy,
    .poll = poll,
    .message_box = message_box,
    .cursor_visible = cursor_visible,
    .cursor_move = nullptr,
    .ticks_ms = ticks_ms,
    .sleep_ms = sleep_ms,
    .display_open = display_open,
    .display_close = display_close,
    .frame_begin = nullptr,
    .palette_changed = palette_changed,
    .present = present,
    .restore = nullptr,
};

}  // namespace

void web_video_use(const WebVideoSettings& s) { video_front_use(&web_device, s.preset_answer); }
