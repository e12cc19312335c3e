// The display without a window: a video device (platform/video_device.h) whose time is virtual
// (each flip advances it by one frame step; sleeping costs nothing) and which hands every
// presented frame to an observer. Used by the tests, the benchmarks and the capture tool.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/platform.h"

struct OffscreenFrame {
    const uint8_t* pixels;  // the presented surface, `pitch` bytes a row
    int width;
    int height;
    int pitch;
    const PaletteEntry* palette;  // the 256 entries in force at this flip
    uint64_t index;               // 0 for the first flip
};

struct OffscreenSettings {
    BoxAnswer box_answer = BoxAnswer::yes;  // answer to every box that does not fail
    int box_failures = 0;                   // the first N boxes fail
    bool window_fails = false;
    bool refuse_320x240 = false;
    bool refuse_640x480 = false;
    int pitch_padding = 0;                 // back buffer pitch = width + padding
    uint64_t frame_step_ns = 16666667;     // virtual time per flip
    // When set, the virtual time the flip with this number (0 first) takes, in its place.
    uint64_t (*frame_step_at)(uint64_t flip_index, void* user) = nullptr;
    // Called before each lock with its number (0 first); true makes that lock fail.
    bool (*lock_fails)(uint64_t lock_index, void* user) = nullptr;
    int palette_failures = 0;              // the next N palette sets fail
    // Called at each flip with its number (0 first): what the flip reports. Only a flip that
    // reports ok presents the frame.
    FlipResult (*flip_result)(uint64_t flip_index, void* user) = nullptr;
    // Called after each flip, before virtual time advances.
    void (*on_frame)(const OffscreenFrame& frame, void* user) = nullptr;
    void* user = nullptr;
    // Told of the calls whose order tests check ("window create 320x240", "sleep 2500", ...).
    void (*on_call)(const std::string& call) = nullptr;
};

struct OffscreenBox {
    const char* caption;
    const char* text;
    BoxButtons buttons;
};

struct OffscreenState {
    OffscreenSettings settings;
    bool window = false;
    bool display = false;
    int width = 0, height = 0, pitch = 0;
    PaletteEntry palette[256] = {};  // the last palette taken
    bool cursor_shown = true;
    int cursor_x = -1, cursor_y = -1;
    uint64_t now_ns = 0;
    uint64_t locks = 0;
    uint64_t flips = 0;          // flips that presented a frame
    uint64_t flip_calls = 0;
    int restores = 0;
    int boxes_shown = 0;
    OffscreenBox last_box = {nullptr, nullptr, BoxButtons::ok};
    std::deque<WindowMessage> messages;
};

// Makes the offscreen display the video front end's device, with these settings, from a fresh
// state.
void offscreen_use(const OffscreenSettings& settings);
OffscreenState& offscreen_state();
// Queues a window message; the run takes one per frame.
void offscreen_post(WindowMessage message);

// FNV-1a 64 of the frame's width x height bytes, row by row, pitch removed.
uint64_t offscreen_frame_hash(const OffscreenFrame& frame);
// FNV-1a 64 of the 768 bytes r, g, b of the 256 palette entries.
uint64_t palette_hash(const PaletteEntry* palette);
