#include "scenes/stream/worms.h"

#include <cmath>

#include "gfx2d/glow_ball.h"

namespace {

struct WormsForm {
    double cx, cy;
    double ring;            // radius while rising and tilting
    double amplitude;       // of the radius pulse
    double growth;          // base radius per ms once the first pulse is over
    double rise;            // per ms
    double head_factor;
    double tail_factor;     // of ball 31
    double tail_step;
    double start_y;         // below the bottom edge
    double start_base;
    void (*ball)(uint8_t* frame, float x, float y, float r);
};

struct WormsState {
    Vec4 balls[256];
    double spin, pulse, tilt, radius, base;
    int facing, growing;
};

const WormsForm form_hi = {320, 240, 100, 45, 0.04, 0.05999999999879999, 160, 20.5, 4.5, 500, 55.0, glow_ball_hi};
const WormsForm form_lo = {160, 120, 50, 22.5, 0.02, 0.030000000003, 80, 10.25, 2.25, 250, 27.5, glow_ball_lo};

WormsState state_hi, state_lo;

const double full_turn = 6.283184;

int worms_prepare(const WormsForm& f, WormsState& s) {
    for (Vec4& b : s.balls) b = {0, f.start_y, 50, 0};
    s.spin = 0;
    s.pulse = 0;
    s.tilt = 1.0;
    // The pulse starts at its top, amplitude + base, which is the ring the tilt ends on; the first
    // facing frame reads it before the pulse has moved.
    s.radius = f.amplitude + f.start_base;
    s.base = f.start_base;
    s.facing = 0;
    s.growing = 0;
    return 1;
}

void worms_layer(const WormsForm& f, WormsState& s, int t, int ms, uint8_t* frame) {
    s.spin += ms * 0.002;
    if (s.spin > full_turn) s.spin -= full_turn;

    if (s.facing) {
        s.pulse += ms * 0.004;
        if (s.pulse > full_turn) {
            s.pulse -= full_turn;
            s.growing = 1;
        }
        s.radius = std::cos(s.pulse) * f.amplitude + s.base;
        if (s.growing) s.base += ms * f.growth;
    } else if (t >= 28000) {
        s.tilt -= ms * 0.001;
        if (s.tilt < 0) {
            s.tilt = 0;
            s.facing = 1;
        }
    }

    for (int k = 0; k < 8; ++k) {
        Vec4* worm = s.balls + 32 * k;
        double a = k * 0.785398 + s.spin;
        // Every ball takes its predecessor's place; oldest and smallest first.
        double factor = f.tail_factor;
        for (int b = 30; b >= 0; --b) {
            Vec4& next = worm[b + 1];
            next.x = worm[b].x;
            next.y = worm[b].y;
            next.z = worm[b].z;
            f.ball(frame, static_cast<float>(next.x), static_cast<float>(next.y), static_cast<float>(factor / next.z));
            factor += f.tail_step;
        }
        Vec4& head = worm[0];
        if (t < 28000) {
            head.y -= ms * f.rise;
            if (head.y < f.cy) head.y = f.cy;
            head.x = std::cos(a) * f.ring + f.cx;
            head.z = std::sin(a) * 10 + 25;
        } else if (!s.facing) {
            head.x = std::cos(a) * f.ring + f.cx;
            head.z = std::sin(a) * 10 * s.tilt + 25;
            head.y = std::sin(a) * f.ring * (1 - s.tilt) + f.cy;
        } else {
            head.x = std::cos(a) * s.radius + f.cx;
            head.y = std::sin(a) * s.radius + f.cy;
            head.z = 25;
        }
        f.ball(frame, static_cast<float>(head.x), static_cast<float>(head.y), static_cast<float>(f.head_factor / head.z));
    }
}

}  // namespace

int worms_prepare_hi() { return worms_prepare(form_hi, state_hi); }
int worms_prepare_lo() { return worms_prepare(form_lo, state_lo); }

int worms_layer_hi(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    worms_layer(form_hi, state_hi, time_ms, delta_ms, frame);
    return 0;
}

int worms_layer_lo(int time_ms, int, int delta_ms, float, uint8_t* frame) {
    worms_layer(form_lo, state_lo, time_ms, delta_ms, frame);
    return 0;
}

const Vec4& worms_ball_for_tests(int hi_res, int ball) { return (hi_res ? state_hi : state_lo).balls[ball]; }
double worms_ring_radius_for_tests(int hi_res) { return (hi_res ? state_hi : state_lo).radius; }
