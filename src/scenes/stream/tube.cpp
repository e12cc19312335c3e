#include "scenes/stream/tube.h"

#include <cmath>
#include <cstring>

#include "core/flashing.h"
#include "core/mode.h"
#include "core/numeric.h"
#include "core/random.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx3d/line.h"

Vec4 tube_offset = {0.0, 0.0, -2048.0, 1.0};
Vec4 tube_angles = {0.0, 0.0, 0.0, 1.0};

static Vec4 points[tube_point_count];
static Vec4 camera[tube_point_count];
static Vec4 projected[tube_point_count];
static Matrix4 tube_matrix;

// Each camera layer notices its scene's first frame by the scene start and runs until its
// angle reaches its limit.
struct CameraMove {
    int last_scene_start;
    int active;
};
struct CameraMoves {
    CameraMove turn_back = {-1, 0};
    CameraMove full_turn = {-1, 0};
    CameraMove roll = {-1, 0};
};
static CameraMoves moves;
static CameraMove& turn_back = moves.turn_back;
static CameraMove& full_turn = moves.full_turn;
static CameraMove& roll = moves.roll;

const Vec4* tube_points() { return points; }

int tube_prepare() {
    double t = 0.0;
    for (int a = 0; a < tube_slices; ++a) {
        const double ax = 128 * cosine(t), ay = 128 * sine(t);
        const double bx = 128 * cosine(t + turn::half), by = 128 * sine(t + turn::half);
        double b = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double rx = 32 * cosine(b), ry = 32 * sine(b);
            points[16 * a + k] = {ax + rx, ay + ry, 32.0 * a, 1.0};
            points[16 * a + 8 + k] = {bx + rx, by + ry, 32.0 * a, 1.0};
            b += turn::eighth;
        }
        t += 0.09817475;
        if (t > turn::full) t -= turn::full;
    }
    tube_offset = {0.0, 0.0, -2048.0, 1.0};
    tube_angles = {0.0, 0.0, 0.0, 1.0};
    moves = CameraMoves{};
    matrix_identity(&tube_matrix);
    return 1;
}

int tube_point_intensity(const Vec4& cam, const Vec4& proj) {
    if (!(proj.w > 0) || !(cam.z < 512)) return -1;
    return 255 - (trunc_int(std::fabs(cam.z * 0.498046875)) & 255);
}

template <int W, int H>
static int tube_layer(int delta_ms, uint8_t* frame) {
    // Half a turn of the helix is 1024 deep, so the wrap does not show.
    tube_offset.z -= delta_ms * 0.5;
    if (tube_offset.z <= -3072) tube_offset.z += 1024;

    matrix_identity(&tube_matrix);
    matrix_rotate(&tube_matrix, &tube_angles);
    matrix_translate(&tube_matrix, &tube_offset);
    transform_vertices_from(&tube_matrix, points, camera, tube_point_count);

    matrix_identity(&tube_matrix);
    matrix_perspective(&tube_matrix, 1.0471973f, 1.0f, 512.0f);
    transform_vertices_from(&tube_matrix, camera, projected, tube_point_count);

    static int intensity[tube_point_count];
    static float sx[tube_point_count], sy[tube_point_count];
    for (int n = 0; n < tube_point_count; ++n) {
        intensity[n] = tube_point_intensity(camera[n], projected[n]);
        if (intensity[n] < 0) continue;
        const double x = projected[n].x / projected[n].w + 320;
        const double y = projected[n].y / projected[n].w + 240;
        sx[n] = static_cast<float>(W == mode_hi.width ? x : x * 0.5);
        sy[n] = static_cast<float>(W == mode_hi.width ? y : y * 0.5);
    }

    const float lengthwise_w = W == mode_hi.width ? 1.0f : 0.5f;
    const float ring_w = W == mode_hi.width ? 2.0f : 1.0f;
    for (int i = 0; i < tube_slices - 1; ++i)
        for (int k = 0; k < 8; ++k)
            for (int r = 0; r < 2; ++r) {
                const int p = 16 * i + 8 * r + k;
                if (intensity[p] < 0) continue;
                const int next_slice = p + 16;
                if (intensity[next_slice] >= 0)
                    draw_line(frame, sx[p], sy[p], sx[next_slice], sy[next_slice], intensity[p],
                              intensity[next_slice], lengthwise_w, W, H);
                const int next_on_ring = 16 * i + 8 * r + (k + 1) % 8;
                if (intensity[next_on_ring] >= 0)
                    draw_line(frame, sx[p], sy[p], sx[next_on_ring], sy[next_on_ring], intensity[p],
                              intensity[next_on_ring], ring_w, W, H);
            }
    return 0;
}

int tube_layer_hi(int, int, int delta_ms, float, uint8_t* frame) { return tube_layer<mode_hi.width, mode_hi.height>(delta_ms, frame); }
int tube_layer_lo(int, int, int delta_ms, float, uint8_t* frame) { return tube_layer<mode_lo.width, mode_lo.height>(delta_ms, frame); }

// True when the move should run this frame: on its scene's first frame, and after that until
// it has reached its limit.
static bool camera_move_runs(CameraMove* move, int scene_start_ms) {
    if (scene_start_ms != move->last_scene_start) {
        move->last_scene_start = scene_start_ms;
        move->active = 1;
        return true;
    }
    return move->active != 0;
}

int tube_turn_back_layer(int, int scene_start_ms, int delta_ms, float, uint8_t*) {
    if (!camera_move_runs(&turn_back, scene_start_ms)) return 0;
    tube_angles.y -= delta_ms * 0.01;
    if (tube_angles.y < -turn::half) {
        tube_angles.y = -turn::half;
        turn_back.active = 0;
    }
    return 0;
}

int tube_full_turn_layer(int, int scene_start_ms, int delta_ms, float, uint8_t*) {
    if (!camera_move_runs(&full_turn, scene_start_ms)) return 0;
    tube_angles.y += delta_ms * 0.01;
    if (tube_angles.y > turn::half) {
        tube_angles.y = -turn::half;  // the same orientation as +half a turn
        full_turn.active = 0;
    }
    return 0;
}

int tube_roll_layer(int, int scene_start_ms, int delta_ms, float, uint8_t*) {
    if (scene_start_ms != roll.last_scene_start) {
        roll.last_scene_start = scene_start_ms;
        roll.active = 1;
        tube_angles.x = 0 - delta_ms * 0.01;  // a new scene rolls again from level
    } else if (roll.active) {
        tube_angles.x -= delta_ms * 0.01;
    }
    if (tube_angles.x < -turn::full) {
        tube_angles.x = -turn::full;
        roll.active = 0;
    }
    return 0;
}

int tube_shake_layer(int, int, int, float, uint8_t*) {
    tube_angles.x = 0;
    tube_angles.y = 0;
    tube_angles.z = 0;
    const int r1 = show_rand();
    tube_offset.x = 64 - r1 / 32767.0 * 128;
    const int r2 = show_rand();
    tube_offset.y = 64 - r2 / 32767.0 * 128;
    return 0;
}

// Per mode: the frame and the runs' lengths, (r AND length_mask) + min_length.
struct NoiseForm {
    Mode mode;
    int length_mask, min_length;
};

static constexpr NoiseForm noise_hi = {.mode = mode_hi, .length_mask = 15, .min_length = 8};
static constexpr NoiseForm noise_lo = {.mode = mode_lo, .length_mask = 7, .min_length = 4};

// Reduced form: only every eighth row takes the noise (an eighth of any area, too little to
// count as a flash); the rest keeps the tube's last picture. The draws stay the same.
static constexpr int reduced_noise_row_step = 8;

// Random runs of random colours; the last column of each row is left as it was.
static int noise_layer(const NoiseForm& f, uint8_t* frame) {
    const int width = f.mode.width;
    const int last = width - 2;  // the last column written
    const int row_step = flashing_form.reduced ? reduced_noise_row_step : 1;
    for (int y = 0; y < f.mode.height; ++y) {
        const bool written = y % row_step == 0;
        uint8_t* row = frame + y * width;
        int x = 0;
        while (x <= last) {
            int length = (show_rand() & f.length_mask) + f.min_length;
            if (x + length - 1 > last) length = last - x + 1;
            const uint8_t colour = static_cast<uint8_t>(show_rand() & 255);
            if (written) std::memset(row + x, colour, length);
            x += length;
        }
    }
    return 0;
}

int noise_layer_hi(int, int, int, float, uint8_t* frame) { return noise_layer(noise_hi, frame); }
int noise_layer_lo(int, int, int, float, uint8_t* frame) { return noise_layer(noise_lo, frame); }
