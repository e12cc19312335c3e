// The previews draw with the show's own code: its mesh loader, head pipeline, face fill and line
// drawer (src/gfx3d, src/scenes/stream/head_pipeline) and its PNG writer (src/capture), built
// into the tools by tools/mesh/show_code.cmake. What they show is what the show draws.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/png_write.h"
#include "core/arena.h"
#include "core/bytes.h"
#include "gfx3d/line.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"
#include "scenes/stream/head_pipeline.h"

namespace preview {

struct Frame {
    int w, h;
    std::vector<uint8_t> pix;
    Frame(int w_, int h_, uint8_t background) : w(w_), h(h_), pix(size_t(w_) * h_, background) {}
};

// Loads a packed mesh file as the show loads its embedded one, with a depth buffer for frames up
// to 640 x 480. False when the file cannot be read or is not a whole mesh.
inline bool load_head(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 8) return false;
    const uint32_t faces = read_u32(&b[0]), vertices = read_u32(&b[4]);
    if (b.size() != 8 + 24ull * vertices + 36ull * faces) return false;
    const uint8_t* index = &b[8 + 24ull * vertices + 24ull * faces];
    for (uint32_t i = 0; i < 3 * faces; i++)
        if (read_u32(index + 4 * i) >= vertices) return false;
    return arena_create() && mesh_load_from(b.data()) && depth_buffer_create(640, 480);
}

// The head turned by (ax, ay) about X and Y, placed in front of the viewer and projected as the
// show does, mapped to x = k X / W + ox, y = k Y / W + oy and filled over the frame.
inline void render_head(Frame& fr, double ax, double ay, double k, double ox, double oy) {
    mesh_angles = {ax, ay, 0.0, 1.0};
    mesh_transform_and_project();
    for (int32_t i = 0; i < mesh_vertex_count; ++i) {
        Vec4& v = mesh_screen_vertices[i];
        v = {k * (v.x / v.w) + ox, k * (v.y / v.w) + oy, 0.0, 1.0};
    }
    mesh_draw_faces(fr.pix.data(), fr.w, fr.h);
}

// An 8-bit PNG under the gray palette (index i shows as (i, i, i)).
inline bool write_gray_png(const char* path, const uint8_t* pixels, int w, int h) {
    uint8_t gray[256 * 3];
    for (int i = 0; i < 256; i++) gray[3 * i] = gray[3 * i + 1] = gray[3 * i + 2] = uint8_t(i);
    return png_write(path, {w, h, PngColour::indexed, pixels, w, gray}, {-1, false});
}

}  // namespace preview
