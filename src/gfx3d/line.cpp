#include "gfx3d/line.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"

int clip_segment(float* xa, float* ya, float* xb, float* yb, float bound, int edge_code) {
    if (edge_code != clip_right && edge_code != clip_bottom && edge_code != clip_left && edge_code != clip_top)
        return -1;
    // Tested and other coordinate of each end.
    const bool on_x = (edge_code & 15) == 1;
    float* ca = on_x ? xa : ya;
    float* oa = on_x ? ya : xa;
    float* cb = on_x ? xb : yb;
    float* ob = on_x ? yb : xb;
    const bool keeps_above = (edge_code >> 4) == 2;  // keeps coordinate >= bound
    const bool a_out = keeps_above ? *ca < bound : *ca > bound;
    const bool b_out = keeps_above ? *cb < bound : *cb > bound;
    if (a_out && b_out) return -1;
    if (a_out || b_out) {
        const double t = (static_cast<double>(bound) - *ca) / (static_cast<double>(*cb) - *ca);
        const float other = static_cast<float>(*oa + (static_cast<double>(*ob) - *oa) * t);
        if (a_out) {
            *ca = bound;
            *oa = other;
        } else {
            *cb = bound;
            *ob = other;
        }
    }
    return 0;
}

// The formulas are evaluated directly (no incremental stepping), so every pixel is exactly what
// the per-pixel definitions give; only terms that do not depend on x are hoisted out of the row,
// and the two divisions by the length become products with its reciprocal wherever that
// provably gives the same bytes.
void draw_line(uint8_t* frame, float x0, float y0, float x1, float y1, int c0, int c1, float w, int width,
               int height) {
    float ax, ay, bx, by;
    int ca, cb;
    if (y0 < y1) {
        ax = x0, ay = y0, bx = x1, by = y1, ca = c0, cb = c1;
    } else {
        ax = x1, ay = y1, bx = x0, by = y0, ca = c1, cb = c0;
    }
    const float ax0 = ax, ay0 = ay;
    const float full_dx = static_cast<float>(static_cast<double>(bx) - ax);
    const float full_dy = static_cast<float>(static_cast<double>(by) - ay);

    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, clip_left) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, clip_top) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, static_cast<float>(width), clip_right) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, static_cast<float>(height), clip_bottom) < 0) return;

    const double dx = static_cast<double>(bx) - ax;
    const double dy = static_cast<double>(by) - ay;
    int ta, tb;
    if (std::fabs(dx) > 0) {
        ta = trunc_int((static_cast<double>(ax) - ax0) * 255 / full_dx);
        tb = trunc_int((static_cast<double>(bx) - ax0) * 255 / full_dx);
    } else if (std::fabs(dy) > 0) {
        ta = trunc_int((static_cast<double>(ay) - ay0) * 255 / full_dy);
        tb = trunc_int((static_cast<double>(by) - ay0) * 255 / full_dy);
    } else {
        return;  // clipped down to a point
    }
    ta = std::clamp(ta, 0, 255);
    tb = std::clamp(tb, 0, 255);
    const int ia = ((256 - ta) * ca + (ta + 1) * cb) >> 8;
    const int ib = ((256 - tb) * ca + (tb + 1) * cb) >> 8;

    const int top = std::max(trunc_int(static_cast<double>(ay) - w), 0);
    const int bottom = std::min(trunc_int(static_cast<double>(by) + w + 0.5), height - 1);
    const int left = std::max(trunc_int(std::min(ax, bx) - static_cast<double>(w)), 0);
    const int right = std::min(trunc_int(std::max(ax, bx) + static_cast<double>(w) + 0.5), width - 1);
    if (top > bottom) return;

    const double len = dy != 0 ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx);
    const double w255 = static_cast<float>(255.0 * w);
    const double len255 = static_cast<float>(255.0 * len);
    const double inv_len = static_cast<float>(1.0 / len);
    const double span = dy != 0 ? static_cast<float>(2.0 * w * len / dy) : 0.0;
    // A pixel's quotients are at most 255 * (width + height + 2) and the half-width's term below
    // 2^20, so a quotient by the reciprocal is within 2^-30 of the division's, and so is every
    // difference taken from it; a margin of 2^-16 leaves the rare pixel near a step to the
    // divisions. Outside those bounds every pixel takes the divisions.
    const double inv_len_exact = 1.0 / len;
    const double margin = 1.0 / 65536;
    const bool quick = w255 < 1048576.0 && width + height < 4096;

    for (int y = top; y <= bottom; ++y) {
        int x_from = left, x_to = right;
        const double ry = y - static_cast<double>(ay);
        if (dy != 0) {
            const double xc = ax + ry * dx / dy;
            const int from = trunc_int(xc - span / 2);
            const int to = trunc_int(xc - span / 2 + span + 1);
            // Within a hair of horizontal the band is too wide for an int and the conversion
            // fails; the coverage test alone then decides, as for a horizontal segment.
            if (from != INT32_MIN && to != INT32_MIN) {
                x_from = std::max(left, from);
                x_to = std::min(right, to);
            }
        }
        const double along_y = ry * dy;
        const double across_y = ry * dx;
        uint8_t* row = frame + static_cast<int64_t>(y) * width;
        for (int x = x_from; x <= x_to; ++x) {
            const double rx = x - static_cast<double>(ax);
            const double along_255 = 255 * (rx * dx + along_y);
            const double across_255 = 255 * (rx * dy - across_y);
            if (quick) {
                // By the reciprocal the quotients can differ from the divisions' in the last
                // bits only, far less than `margin`; where no truncation or comparison comes
                // within the margin of flipping, the pixel is the same.
                const double across = across_255 * inv_len_exact;
                const double t = w255 - std::fabs(across);
                if (t < 1 - margin) continue;
                const double along = along_255 * inv_len_exact;
                const int cov = static_cast<int>(t);
                const double cov_rest = t - cov;
                // Away from the ends (no squaring off), where along / length lies within 0..256.
                if (cov_rest > margin && cov_rest < 1 - margin && along > margin && along < len255 - margin) {
                    const double p = along * inv_len;
                    const int s = static_cast<int>(p);
                    const double s_rest = p - s;
                    if (s_rest > margin && s_rest < 1 - margin) {
                        const int intensity = ((256 - std::min(s, 255)) * ia + (std::min(s, 255) + 1) * ib) >> 8;
                        const int alpha = (std::min(cov, 255) * intensity) >> 8;
                        row[x] = static_cast<uint8_t>(((256 - alpha) * row[x] + (alpha + 1) * intensity) >> 8);
                        continue;
                    }
                }
            }
            const double along = along_255 / len;
            const double across = across_255 / len;
            int cov = trunc_int(w255 - std::fabs(across));
            if (cov < 1) continue;
            cov = std::min(cov, 255);
            // Squared-off ends; the product may go negative and the shift keeps its sign.
            if (along < 0)
                cov = static_cast<int>((static_cast<int64_t>(cov) * trunc_int(w255 - std::fabs(along))) >> 8);
            else if (along > len255)
                cov = static_cast<int>((static_cast<int64_t>(cov) * trunc_int(w255 - std::fabs(len255 - along))) >> 8);
            const int s = std::clamp(trunc_int(along * inv_len), 0, 255);
            const int intensity = ((256 - s) * ia + (s + 1) * ib) >> 8;
            const int alpha = (std::clamp(cov, 0, 255) * intensity) >> 8;
            row[x] = static_cast<uint8_t>(((256 - alpha) * row[x] + (alpha + 1) * intensity) >> 8);
        }
    }
}
