#include "scenes/stream/small_layers.h"

#include <cstring>

#include "assets/catalogue.h"
#include "core/flashing.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/palettes.h"
#include "core/random.h"
#include "gfx2d/pictures.h"

// The white fade's place in its scene, one per form.
struct WhiteFade {
    int last_scene_start = -1;
    double accumulator = 0.0;
    int done = 0;
};

// Everything these layers carry from frame to frame; a run starts from a fresh one.
struct SmallLayers {
    // Reduced form: the last flash palette, which the default form leaves on screen for the tube
    // flight, still to be shown (see palette_flash_layer).
    int flash_palette_pending = 0;
    PaletteEntry flash_palette[256] = {};
    // Reduced form: each flash holds one palette, the gray one tinted toward its first colours.
    PaletteEntry tint_palette[256] = {};
    int tinted_flash = -1;
    WhiteFade fade_hi, fade_lo;
};

static SmallLayers layers;

void small_layers_reset() { layers = SmallLayers{}; }

static int& flash_palette_pending = layers.flash_palette_pending;
static PaletteEntry (&flash_palette)[256] = layers.flash_palette;
static PaletteEntry (&tint_palette)[256] = layers.tint_palette;
static int& tinted_flash = layers.tinted_flash;

template <int W, int H>
static int clear_layer(int, int, int, float, uint8_t* frame) {
    if (flash_palette_pending) {
        flash_palette_pending = 0;
        post_palette(flash_palette);
    }
    std::memset(frame, 0, W * H);
    return 0;
}

template <int W, int H>
static int backdrop_layer(int, int, int, float, uint8_t* frame) {
    if constexpr (W == mode_hi.width)
        blit_keyed(picture_backdrop, 0, 0, frame, W);
    else
        blit_keyed_half(picture_backdrop, 0, 0, frame);
    return 0;
}

// Fades the frame in from white over about 765 ms from each new scene start.
template <int W, int H>
static int white_fade_layer(int, int scene_start_ms, int delta_ms, float, uint8_t* frame) {
    WhiteFade& fade = W == mode_hi.width ? layers.fade_hi : layers.fade_lo;
    int& last_scene_start = fade.last_scene_start;
    double& accumulator = fade.accumulator;
    int& done = fade.done;
    if (scene_start_ms != last_scene_start) {
        last_scene_start = scene_start_ms;
        accumulator = 0.0;
        done = 0;
    } else if (done) {
        return 0;
    }
    accumulator += delta_ms * 0.3333333333333333;
    if (accumulator > 255.0) {
        accumulator = 255.0;
        done = 1;
    }
    int m = trunc_int(accumulator) + 1;
    // Reduced form: an eighth of the white, a soft veil instead of the jump from dark to white.
    if (flashing_form.reduced) m = 256 - ((256 - m) >> 3);
    for (int i = 0; i < W * H; ++i) frame[i] = static_cast<uint8_t>(((frame[i] - 255) * m + 65280) >> 8);
    return 0;
}


struct FlashWindow {
    int start_ms, end_ms;
};

static const FlashWindow flash_windows[] = {
    {91042, 91182}, {92084, 92224}, {92704, 92844}, {93144, 93284}, {93408, 93548},
    {93676, 93816}, {93918, 94058}, {94150, 94290}, {94348, 94488},
};
// The last flash has no end of its own: it lasts until the scene ends.
static const int last_flash_from_ms = 94543;
static constexpr int flash_count = static_cast<int>(sizeof flash_windows / sizeof flash_windows[0]) + 1;


// Each channel only rises from gray, by at most an amount under which relative luminance grows
// by less than 0.1 (the steepest slope of the sRGB curve is 2.28 per unit, at white), and by at
// most a quarter of the gray, so no entry turns a saturated red.
static uint8_t tint_channel(int gray, int colour) {
    int most = gray + 24 <= 128 ? 24 : gray + 14 <= 192 ? 14 : 10;
    if (most > gray / 4) most = gray / 4;
    int rise = colour - gray;
    if (rise < 0) rise = 0;
    if (rise > most) rise = most;
    return static_cast<uint8_t>(gray + rise);
}

static void make_tint_palette() {
    for (int i = 0; i < 256; ++i)
        tint_palette[i] = PaletteEntry{tint_channel(i, flash_palette[i].red), tint_channel(i, flash_palette[i].green),
                                       tint_channel(i, flash_palette[i].blue), 0};
}

int palette_flash_layer(int time_ms, int, int, float, uint8_t*) {
    int flash = time_ms > last_flash_from_ms ? flash_count : 0;
    for (int k = 0; k < flash_count - 1; ++k)
        if (flash_windows[k].start_ms < time_ms && time_ms < flash_windows[k].end_ms) flash = k + 1;
    if (!flash) {
        flash_palette_pending = 0;
        tinted_flash = -1;
        post_palette(gray_palette);
        return 0;
    }
    int a = show_rand() & 0xFE;
    int b = show_rand() & 0xFE;
    int c = show_rand() & 0xFE;
    for (int i = 0; i < 128; ++i) {
        flash_palette[i] = PaletteEntry{static_cast<uint8_t>(i * a / 128), static_cast<uint8_t>(i * b / 128),
                                        static_cast<uint8_t>(i * c / 128), 0};
        flash_palette[128 + i] = PaletteEntry{static_cast<uint8_t>(a + i * (255 - a) / 128),
                                              static_cast<uint8_t>(b + i * (255 - b) / 128),
                                              static_cast<uint8_t>(c + i * (255 - c) / 128), 0};
    }
    if (!flashing_form.reduced) {
        post_palette(flash_palette);
        return 0;
    }
    // Every frame still draws its colours; only the first of a flash tints the screen, and the
    // tube flight that follows gets the last colours from the clear layer, as it would here.
    if (flash != tinted_flash) {
        tinted_flash = flash;
        make_tint_palette();
    }
    flash_palette_pending = 1;
    post_palette(tint_palette);
    return 0;
}

int clear_layer_hi(int t, int start, int delta, float level, uint8_t* frame) {
    return clear_layer<mode_hi.width, mode_hi.height>(t, start, delta, level, frame);
}
int clear_layer_lo(int t, int start, int delta, float level, uint8_t* frame) {
    return clear_layer<mode_lo.width, mode_lo.height>(t, start, delta, level, frame);
}
int backdrop_layer_hi(int t, int start, int delta, float level, uint8_t* frame) {
    return backdrop_layer<mode_hi.width, mode_hi.height>(t, start, delta, level, frame);
}
int backdrop_layer_lo(int t, int start, int delta, float level, uint8_t* frame) {
    return backdrop_layer<mode_lo.width, mode_lo.height>(t, start, delta, level, frame);
}
int white_fade_layer_hi(int t, int start, int delta, float level, uint8_t* frame) {
    return white_fade_layer<mode_hi.width, mode_hi.height>(t, start, delta, level, frame);
}
int white_fade_layer_lo(int t, int start, int delta, float level, uint8_t* frame) {
    return white_fade_layer<mode_lo.width, mode_lo.height>(t, start, delta, level, frame);
}
