#include "gfx2d/pictures.h"

#include <cstdint>
#include <cstring>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/bytes.h"
#include "core/mode.h"

// The table lies in the arena it was loaded into and goes with that arena.
struct PictureStore {
    Picture** table = nullptr;
    uint32_t generation = 0;  // the arena's
};
static PictureStore store;
static Picture**& picture_table = store.table;

static constexpr uint8_t key = 255;
static constexpr int hi_width = mode_hi.width;
static constexpr int hi_height = mode_hi.height;
static constexpr int lo_width = mode_lo.width;
static constexpr int lo_height = mode_lo.height;

int load_pictures_from(const uint8_t* const* embedded, int count) {
    store = PictureStore{};
    Picture** table = static_cast<Picture**>(arena_alloc_aligned(count * static_cast<int32_t>(sizeof(Picture*))));
    if (!table) return 0;
    for (int n = 0; n < count; ++n) {
        Picture* p = static_cast<Picture*>(arena_alloc_aligned(static_cast<int32_t>(sizeof(Picture))));
        if (!p) return 0;
        p->width = static_cast<int>(read_u32(embedded[n]));
        p->height = static_cast<int>(read_u32(embedded[n] + 4));
        int32_t bytes = arena_bytes(p->width, p->height);
        p->pixels = static_cast<uint8_t*>(arena_alloc(bytes));
        if (!p->pixels) return 0;
        std::memcpy(p->pixels, embedded[n] + 8, static_cast<size_t>(bytes));
        table[n] = p;
    }
    picture_table = table;
    store.generation = arena.generation;
    return 1;
}

int load_pictures() { return load_pictures_from(asset_pictures(), asset_picture_count()); }

const Picture* picture_at(int index) {
    return picture_table && store.generation == arena.generation ? picture_table[index] : nullptr;
}

void blit_keyed(int picture, int x, int y, uint8_t* frame, int frame_width) {
    const Picture& p = *picture_table[picture];
    const int width = p.width, height = p.height;
    const uint8_t* pixels = p.pixels;
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = pixels + i * width;
        uint8_t* dst = frame + (y + i) * frame_width + x;
        // Every byte is written, the key's with what was there: a row the compiler does 16 at a time.
        for (int j = 0; j < width; ++j) {
            const uint8_t c = src[j], d = dst[j];
            dst[j] = c != key ? c : d;
        }
    }
}

void blit_keyed_half(int picture, int x, int y, uint8_t* frame) {
    const Picture& p = *picture_table[picture];
    for (int i = 0; i < p.height; i += 2) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i / 2) * lo_width + x;
        for (int j = 0; j < p.width; j += 2)
            if (src[j] != key) dst[j / 2] = src[j];
    }
}

void fill_keyed(int picture, int x, int y, uint8_t colour, uint8_t* frame, int frame_width) {
    const Picture& p = *picture_table[picture];
    const int width = p.width, height = p.height;
    const uint8_t* pixels = p.pixels;
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = pixels + i * width;
        uint8_t* dst = frame + (y + i) * frame_width + x;
        for (int j = 0; j < width; ++j) {
            const uint8_t d = dst[j];
            dst[j] = src[j] == key ? colour : d;
        }
    }
}

void blit_opaque(int picture, int x, int y, uint8_t* frame) {
    const Picture& p = *picture_table[picture];
    // Rows above the frame are skipped; the other edges are the caller's.
    for (int i = y < 0 ? -y : 0; i < p.height; ++i)
        std::memcpy(frame + (y + i) * hi_width + x, p.pixels + i * p.width, static_cast<size_t>(p.width));
}

void blit_opaque_half(int picture, int x, int y, uint8_t* frame) {
    const Picture& p = *picture_table[picture];
    for (int i = y < 0 ? -2 * y : 0; i < p.height; i += 2) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i / 2) * lo_width + x;
        for (int j = 0; j < p.width; j += 2) dst[j / 2] = src[j];
    }
}

void blit_dimmed(int picture, int x, int y, uint8_t* frame, int brightness) {
    const Picture& p = *picture_table[picture];
    int m = brightness + 1;
    for (int i = 0; i < p.height; ++i) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i) * hi_width + x;
        for (int j = 0; j < p.width; ++j) dst[j] = static_cast<uint8_t>((src[j] * m) >> 8);
    }
}

void blit_dimmed_half(int picture, int x, int y, uint8_t* frame, int brightness) {
    const Picture& p = *picture_table[picture];
    int m = brightness + 1;
    for (int i = 0; i < p.height; i += 2) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i / 2) * lo_width + x;
        for (int j = 0; j < p.width; j += 2) dst[j / 2] = static_cast<uint8_t>((src[j] * m) >> 8);
    }
}

// Sinks one index down its own ramp: the eight 16-step colour ramps stop at their black base,
// the upper gray ramp (steps of 8 per amount) leaves the frame alone once it would leave it.
static void fade_pixel(uint8_t c, int amount, uint8_t* dst) {
    if (c == key) return;
    if (c < 128) {
        *dst = (c & 15) < amount ? static_cast<uint8_t>(c & 0xF0) : static_cast<uint8_t>(c - amount);
    } else if (c - 8 * amount >= 128) {
        *dst = static_cast<uint8_t>(c - 8 * amount);
    }
}

void blit_faded(int picture, int x, int y, uint8_t* frame, int amount) {
    const Picture& p = *picture_table[picture];
    if (amount > 16) amount = 16;
    for (int i = 0; i < p.height; ++i) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i) * hi_width + x;
        for (int j = 0; j < p.width; ++j) fade_pixel(src[j], amount, dst + j);
    }
}

void blit_faded_half(int picture, int x, int y, uint8_t* frame, int amount) {
    const Picture& p = *picture_table[picture];
    if (amount > 16) amount = 16;
    for (int i = 0; i < p.height; i += 2) {
        const uint8_t* src = p.pixels + i * p.width;
        uint8_t* dst = frame + (y + i / 2) * lo_width + x;
        for (int j = 0; j < p.width; j += 2) fade_pixel(src[j], amount, dst + j / 2);
    }
}

// Keyed copy of a w x h picture (source step `step`) clipped on all four edges of a W x H frame.
static void keyed_clipped(const Picture& p, int w, int h, int step, int x, int y, uint8_t* frame, int fw, int fh) {
    if (x >= fw || y >= fh) return;
    int first_col = 0, end_col = w;
    if (x < 0) {
        if (x + w <= 0) return;
        first_col = -x;
    }
    if (x + w > fw) end_col = fw - x;
    int first_row = 0, end_row = h;
    if (y < 0) {
        if (y + h <= 0) return;
        first_row = -y;
    }
    if (y + h > fh) end_row = fh - y;
    if (first_row >= end_row) return;
    for (int i = first_row; i < end_row; ++i) {
        const uint8_t* src = p.pixels + step * i * p.width;
        uint8_t* dst = frame + (y + i) * fw + x;
        for (int j = first_col; j < end_col; ++j)
            if (src[step * j] != key) dst[j] = src[step * j];
    }
}

void blit_keyed_clipped(int picture, int x, int y, uint8_t* frame) {
    const Picture& p = *picture_table[picture];
    keyed_clipped(p, p.width, p.height, 1, x, y, frame, hi_width, hi_height);
}

// Half size here drops a last odd row and column, unlike the other half-size forms.
void blit_keyed_clipped_half(int picture, int x, int y, uint8_t* frame) {
    const Picture& p = *picture_table[picture];
    keyed_clipped(p, p.width / 2, p.height / 2, 2, x, y, frame, lo_width, lo_height);
}
