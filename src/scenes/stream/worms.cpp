#include "scenes/stream/worms.h"

#include <cmath>

#include "core/rates.h"
#include "core/trig.h"
#include "core/turns.h"
#include "gfx2d/glow_ball.h"
#include "scenes/stream/testing.h"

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

const WormsForm form_hi = {
    .cx = 320,
    .cy = 240,
    .ring = 100,
    .amplitude = 45,
    .growth = 0.04,
    .rise = rate_0_06,
    .head_factor = 160,
    .tail_factor = 20.5,
    .tail_step = 4.5,
    .start_y = 500,
    .start_base = 55.0,
    .ball = glow_ball_hi,
};
const WormsForm form_lo = {
    .cx = 160,
    .cy = 120,
    .ring = 50,
    .amplitude = 22.5,
    .growth = 0.02,
    .rise = rate_0_03,
    .head_factor = 80,
    .tail_factor = 10.25,
    .tail_step = 2.25,
    .start_y = 250,
    .start_base = 27.5,
    .ball = glow_ball_lo,
};

WormsState state_hi, state_lo;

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
    if (s.spin > turn::full) s.spin -= turn::full;

    if (s.facing) {
        s.pulse += ms * 0.004;
        if (s.pulse > turn::full) {
            s.pulse -= turn::full;
            s.growing = 1;
        }
        s.radius = cosine(s.pulse) * f.amplitude + s.base;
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
        double a = k * turn::eighth + s.spin;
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
            head.x = cosine(a) * f.ring + f.cx;
            head.z = sine(a) * 10 + 25;
        } else if (!s.facing) {
            head.x = cosine(a) * f.ring + f.cx;
            head.z = sine(a) * 10 * s.tilt + 25;
            head.y = sine(a) * f.ring * (1 - s.tilt) + f.cy;
        } else {
            head.x = cosine(a) * s.radius + f.cx;
            head.y = sine(a) * s.radius + f.cy;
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
