// The mesh model and its flat-shaded, depth-buffered fill.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/testing.h"
#include "gfx3d/mesh.h"
#include "gfx3d/mesh_render.h"

namespace {

double asset_f64(size_t offset) {
    double v;
    std::memcpy(&v, asset_mesh() + offset, sizeof v);  // little-endian machine
    return v;
}

uint32_t asset_u32(size_t offset) {
    uint32_t v;
    std::memcpy(&v, asset_mesh() + offset, sizeof v);
    return v;
}

// One face with its own vertices, as draw_face sees it.
struct FaceFixture {
    Vec4 screen[3];
    Vec4 view[3];
    Vec4 normal = {0.0, 0.0, 1.0, 1.0};
    Vec4* screen_ptr[3];
    Vec4* view_ptr[3];
    MeshFace face;

    FaceFixture(const double (&xy)[3][2], const double (&z)[3], double nz) {
        for (int i = 0; i < 3; ++i) {
            screen[i] = {xy[i][0], xy[i][1], 0.0, 1.0};
            view[i] = {0.0, 0.0, z[i], 1.0};
            screen_ptr[i] = &screen[i];
            view_ptr[i] = &view[i];
        }
        normal.z = nz;
        face = MeshFace{view_ptr, screen_ptr, &normal, 255, {0, 1, 2}, 0};
    }
};

struct DepthScope {
    DepthScope(int w, int h) {
        arena_create();
        depth_buffer_create(w, h);
    }
    ~DepthScope() { arena_destroy(); }
};

int count_colour(const std::vector<uint8_t>& frame, uint8_t colour) {
    int n = 0;
    for (uint8_t p : frame) n += p == colour;
    return n;
}

}  // namespace

TEST(MeshLoad, BuildsScaledTurnedArraysAndFaceRecordsFromTheAsset) {
    arena_create();
    uint8_t* start = arena.next;
    ASSERT_EQ(mesh_load(), 1);
    const int32_t F = mesh_face_count, V = mesh_vertex_count;
    EXPECT_EQ(F, static_cast<int32_t>(asset_u32(0)));
    EXPECT_EQ(V, static_cast<int32_t>(asset_u32(4)));

    // Six arrays in the order base normals, working normals, base vertices, view vertices,
    // screen vertices, face records, then two triple blocks a face, the screen one first.
    const uint8_t* p = start;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_base_normals), p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_work_normals), p += F * 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_base_vertices), p += F * 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_view_vertices), p += V * 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_screen_vertices), p += V * 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_faces), p += V * 32);
    p += F * sizeof(MeshFace);
    const size_t triple = 3 * sizeof(Vec4*);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_faces[0].screen), p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_faces[0].view), p + triple);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(mesh_faces[F - 1].view), p + (2 * F - 1) * triple);
    EXPECT_EQ(arena.next, p + 2 * F * triple);

    const size_t normals = 8 + 24 * static_cast<size_t>(V), corners = normals + 24 * static_cast<size_t>(F);
    for (int32_t i = 0; i < V; ++i) {
        // Scaled by 2.5 and turned half a turn about Y: about (-2.5 x, 2.5 y, -2.5 z).
        const Vec4& b = mesh_base_vertices[i];
        EXPECT_NEAR(b.x, -2.5 * asset_f64(8 + 24 * i), 1e-4) << i;
        EXPECT_NEAR(b.y, 2.5 * asset_f64(16 + 24 * i), 1e-12) << i;
        EXPECT_NEAR(b.z, -2.5 * asset_f64(24 + 24 * i), 1e-4) << i;
        EXPECT_EQ(b.w, 1.0);
    }
    for (int32_t k = 0; k < F; ++k) {
        const Vec4& n = mesh_base_normals[k];
        EXPECT_NEAR(n.x, -asset_f64(normals + 24 * k), 1e-5) << k;
        EXPECT_NEAR(n.y, asset_f64(normals + 24 * k + 8), 1e-12) << k;
        EXPECT_NEAR(n.z, -asset_f64(normals + 24 * k + 16), 1e-5) << k;
        EXPECT_EQ(n.w, 1.0);
        const MeshFace& f = mesh_faces[k];
        EXPECT_EQ(f.colour, 255) << k;
        EXPECT_EQ(f.number, k);
        EXPECT_EQ(f.normal, &mesh_work_normals[k]);
        for (int c = 0; c < 3; ++c) {
            int32_t index = static_cast<int32_t>(asset_u32(corners + 12 * k + 4 * c));
            EXPECT_EQ(f.index[c], index);
            EXPECT_EQ(f.screen[c], &mesh_screen_vertices[index]);
            EXPECT_EQ(f.view[c], &mesh_view_vertices[index]);
        }
    }
    // The load-time turn is left in the mesh angles (the mesh scene resets them).
    EXPECT_EQ(mesh_angles.y, 3.141592);
    arena_destroy();
}

TEST(MeshLoad, TheShippedHeadIsClosedWoundAlongItsNormalsAndOfTheExpectedExtent) {
    arena_create();
    ASSERT_EQ(mesh_load(), 1);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int32_t i = 0; i < mesh_vertex_count; ++i) {
        const double v[3] = {mesh_base_vertices[i].x, mesh_base_vertices[i].y, mesh_base_vertices[i].z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
    }
    // Model extent x -3.2..3.2, y -5..3.2, z -7.4..1, scaled and turned.
    EXPECT_NEAR(lo[0], -8.0, 0.5);
    EXPECT_NEAR(hi[0], 8.0, 0.5);
    EXPECT_NEAR(lo[1], -12.5, 0.6);
    EXPECT_NEAR(hi[1], 8.0, 0.5);
    EXPECT_NEAR(lo[2], -2.5, 0.5);
    EXPECT_NEAR(hi[2], 18.5, 1.0);
    for (int32_t k = 0; k < mesh_face_count; ++k) {
        const MeshFace& f = mesh_faces[k];
        const Vec4 &a = mesh_base_vertices[f.index[0]], &b = mesh_base_vertices[f.index[1]],
                   &c = mesh_base_vertices[f.index[2]];
        double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        const Vec4& n = mesh_base_normals[k];
        EXPECT_GT(cx * n.x + cy * n.y + cz * n.z, 0.0) << k;
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-9) << k;
    }
    arena_destroy();
}

TEST(MeshLoad, FailsCleanlyWhenTheArenaCannotHoldTheFaceRecords) {
    const int32_t F = static_cast<int32_t>(asset_u32(0)), V = static_cast<int32_t>(asset_u32(4));
    const int32_t five_arrays = 2 * F * 32 + 3 * V * 32;
    arena_limit_for_tests(five_arrays + 100);
    arena_create();
    arena_limit_for_tests(0);
    EXPECT_EQ(mesh_load(), 0);
    EXPECT_EQ(mesh_faces, nullptr);         // no face record was built
    EXPECT_EQ(arena.remaining, 100);        // the failed request took nothing
    arena_destroy();

    // Room for the records but not for all the triple blocks: also a clean 0.
    arena_limit_for_tests(five_arrays + F * static_cast<int32_t>(sizeof(MeshFace)) + 1000);
    arena_create();
    arena_limit_for_tests(0);
    EXPECT_EQ(mesh_load(), 0);
    arena_destroy();
}

TEST(DrawFace, FillsAClockwiseTriangleRowsElevenToNineteenAndNothingTheOtherWay) {
    DepthScope depth(320, 240);
    std::vector<uint8_t> frame(320 * 240, 0);
    FaceFixture cw({{10, 10}, {20, 20}, {10, 20}}, {-100, -100, -100}, 1.0);
    draw_face(frame.data(), &cw.face, 320, 240);
    EXPECT_EQ(count_colour(frame, 255), 45);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // Row y holds the pixels 10 .. y - 1: the apex row 10 is empty, row 20 is not drawn.
            bool inside = y >= 11 && y <= 19 && x >= 10 && x < y;
            ASSERT_EQ(frame[y * 320 + x], inside ? 255 : 0) << x << "," << y;
        }

    std::fill(frame.begin(), frame.end(), 0);
    depth_buffer_clear(320, 240);
    FaceFixture ccw({{10, 10}, {10, 20}, {20, 20}}, {-100, -100, -100}, 1.0);
    draw_face(frame.data(), &ccw.face, 320, 240);
    EXPECT_EQ(count_colour(frame, 0), 320 * 240);
}

TEST(DrawFace, ColourIsTruncatedAbsoluteNormalZAndIsStoredInTheFace) {
    DepthScope depth(320, 240);
    std::vector<uint8_t> frame(320 * 240, 0);
    struct Case { double nz; uint8_t colour; } cases[] = {{-1.0, 255}, {1.0, 255}, {0.5, 127}, {-0.5, 127},
                                                          {0.0, 0}, {0.999, 254}};
    for (const Case& c : cases) {
        depth_buffer_clear(320, 240);
        FaceFixture f({{10, 10}, {20, 20}, {10, 20}}, {-100, -100, -100}, c.nz);
        draw_face(frame.data(), &f.face, 320, 240);
        EXPECT_EQ(f.face.colour, c.colour) << c.nz;
        EXPECT_EQ(frame[15 * 320 + 12], c.colour) << c.nz;
    }
    // A face that draws nothing still gets its colour.
    FaceFixture flat({{10, 5.2}, {30, 5.9}, {20, 5.5}}, {-100, -100, -100}, 0.5);
    draw_face(frame.data(), &flat.face, 320, 240);
    EXPECT_EQ(flat.face.colour, 127);
}

TEST(DrawFace, TheFirstFaceKeepsAPixelAtEqualDepthAndANearerFaceTakesIt) {
    DepthScope depth(320, 240);
    std::vector<uint8_t> frame(320 * 240, 0);
    FaceFixture first({{10, 10}, {60, 60}, {10, 60}}, {-100, -100, -100}, 0.5);
    FaceFixture same({{10, 10}, {60, 60}, {10, 60}}, {-100, -100, -100}, 1.0);
    draw_face(frame.data(), &first.face, 320, 240);
    EXPECT_EQ(depth_buffer[30 * 320 + 20], 10.0f);  // q = -1000, q^2 / 100000
    draw_face(frame.data(), &same.face, 320, 240);
    EXPECT_EQ(count_colour(frame, 127), 50 * 49 / 2);
    EXPECT_EQ(count_colour(frame, 255), 0);
    FaceFixture nearer({{10, 10}, {60, 60}, {10, 60}}, {-90, -90, -90}, 1.0);
    draw_face(frame.data(), &nearer.face, 320, 240);
    EXPECT_EQ(count_colour(frame, 127), 0);
    // After a clear the first face to cover a pixel always writes it, however far.
    depth_buffer_clear(320, 240);
    FaceFixture far({{10, 10}, {60, 60}, {10, 60}}, {-100000, -100000, -100000}, 0.5);
    draw_face(frame.data(), &far.face, 320, 240);
    EXPECT_EQ(count_colour(frame, 127), 50 * 49 / 2);
}

// A clear leaves every entry at -1000000, whatever the faces before it reached: in either
// layout of the buffer (the scene switches between them), at its edges, and across clears.
TEST(DrawFace, AClearResetsEveryEntryTheFacesReached) {
    DepthScope depth(640, 480);
    std::vector<uint8_t> frame(640 * 480, 0);
    auto all_cleared = [] {
        for (int i = 0; i < 640 * 480; ++i)
            if (depth_buffer[i] != -1000000.0f) return false;
        return true;
    };
    struct Case { int w, h, clear_w, clear_h; double x0, y0, x1, y1, x2, y2; } cases[] = {
        {640, 480, 640, 480, 10, 10, 630, 470, 10, 470},       // most of the frame
        {640, 480, 320, 240, 600, 400, 700, 500, 600, 500},    // past the corner, cleared as low-res
        {320, 240, 640, 480, -50, -50, 100, 200, -50, 200},    // past the left and top edges
        {320, 240, 320, 240, 300, 0, 330, 230, 300, 230},      // the last column
    };
    for (const Case& c : cases) {
        FaceFixture f({{c.x0, c.y0}, {c.x1, c.y1}, {c.x2, c.y2}}, {-100, -100, -100}, 0.5);
        draw_face(frame.data(), &f.face, c.w, c.h);
        EXPECT_FALSE(all_cleared()) << c.x0 << "," << c.y0;
        depth_buffer_clear(c.clear_w, c.clear_h);
        EXPECT_TRUE(all_cleared()) << c.x0 << "," << c.y0;
    }
}

TEST(DrawFace, AFaceOnOneRowDrawsNothing) {
    DepthScope depth(320, 240);
    std::vector<uint8_t> frame(320 * 240, 0);
    for (auto& xy : {std::array<double, 6>{10, 5.2, 30, 5.9, 20, 5.5}, {10, 5.9, 20, 5.0, 30, 5.2},
                     {0, -0.5, 100, 0.9, 50, 0.0}}) {
        FaceFixture f({{xy[0], xy[1]}, {xy[2], xy[3]}, {xy[4], xy[5]}}, {-100, -100, -100}, 1.0);
        draw_face(frame.data(), &f.face, 320, 240);
    }
    EXPECT_EQ(count_colour(frame, 0), 320 * 240);
    EXPECT_EQ(depth_buffer[5 * 320 + 20], -1000000.0f);
}
