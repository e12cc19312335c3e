#include "platform/heard_clock.h"

#include <algorithm>
#include <cmath>

HeardClock heard_clock_make(int rate, int block) {
    HeardClock c;
    c.rate_per_ns = rate * 1e-9;
    c.latency = 2.0 * block;
    // Jitter and bursts stay within a block or two; anything larger is a start, a stall or an
    // underrun, where following slowly would leave the clock wrong for seconds.
    c.snap = std::max(4.0 * block, rate * 0.05);
    c.settle_ns = block / c.rate_per_ns;
    return c;
}

// The estimate's line, before the clamps of a read.
static double line_at(const HeardClock& c, int64_t now_ns) {
    double dt = double(now_ns - c.anchor_ns);
    double taken = dt <= 0 ? 0 : std::min(dt / c.settle_ns, 1.0);
    return c.anchor_frames + dt * c.rate_per_ns + c.correction * taken;
}

void heard_clock_callback(HeardClock& c, int64_t now_ns, int64_t handed_total) {
    double measured = double(handed_total) - c.latency;
    c.handed = handed_total;
    if (!c.anchored) {
        c.anchored = true;
        c.anchor_ns = now_ns;
        c.anchor_frames = measured;
        c.correction = 0;
        return;
    }
    double now = line_at(c, now_ns);
    double dt = double(now_ns - c.anchor_ns);
    double pending = dt <= 0 ? c.correction : c.correction * (1 - std::min(dt / c.settle_ns, 1.0));
    double error = measured - (now + pending);
    c.anchor_ns = now_ns;
    if (std::fabs(error) > c.snap) {
        c.anchor_frames = measured;
        c.correction = 0;
    } else {
        // Callbacks that come in bursts disagree with a steady line by up to a block either way;
        // taking a share of each disagreement, spread over a block's time, keeps the line steady
        // while it follows the device's drift. What was not yet taken in is kept.
        c.anchor_frames = now;
        c.correction = pending + error * c.gain;
    }
}

double heard_clock_read(HeardClock& c, int64_t now_ns) {
    if (!c.anchored) return c.reported;
    double v = std::min(line_at(c, now_ns), double(c.handed));
    v = std::max(v, c.reported);
    c.reported = v;
    return v;
}
