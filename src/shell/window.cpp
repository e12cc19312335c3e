#include "shell/window.h"

#include "platform/termination.h"

int quit_requested = 0;
static int main_window = 0;

static const char window_title[] = "Quillmoor yulereel";

void create_main_window() {
    // A new window has no quit request yet; the last run's destruction left one. A termination
    // request to the process still counts: quit_pending asks for it every time.
    quit_requested = 0;
    // The result is not checked here: without a window the display cannot open later.
    main_window = video->window_create(window_title, 0, 0, 320, 240);
}

int main_window_exists() { return main_window != 0; }

void destroy_main_window() {
    if (!main_window) return;
    video->window_destroy();
    main_window = 0;
    window_procedure(WindowMessage{WindowMessageKind::destroy, key_other});
}

int window_procedure(const WindowMessage& message) {
    switch (message.kind) {
    case WindowMessageKind::destroy:
        quit_requested = 1;
        break;
    case WindowMessageKind::key_down:
        if (message.key == key_escape) quit_requested = 1;
        break;
    case WindowMessageKind::paint:  // nothing to draw: the next flip repaints
    case WindowMessageKind::other:
    case WindowMessageKind::none:
        break;
    }
    return 0;
}

int quit_pending() {
    if (termination_requested()) quit_requested = 1;
    return quit_requested;
}

int pump_one_message() {
    WindowMessage message;
    if (!video->message_take(&message)) return 0;
    window_procedure(message);
    return 1;
}

void hide_cursor(int screen_height) {
    while (video->cursor_show(0) >= 0) {
    }
    video->cursor_move(0, screen_height - 1);
}

void show_cursor() {
    while (video->cursor_show(1) < 0) {
    }
}
