// The show's one window: where Escape and closing arrive, and the cursor's visibility.
#pragma once
#include "platform/platform.h"

// Set on Escape or when the window goes away; every main loop tests it after each frame.
extern int quit_requested;

void create_main_window();
int main_window_exists();
// Destroys the window; like any destruction it reaches the window procedure.
void destroy_main_window();
int window_procedure(const WindowMessage& message);
// Takes at most one pending message and hands it to the window procedure; 1 if there was one.
int pump_one_message();
// quit_requested, also set by a termination request to the process (SIGTERM, SIGINT, SIGHUP),
// which ends the show as Escape does, and is seen in the phases that take no messages too.
int quit_pending();

void hide_cursor(int screen_height);
void show_cursor();
