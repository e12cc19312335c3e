// The show's one solid object: the embedded mesh, loaded once into the arrays that the mesh scene
// and the figure scene refill every frame, and the face records that tie each triangle to them.
#pragma once
#include <cstdint>

#include "assets/catalogue.h"
#include "gfx3d/matrix.h"

struct MeshFace {
    Vec4** view;    // the face's three vertices in mesh_view_vertices, in index order
    Vec4** screen;  // the same three in mesh_screen_vertices
    Vec4* normal;   // the face's element of mesh_work_normals
    uint8_t colour; // 255 after loading; rewritten by every draw_face
    int32_t index[3];
    int32_t number;
};

extern int32_t mesh_face_count;
extern int32_t mesh_vertex_count;
extern Vec4* mesh_base_normals;     // loaded and turned; never changed afterwards
extern Vec4* mesh_work_normals;     // per frame: the base normals after the scene's rotation
extern Vec4* mesh_base_vertices;    // scaled by 2.5 and turned; never changed afterwards
extern Vec4* mesh_view_vertices;    // per frame: after rotation and translation
extern Vec4* mesh_screen_vertices;  // per frame: pixels in x and y, z = 0, w = 1
extern MeshFace* mesh_faces;
extern Vec4 mesh_angles;            // about X, Y and Z, for matrix_rotate
extern Matrix4 mesh_matrix;         // scratch, rebuilt for every transform pass

// Builds the arrays from a mesh in the embedded format (u32 face count, u32 vertex count, the
// vertices and the face normals as three f64 each, the faces as three u32 each, all
// little-endian). Returns 0 when the arena runs out.
int mesh_load_from(const uint8_t* data);
// The same from the embedded mesh. Inline, so a content tool can use the rest without the
// embedded content.
inline int mesh_load() { return mesh_load_from(asset_mesh()); }
