// The video contract written once over a VideoDevice: the 8-bit back buffer the show draws into,
// the palette in force, the cursor's display count and the boxes' preset answer. The device sees
// whole frames with their palette at present, and nothing of the locking.
#include <cstring>
#include <vector>

#include "platform/present_lead.h"
#include "platform/video_device.h"

namespace {

const VideoDevice* device = nullptr;
BoxAnswer preset = BoxAnswer::failed;
bool display = false;
int mode_width = 0, mode_height = 0, pitch = 0;
std::vector<uint8_t> back_buffer;
PaletteEntry palette[256];
int cursor_count = 0;

int window_create(const char* title, int x, int y, int width, int height) {
    return device->window_open(title, x, y, width, height);
}

void window_destroy() { device->window_close(); }

int message_take(WindowMessage* out) {
    WindowMessage m;
    while (device->poll(&m))
        if (m.kind != WindowMessageKind::none) {
            *out = m;
            return 1;
        }
    return 0;
}

BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    if (buttons == BoxButtons::yes_no && preset != BoxAnswer::failed) return preset;
    return device->message_box(caption, text, buttons);
}

int cursor_show(int show) {
    cursor_count += show ? 1 : -1;
    if (device->cursor_visible) device->cursor_visible(cursor_count >= 0);
    return cursor_count;
}

void cursor_move(int x, int y) {
    if (device->cursor_move) device->cursor_move(x, y);
}

uint32_t ticks_ms() { return device->ticks_ms(); }
void sleep_ms(uint32_t ms) { device->sleep_ms(ms); }

// Also after a failed open: the device puts back what the open changed.
void display_close() {
    device->display_close();
    display = false;
    back_buffer.clear();
    back_buffer.shrink_to_fit();
    mode_width = mode_height = pitch = 0;
    // The next display reads the user's offset afresh and has no pacing until it says so.
    present_lead_reset();
}

int display_open(int width, int height) {
    present_lead_reset();
    int p = width;
    if (!device->display_open(width, height, &p)) return 0;
    display = true;
    mode_width = width;
    mode_height = height;
    pitch = p;
    // A pattern no effect draws, so a byte no frame touched shows as such.
    back_buffer.assign(size_t(pitch) * height, 0xA5);
    std::memset(palette, 0, sizeof palette);
    return 1;
}

int surface_lock(LockedSurface* out) {
    if (!display) return 0;
    if (device->frame_begin && !device->frame_begin()) return 0;
    *out = LockedSurface{back_buffer.data(), mode_width, mode_height, pitch};
    return 1;
}

int surface_unlock() { return display ? 1 : 0; }

FlipResult surface_flip() {
    if (!display) return FlipResult::failed;
    return device->present(VideoFrame{back_buffer.data(), mode_width, mode_height, pitch, palette});
}

void surface_restore() {
    if (device->restore) device->restore();
}

int palette_set(const PaletteEntry* entries) {
    if (!display) return 0;
    if (device->palette_changed && !device->palette_changed(entries)) return 0;
    std::memcpy(palette, entries, sizeof palette);
    return 1;
}

// Named after the device in use.
VideoBackend front_end = {
    .name = nullptr,
    .window_create = window_create,
    .window_destroy = window_destroy,
    .message_take = message_take,
    .message_box = message_box,
    .cursor_show = cursor_show,
    .cursor_move = cursor_move,
    .ticks_ms = ticks_ms,
    .sleep_ms = sleep_ms,
    .display_open = display_open,
    .display_close = display_close,
    .surface_lock = surface_lock,
    .surface_unlock = surface_unlock,
    .surface_flip = surface_flip,
    .surface_restore = surface_restore,
    .palette_set = palette_set,
};

}  // namespace

void video_front_use(const VideoDevice* d, BoxAnswer preset_answer) {
    display = false;
    back_buffer.clear();
    mode_width = mode_height = pitch = 0;
    device = d;
    preset = preset_answer;
    cursor_count = 0;
    front_end.name = d->name;
    video = &front_end;
}
