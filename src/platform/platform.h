// The contract between the show and the machine: window, display, input, time and sound.
// The show's code calls only these functions. Each is written once, in a front end over a device
// (video_device.h, sound_device.h); which devices stand behind them (an SDL2 window and audio
// device, a web page, the offscreen display and offline sound of the tests and the capture tool,
// or src/backends/<name> of a port) is chosen once before the run starts.
#pragma once
#include <cstdint>

#include "core/palettes.h"  // PaletteEntry

// ---------------------------------------------------------------- window, display, input, time

struct LockedSurface {
    uint8_t* pixels;
    int width;
    int height;
    int pitch;
};

enum class WindowMessageKind { none, destroy, key_down, paint, other };

// One "window message": the show takes at most one per frame.
struct WindowMessage {
    WindowMessageKind kind;
    int key;  // key_down: one of the key_* codes below
};

constexpr int key_escape = 27;
constexpr int key_other = 0;

enum class FlipResult { ok, surface_lost, failed };
enum class BoxButtons { yes_no, ok };
enum class BoxAnswer { failed, yes, no, ok };

struct VideoBackend {
    const char* name;
    // The top-level window; returns 0 when it cannot be made.
    int (*window_create)(const char* title, int x, int y, int width, int height);
    void (*window_destroy)();
    // Takes one pending message, if any; 1 when `out` was filled.
    int (*message_take)(WindowMessage* out);
    BoxAnswer (*message_box)(const char* caption, const char* text, BoxButtons buttons);
    // Display count semantics: each hide lowers the count, each show raises it; the cursor is
    // visible while the count is 0 or more. Returns the new count.
    int (*cursor_show)(int show);
    void (*cursor_move)(int x, int y);
    uint32_t (*ticks_ms)();
    void (*sleep_ms)(uint32_t ms);
    // Exclusive 8-bit display of width x height with one back buffer; 0 when the mode is refused.
    int (*display_open)(int width, int height);
    void (*display_close)();
    int (*surface_lock)(LockedSurface* out);
    int (*surface_unlock)();
    // Shows the back buffer; after surface_lost the caller restores the surface.
    FlipResult (*surface_flip)();
    void (*surface_restore)();
    // Makes these 256 entries the palette in force from the next flip; 0 on failure.
    int (*palette_set)(const PaletteEntry* entries);
};

extern const VideoBackend* video;

// What the show is presenting, field by field (the shell's run_probe_field), for a backend whose
// host asks: the web page's tests. 0 for every field until the shell installs its reader.
void run_probe_reader_install(int (*read)(int field));
int run_probe_read(int field);

// ---------------------------------------------------------------- sound

struct SoundStream;
struct SoundModule;

struct SoundBackend {
    const char* name;
    // Starts the sound output; nonzero when ready.
    int (*init)(int mix_rate, int channels, int flags);
    void (*close)();
    // An MP3 stream played from the `size` bytes at `data`; null on failure.
    SoundStream* (*stream_open)(const uint8_t* data, int mode, int size);
    int (*stream_play)(int channel, SoundStream* stream);
    int (*channel_playing)(int channel);
    int (*stream_time_ms)(SoundStream* stream);
    // Left and right level (0..1) of what is heard now; 1 when both were written.
    int (*channel_levels)(int channel, float* left, float* right);
    void (*stream_stop)(SoundStream* stream);
    void (*stream_close)(SoundStream* stream);
    // An XM module from the `size` bytes at `data`; null on failure.
    SoundModule* (*module_load)(const uint8_t* data, int size);
    void (*module_play)(SoundModule* module);
    int (*module_time_ms)(SoundModule* module);
    int (*module_order)(SoundModule* module);
    int (*module_row)(SoundModule* module);
    void (*module_stop)(SoundModule* module);
    void (*module_free)(SoundModule* module);
};

extern const SoundBackend* sound;

// Stream open mode bits: the data is in memory (not a file name); play once.
constexpr int stream_mode_memory = 0x8000;
constexpr int stream_mode_loop_off = 0x0001;
