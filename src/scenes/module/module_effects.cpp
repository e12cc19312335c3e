#include "scenes/module/module_effects.h"

#include <cstring>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/random.h"
#include "gfx2d/pictures.h"
#include "scenes/module/module_wasm.h"

// Module palette: 128 is the sky, 254 a trail's red, 32 black, 37 to 40 the greens.
static constexpr uint8_t sky = 128;
static constexpr uint8_t trail_red = 254;
static constexpr uint8_t ground_edge = 32;
static constexpr uint8_t ground_green = 40;

static constexpr int ground_line = 180;
static constexpr int walk_y = 149;  // feet of the 31-row half-size elves on the ground line
static constexpr int burst_y = 60;
static constexpr int santa_x = 134;
static constexpr int santa_shouting_y = 93;
static constexpr int santa_standing_y = 109;

// The five burst pieces are pictures in a row, head first, and their mirror images after them.
static constexpr int piece_first = picture_piece_head;
static constexpr int piece_mirrored_first = picture_piece_head_mirrored;

// Each form walks its elves' legs on its own count.
struct WinterState {
    int walk_counter;
};

// The strips in the arena, the elves and both forms' walks; the preparation starts a fresh one.
struct WinterScene {
    uint8_t* ground = nullptr;
    uint8_t* trail_current = nullptr;
    uint8_t* trail_spare = nullptr;
    Elf elves[elf_count] = {};
    int next_elf = 0;
    int last_trigger_row = -1;
    WinterState state_hi = {}, state_lo = {};
};
static WinterScene winter;
static uint8_t*& ground = winter.ground;
static uint8_t*& trail_current = winter.trail_current;
static uint8_t*& trail_spare = winter.trail_spare;
static Elf (&elves)[elf_count] = winter.elves;
static int& next_elf = winter.next_elf;
static int& last_trigger_row = winter.last_trigger_row;
static WinterState& state_hi = winter.state_hi;
static WinterState& state_lo = winter.state_lo;

// Per mode: the frame, how a 320-wide strip reaches it, and the blitters of the sprites (keyed,
// clipped) and of Santa (keyed), at positions of the 320 x 240 space times the mode's scale.
struct WinterForm {
    Mode mode;
    void (*strip)(const uint8_t* src, int rows, int top, uint8_t* frame);
    void (*sprite)(int picture, int x, int y, uint8_t* frame);
    void (*santa)(int picture, int x, int y, uint8_t* frame);
};

int module_effects_prepare() {
    winter = WinterScene{};
    ground = static_cast<uint8_t*>(arena_alloc(trail_width * ground_height));
    if (!ground) return 0;
    trail_current = static_cast<uint8_t*>(arena_alloc(trail_width * trail_height));
    if (!trail_current) return 0;
    trail_spare = static_cast<uint8_t*>(arena_alloc(trail_width * trail_height));
    if (!trail_spare) return 0;

    std::memset(trail_current, sky, trail_width * trail_height);
    std::memset(trail_spare, sky, trail_width * trail_height);
    std::memset(ground, ground_edge, trail_width);
    // One draw per byte in storage order, so the grass is the same on every run.
    for (int i = trail_width; i < trail_width * ground_height; ++i)
        ground[i] = static_cast<uint8_t>(ground_green - (show_rand() & 3));

    static const double start_x[elf_count] = {-36, 98, 221, 319};
    static const int32_t start_dir[elf_count] = {1, 0, 1, 0};
    for (int e = 0; e < elf_count; ++e) {
        elves[e] = Elf{};
        elves[e].x[0] = start_x[e];
        elves[e].dir[0] = start_dir[e];
        elves[e].speed[0] = 1.0;
        elves[e].vy[0] = 1.0;
        elves[e].state = elf_walking;
    }
    return 1;
}

static bool is_trigger_row(int row) { return row >= 0 && row <= 56 && row % 8 == 0; }

static void burst(Elf& e) {
    static const double burst_vy[elf_pieces] = {-1.0, -0.5, 1.0, -0.5, 1.0};
    static const int32_t dir_right[elf_pieces] = {1, 1, 1, 0, 0};
    for (int i = 0; i < elf_pieces; ++i) {
        e.y[i] = burst_y;
        e.x[i] = e.x[0];
        e.alive[i] = 1;
    }
    for (int i = 0; i < elf_pieces; ++i) e.depth[i] = 2.0 + double(18 * show_rand()) / 32767.0;
    int right = e.dir[0] == 1;
    for (int i = 0; i < elf_pieces; ++i) {
        e.speed[i] = 1.0;
        e.vy[i] = burst_vy[i];
        e.dir[i] = right ? dir_right[i] : 1 - dir_right[i];
        e.mirror[i] = right;
    }
    e.state = elf_scattered;
}

// One frame of a scattered elf's pieces; the elf walks in again once all have landed.
static void move_pieces(Elf& e, double d) {
    int in_flight = 0;
    for (int i = 0; i < elf_pieces; ++i) {
        in_flight += e.alive[i];
        if (!e.alive[i]) continue;
        if (e.dir[i] == 1) {
            e.x[i] += d * e.speed[i];
            if (e.x[i] > 317) {
                e.x[i] = 317;
                e.dir[i] = 0;
                e.mirror[i] ^= 1;
            }
        } else {
            e.x[i] -= d * e.speed[i];
            if (e.x[i] < 2) {
                e.x[i] = 2;
                e.dir[i] = 1;
                e.mirror[i] ^= 1;
            }
        }
        e.vy[i] += d * 0.02;
        if (e.vy[i] > 2) e.vy[i] = 2;
        e.y[i] += d * e.vy[i];
        if (e.y[i] > e.depth[i] + ground_line) {
            e.y[i] = e.depth[i] + ground_line;
            e.alive[i] = 0;
            // The ground strip stands in for a 320-wide frame; the stamp picks by direction.
            int picture = (e.dir[i] == 1 ? piece_mirrored_first : piece_first) + i;
            blit_keyed_clipped_half(picture, trunc_int(e.x[i]), trunc_int(e.depth[i]), ground);
        }
        trail_dot(trunc_int(e.x[i]), trunc_int(e.y[i]));
    }
    if (in_flight == 0) {
        if (show_rand() & 1) {
            e.x[0] = -36;
            e.dir[0] = 1;
        } else {
            e.x[0] = 319;
            e.dir[0] = 0;
        }
        e.speed[0] = 1.0;
        e.vy[0] = 1.0;
        e.state = elf_walking;
    }
}

void elves_update(int frame_ms, int row) {
    double d = frame_ms * 0.2;
    if (row != last_trigger_row) {
        last_trigger_row = row;
        if (is_trigger_row(row) && elves[next_elf].state == elf_walking) {
            elves[next_elf].state = elf_rising;
            next_elf = (next_elf + 1) & 3;
        }
    }
    for (Elf& e : elves) {
        if (e.state == elf_scattered) {
            move_pieces(e, d);
            continue;
        }
        if (e.dir[0] == 1) {
            e.x[0] += d;
            if (e.x[0] > 319) {
                e.x[0] = 319;
                e.dir[0] = 0;
            }
        } else {
            e.x[0] -= d;
            if (e.x[0] < -36) {
                e.x[0] = -36;
                e.dir[0] = 1;
            }
        }
        if (e.state == elf_rising) {
            e.y[0] -= d;
            if (e.y[0] <= burst_y) burst(e);
        } else {
            e.y[0] = walk_y;
        }
    }
}

void trail_dot(int x, int y) {
    if (x < 2 || x > 317 || y < 2 || y > 177) return;
    for (int r = y - 1; r <= y + 1; ++r) std::memset(trail_current + r * trail_width + x - 1, trail_red, 3);
}

// Each inner pixel of the spare buffer becomes the mean of its eight neighbours; the outermost
// rows and columns are never written, so they stay sky.
static void blur_and_swap() {
    for (int y = 1; y < trail_height - 1; ++y) {
        const uint8_t* up = trail_current + (y - 1) * trail_width;
        const uint8_t* mid = up + trail_width;
        const uint8_t* down = mid + trail_width;
        uint8_t* out = trail_spare + y * trail_width;
#if defined(__wasm_simd128__)
        blur_row_simd(up, mid, down, out, trail_width);
        continue;
#endif
        for (int x = 1; x < trail_width - 1; ++x) {
            int sum = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] + down[x] + down[x + 1];
            out[x] = static_cast<uint8_t>(sum >> 3);
        }
    }
    uint8_t* t = trail_current;
    trail_current = trail_spare;
    trail_spare = t;
}

// A 320-wide buffer of `rows` rows into the frame from row `top` of the 320 x 240 space: doubled
// into the 640-wide frame, copied into the 320-wide one.
static void strip_doubled(const uint8_t* src, int rows, int top, uint8_t* frame) {
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * trail_width;
        uint8_t* dst = frame + (2 * top + 2 * y) * mode_hi.width;
#if defined(__wasm_simd128__)
        double_row_simd(s, dst, trail_width);
        std::memcpy(dst + mode_hi.width, dst, mode_hi.width);
        continue;
#endif
        for (int x = 0; x < trail_width; ++x) {
            dst[2 * x] = s[x];
            dst[2 * x + 1] = s[x];
        }
        std::memcpy(dst + mode_hi.width, dst, mode_hi.width);
    }
}

static void strip_copied(const uint8_t* src, int rows, int top, uint8_t* frame) {
    std::memcpy(frame + top * mode_lo.width, src, trail_width * rows);
}

static void santa_full(int picture, int x, int y, uint8_t* frame) { blit_keyed(picture, x, y, frame, mode_hi.width); }

static const WinterForm form_hi = {
    .mode = mode_hi,
    .strip = strip_doubled,
    .sprite = blit_keyed_clipped,
    .santa = santa_full,
};
static const WinterForm form_lo = {
    .mode = mode_lo,
    .strip = strip_copied,
    .sprite = blit_keyed_clipped_half,
    .santa = blit_keyed_half,
};

static void trail_field_show(const WinterForm& f, uint8_t* frame) {
    blur_and_swap();
    f.strip(trail_current, trail_height, 0, frame);
    f.strip(ground, ground_height, ground_line, frame);
}

// The picture of one elf or piece and its top-left corner in the 320 x 240 space.
struct Sprite {
    int picture;
    double x, y;
};

// Fills `out` with what the elves show this frame, in drawing order; returns the count.
static int elf_sprites(int walk_counter, Sprite* out) {
    int n = 0;
    for (const Elf& e : elves) {
        if (e.state == elf_walking) {
            bool first_half = walk_counter <= 7;
            if (e.dir[0] == 1)
                out[n++] = first_half ? Sprite{picture_elf_right_standing, e.x[0] - 3, e.y[0]}
                                      : Sprite{picture_elf_right_striding, e.x[0], e.y[0]};
            else
                out[n++] = first_half ? Sprite{picture_elf_left_striding, e.x[0], e.y[0]}
                                      : Sprite{picture_elf_left_standing, e.x[0] + 3, e.y[0]};
        } else if (e.state == elf_rising) {
            out[n++] = Sprite{e.dir[0] == 1 ? picture_elf_right_arms_up : picture_elf_left_arms_up, e.x[0], e.y[0]};
        } else {
            for (int i = 0; i < elf_pieces; ++i)
                if (e.alive[i] == 1)
                    out[n++] = Sprite{(e.mirror[i] == 1 ? piece_mirrored_first : piece_first) + i, e.x[i], e.y[i]};
        }
    }
    return n;
}

static void elves_draw(const WinterForm& f, WinterState& st, uint8_t* frame) {
    Sprite sprites[elf_count * elf_pieces];
    int n = elf_sprites(st.walk_counter, sprites);
    const int k = f.mode.scale;
    for (int i = 0; i < n; ++i)
        f.sprite(sprites[i].picture, k * trunc_int(sprites[i].x), k * trunc_int(sprites[i].y), frame);
    st.walk_counter = (st.walk_counter + 1) & 15;
}

static bool santa_shouts(int row) {
    static const uint8_t shout_rows[] = {0, 2, 4, 8, 10, 12, 16, 18, 20, 22, 24,
                                         32, 34, 36, 40, 42, 44, 48, 50, 52, 54, 56};
    for (uint8_t r : shout_rows)
        if (row == r) return true;
    return false;
}

static void santa_draw(const WinterForm& f, int row, uint8_t* frame) {
    const int k = f.mode.scale;
    if (santa_shouts(row))
        f.santa(picture_santa_shouting, k * santa_x, k * santa_shouting_y, frame);
    else
        f.santa(picture_santa_standing, k * santa_x, k * santa_standing_y, frame);
}

static void intro_frame(const WinterForm& f, int row, uint8_t* frame) {
    const Mode& m = f.mode;
    if (row < 7) {
        std::memset(frame, sky, m.width * m.height);
        return;
    }
    std::memset(frame, sky, m.width * m.scale * ground_line);
    f.strip(ground, ground_height, ground_line, frame);
    if (row >= 15) f.santa(picture_santa_standing, m.scale * santa_x, m.scale * santa_standing_y, frame);
}

void trail_field_show_hi(uint8_t* frame) { trail_field_show(form_hi, frame); }
void trail_field_show_lo(uint8_t* frame) { trail_field_show(form_lo, frame); }
void elves_draw_hi(uint8_t* frame) { elves_draw(form_hi, state_hi, frame); }
void elves_draw_lo(uint8_t* frame) { elves_draw(form_lo, state_lo, frame); }
void santa_draw_hi(int row, uint8_t* frame) { santa_draw(form_hi, row, frame); }
void santa_draw_lo(int row, uint8_t* frame) { santa_draw(form_lo, row, frame); }
void intro_frame_hi(int, int, int row, uint8_t* frame) { intro_frame(form_hi, row, frame); }
void intro_frame_lo(int, int, int row, uint8_t* frame) { intro_frame(form_lo, row, frame); }

const Elf* elves_view() { return elves; }
int next_elf_view() { return next_elf; }
const uint8_t* trail_field_view() { return trail_current; }
const uint8_t* ground_strip_view() { return ground; }
