#include "gfx3d/mesh_render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/arena.h"
#include "core/numeric.h"
#include "gfx3d/mesh.h"

float* depth_buffer = nullptr;

static const float depth_cleared = -1000000.0f;

// Every entry outside [written_from, written_to) holds depth_cleared: a clear only has to
// rewrite what the faces since the last one reached, not the whole 1.2 MB of a high-res buffer.
// Reset with the buffer by its preparation.
struct WrittenSpan {
    ptrdiff_t from = 0, to = 0;
};
static WrittenSpan written;
static ptrdiff_t& written_from = written.from;
static ptrdiff_t& written_to = written.to;

int depth_buffer_create(int width, int height) {
    written = WrittenSpan{};
    depth_buffer = static_cast<float*>(arena_alloc(width * height * static_cast<int32_t>(sizeof(float))));
    if (!depth_buffer) return 0;
    std::fill(depth_buffer, depth_buffer + width * height, depth_cleared);
    return 1;
}

// Afterwards every entry is cleared, the width x height ones as asked and the rest as before.
void depth_buffer_clear(int, int) {
    if (written_to > written_from) std::fill(depth_buffer + written_from, depth_buffer + written_to, depth_cleared);
    written_from = written_to = 0;
}

namespace {

// One edge of the triangle, stepped once per row.
struct EdgeWalker {
    double x, q;
    double x_step, q_step;
};

EdgeWalker edge_from(double x0, double q0, double x1, double q1, int64_t rows) {
    double n = static_cast<double>(rows);
    return {x0, q0, (x1 - x0) / n, (q1 - q0) / n};
}

void step(EdgeWalker& e) {
    e.x += e.x_step;
    e.q += e.q_step;
}

// One row between the left and the right walker. The span's q is held in single precision.
void fill_span(uint8_t* frame, int y, const EdgeWalker& left, const EdgeWalker& right, uint8_t colour, int width) {
    if (y < 0) return;
    int32_t xl = trunc_int(left.x);
    int32_t xr = trunc_int(right.x);
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(xr) - static_cast<uint32_t>(xl));
    if (n <= 0) return;
    int32_t end = std::min(xr, static_cast<int32_t>(width));
    if (end <= 0) return;  // nothing of it on screen; q need not be stepped
    double q_step = (right.q - left.q) / n;
    float q = static_cast<float>(left.q);
    uint8_t* pixels = frame + static_cast<ptrdiff_t>(y) * width;
    float* depths = depth_buffer + static_cast<ptrdiff_t>(y) * width;
    const ptrdiff_t row_start = static_cast<ptrdiff_t>(y) * width;
    if (written_to <= written_from) written_from = written_to = row_start + std::max(xl, 0);
    written_from = std::min(written_from, row_start + std::max(xl, 0));
    written_to = std::max(written_to, row_start + end);
    for (int32_t x = xl; x < end; ++x) {
        if (x >= 0) {
            double qd = q;
            double d = qd / (100000.0 / qd);
            if (d > depths[x]) {
                depths[x] = static_cast<float>(d);
                pixels[x] = colour;
            }
        }
        q = static_cast<float>(static_cast<double>(q) + q_step);
    }
}

}  // namespace

void draw_face(uint8_t* frame, MeshFace* face, int width, int height) {
    face->colour = static_cast<uint8_t>(trunc_int(std::fabs(face->normal->z) * 255.0));
    const uint8_t colour = face->colour;

    double sx[3], sy[3], q[3];
    for (int i = 0; i < 3; ++i) {
        sx[i] = face->screen[i]->x;
        sy[i] = face->screen[i]->y;
        q[i] = 100000.0 / face->view[i]->z;
    }

    int top = -1;
    double best = 555555.0;
    for (int i = 0; i < 3; ++i)
        if (sy[i] < best) {
            best = sy[i];
            top = i;
        }
    if (top < 0) return;
    int next = (top + 1) % 3, last = (top + 2) % 3;
    // Case A: the short edges are on the left; case B: the long edge is.
    bool case_a = sy[next] > sy[last];
    int bottom = case_a ? next : last;
    int middle = case_a ? last : next;

    int32_t yt = trunc_int(sy[top]), ym = trunc_int(sy[middle]), yb = trunc_int(sy[bottom]);
    if (yt >= yb) return;
    if (ym < yt || ym > yb) return;  // only a NaN corner gets here: nothing sensible to fill

    EdgeWalker long_edge = edge_from(sx[top], q[top], sx[bottom], q[bottom], int64_t{yb} - yt);
    int32_t y = yt;
    if (ym > yt) {
        EdgeWalker upper = edge_from(sx[top], q[top], sx[middle], q[middle], int64_t{ym} - yt);
        for (int32_t end = std::min(ym, static_cast<int32_t>(height)); y < end; ++y) {
            if (case_a)
                fill_span(frame, y, upper, long_edge, colour, width);
            else
                fill_span(frame, y, long_edge, upper, colour, width);
            step(long_edge);
            step(upper);
        }
    }
    if (yb > ym) {
        EdgeWalker lower = edge_from(sx[middle], q[middle], sx[bottom], q[bottom], int64_t{yb} - ym);
        y = ym == yt ? yt : std::min(ym, static_cast<int32_t>(height));
        for (int32_t end = std::min(yb, static_cast<int32_t>(height)); y < end; ++y) {
            if (case_a)
                fill_span(frame, y, lower, long_edge, colour, width);
            else
                fill_span(frame, y, long_edge, lower, colour, width);
            step(long_edge);
            step(lower);
        }
    }
}
