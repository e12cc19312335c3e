// The show on a machine that shows and plays nothing: every device the contract needs, each doing
// the least it may, on the real clock. It is the template for a port: copy this folder to
// src/backends/<system>, fill each function with the system's own calls, add its yulereel_backend
// line to CMakeLists.txt and configure with -DYULEREEL_BACKEND=<system>. The back buffer, the
// palette, the cursor's count, the music, the mixer and the clocks are the front ends' (video_device.h,
// sound_device.h): a device only moves frames and samples to the machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/backends.h"
#include "platform/sound_device.h"
#include "platform/termination.h"
#include "platform/video_device.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point origin = Clock::now();
// A display's refresh: a system that waits for its display at present needs no pacing of its own.
const Clock::duration refresh = std::chrono::microseconds(16667);
Clock::time_point next_present{};

// ---------------------------------------------------------------- video

// A system makes its window (or takes the screen) here.
int window_open(const char*, int, int, int, int) { return 1; }
void window_close() {}

// A system translates its events: Escape as key_down key_escape, any other key as key_down
// key_other, the window closed as destroy, an event the show ignores as none.
int poll(WindowMessage*) { return 0; }

// Nobody to ask: the mode question gets hi-res (YULEREEL_MODE has answered it before it comes
// here), and an error goes to standard error.
BoxAnswer message_box(const char* caption, const char* text, BoxButtons buttons) {
    if (buttons == BoxButtons::yes_no) return BoxAnswer::yes;
    std::fprintf(stderr, "yulereel: %s: %s\n", caption, text);
    return BoxAnswer::ok;
}

uint32_t ticks_ms() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count());
}

// Cut short by a termination request, so the show ends at once.
void sleep_ms(uint32_t ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (!termination_requested() && Clock::now() < end)
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(10)));
}

// A system sets its display to width x height (or scales the frame to what it has).
int display_open(int, int, int*) {
    next_present = Clock::now();
    return 1;
}
void display_close() {}

// A system shows frame.pixels, indices into frame.palette's 256 entries, here. This one only
// keeps the display's pace, as the show would meet it on a real one.
FlipResult present(const VideoFrame&) {
    next_present = std::max(next_present + refresh, Clock::now() - refresh);
    std::this_thread::sleep_until(next_present);
    return FlipResult::ok;
}

const VideoDevice null_video = {
    .name = "null",
    .window_open = window_open,
    .window_close = window_close,
    .poll = poll,
    .message_box = message_box,
    .cursor_visible = nullptr,
    .cursor_move = nullptr,
    .ticks_ms = ticks_ms,
    .sleep_ms = sleep_ms,
    .display_open = display_open,
    .display_close = display_close,
    .frame_begin = nullptr,
    .palette_changed = nullptr,
    .present = present,
    .restore = nullptr,
};

// ---------------------------------------------------------------- sound

SoundMixer* mixer = nullptr;
Clock::time_point started{};

// A system opens its output here and has its callback (or a thread) run mixer_render into it.
int start(SoundMixer* m) {
    mixer = m;
    started = Clock::now();
    return 1;
}
void stop() { mixer = nullptr; }
// A device whose callback runs on a thread of its own holds a mutex between these.
void lock() {}
void unlock() {}

// What the output has played: here the time since start. The mixer is run up to there (and, while
// a module plays, the frames asked for ahead) into nothing, as a callback would have run it.
int64_t frames_heard(int ahead) {
    if (!mixer) return 0;
    const int64_t heard = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count() *
                          sound_rate / 1000000000;
    const int64_t due = heard + (mixer->module ? ahead : 0);
    float block[2 * 1024];
    while (mixer->position < due) mixer_render(*mixer, block, int(std::min<int64_t>(due - mixer->position, 1024)));
    return heard;
}

const SoundDevice null_sound = {
    .name = "null",
    .start = start,
    .stop = stop,
    .lock = lock,
    .unlock = unlock,
    .frames_heard = frames_heard,
    .lost = nullptr,
    .describe = nullptr,
};

}  // namespace

// ---------------------------------------------------------------- the show's choice

int use_show_backends() {
    show_session_begin();
    video_front_use(&null_video, mode_answer_from_environment());
    sound_front_use(&null_sound);
    return 1;
}

void release_show_backends() { show_session_end(); }
