#include "scenes/module/scroller.h"

#include <cstdint>
#include <cstring>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/bytes.h"

static constexpr int line_count = 28;
static constexpr int line_length = 34;
static constexpr int glyph_width = 9;
static constexpr int glyph_height = 14;
static constexpr int glyph_bytes = glyph_width * glyph_height;
static constexpr int glyph_codes = 128;
static constexpr uint8_t ink = 0xFF;

// Position j owns the font cell at column 9j; the closing blank has no cell.
static const char character_set[] = "abcdefghijklmnopqrstuvwxyz().:,?!@_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/\\ ";
static constexpr int character_count = 74;
static_assert(sizeof(character_set) == character_count + 1);

static constexpr int text_x = 7;
static constexpr int text_y = 220;
static constexpr uint8_t text_colour = 15;
static constexpr int reveal_ms = 50;
static constexpr int reveal_steps = line_length / 2;

// Entry 28 repeats the closing line, so the last advance of the show keeps it standing.
// The line table, the buffers in the arena and where the reveal stands; the preparation starts
// a fresh one.
struct ScrollerState {
    const char* line_table[line_count + 1] = {};
    char* line_buffer = nullptr;
    uint8_t* font_pixels = nullptr;
    const uint8_t** glyph_table = nullptr;
    int line_index = 0;
    int reveal_count = 0;
    int last_scroll_row = -1;
    int accumulator_ms = 0;
};
static ScrollerState scroller;
static const char* (&line_table)[line_count + 1] = scroller.line_table;
static char*& line_buffer = scroller.line_buffer;
static uint8_t*& font_pixels = scroller.font_pixels;
static const uint8_t**& glyph_table = scroller.glyph_table;
static int& line_index = scroller.line_index;
static int& reveal_count = scroller.reveal_count;
static int& last_scroll_row = scroller.last_scroll_row;
static int& accumulator_ms = scroller.accumulator_ms;

static int first_position(int code) {
    for (int j = 0; j < character_count; ++j)
        if (static_cast<uint8_t>(character_set[j]) == code) return j;
    return -1;
}

int scroller_prepare() {
    scroller = ScrollerState{};
    for (int i = 0; i < line_count; ++i) line_table[i] = scroll_lines[i];
    line_table[line_count] = scroll_lines[line_count - 1];

    line_buffer = static_cast<char*>(arena_alloc(line_length + 1));
    if (!line_buffer) return 0;
    std::memset(line_buffer, ' ', line_length);
    line_buffer[line_length] = 0;

    const uint8_t* font = asset_font();
    int width = static_cast<int>(read_u32(font));
    int height = static_cast<int>(read_u32(font + 4));
    const uint8_t* bits = font + 8;
    int pixels = arena_bytes(width, height);
    font_pixels = static_cast<uint8_t*>(arena_alloc(pixels));
    if (!font_pixels) return 0;
    int whole = pixels / 8;
    for (int b = 0; b < whole; ++b)
        for (int k = 0; k < 8; ++k) font_pixels[8 * b + k] = (bits[b] & (0x80 >> k)) ? ink : 0;
    for (int k = 0; k < pixels % 8; ++k) font_pixels[8 * whole + k] = (bits[whole] & (0x80 >> k)) ? ink : 0;

    glyph_table = static_cast<const uint8_t**>(arena_alloc_aligned(glyph_codes * static_cast<int32_t>(sizeof(const uint8_t*))));
    if (!glyph_table) return 0;
    for (int code = 0; code < glyph_codes; ++code) {
        int j = first_position(code);
        if (j < 0 || j == character_count - 1) {
            glyph_table[code] = nullptr;
            continue;
        }
        uint8_t* glyph = static_cast<uint8_t*>(arena_alloc(glyph_bytes));
        if (!glyph) return 0;
        for (int r = 0; r < glyph_height; ++r)
            std::memcpy(glyph + r * glyph_width, font_pixels + r * width + glyph_width * j, glyph_width);
        glyph_table[code] = glyph;
    }
    return 1;
}

static const uint8_t* glyph_of(char c) {
    uint8_t code = static_cast<uint8_t>(c);
    return code < glyph_codes ? glyph_table[code] : nullptr;
}

// Each ink pixel of a glyph becomes a K x K block of a frame K times the 320 x 240 space. The
// scale is a constant so the block's stores are fixed offsets: this runs every frame.
template <int K>
static void text_draw_scaled(uint8_t* frame, int x, int y, uint8_t colour, const char* text) {
    constexpr int width = K * mode_lo.width;
    for (int cell = 0; text[cell]; ++cell) {
        const uint8_t* glyph = glyph_of(text[cell]);
        if (!glyph) continue;
        uint8_t* origin = frame + K * y * width + K * (x + glyph_width * cell);
        for (int r = 0; r < glyph_height; ++r)
            for (int c = 0; c < glyph_width; ++c) {
                if (glyph[r * glyph_width + c] != ink) continue;
                uint8_t* p = origin + K * r * width + K * c;
                for (int dy = 0; dy < K; ++dy)
                    for (int dx = 0; dx < K; ++dx) p[dy * width + dx] = colour;
            }
    }
}

void text_draw_hi(uint8_t* frame, int x, int y, uint8_t colour, const char* text) {
    text_draw_scaled<mode_hi.scale>(frame, x, y, colour, text);
}
void text_draw_lo(uint8_t* frame, int x, int y, uint8_t colour, const char* text) {
    text_draw_scaled<mode_lo.scale>(frame, x, y, colour, text);
}

static bool is_scroll_row(int row) { return row == 15 || row == 31 || row == 47 || row == 63; }

void scroller_frame(uint8_t* frame, int row, int delta_ms, const Mode& mode) {
    if (row != last_scroll_row) {
        last_scroll_row = row;
        if (is_scroll_row(row)) {
            line_index = line_index == line_count ? 0 : line_index + 1;
            reveal_count = 0;
        }
    }
    // One step a frame at most: a slow frame leaves the rest in the accumulator.
    accumulator_ms += delta_ms;
    if (accumulator_ms > reveal_ms) {
        ++reveal_count;
        if (reveal_count <= reveal_steps) {
            const char* line = line_table[line_index];
            for (int i = 0; i < reveal_count; ++i) {
                line_buffer[i] = line[i];
                line_buffer[line_length - 1 - i] = line[line_length - 1 - i];
            }
        }
        accumulator_ms -= reveal_ms;
    }
    (mode.scale == mode_hi.scale ? text_draw_hi : text_draw_lo)(frame, text_x, text_y, text_colour, line_buffer);
}

int scroller_line_index() { return line_index; }
int scroller_reveal_count() { return reveal_count; }
const char* scroller_text() { return line_buffer; }
const uint8_t* scroller_glyph(int code) { return glyph_table && code >= 0 && code < glyph_codes ? glyph_table[code] : nullptr; }
