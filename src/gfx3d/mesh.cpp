#include "gfx3d/mesh.h"

#include <cstring>

#include "core/arena.h"
#include "core/bytes.h"
#include "core/turns.h"

int32_t mesh_face_count = 0;
int32_t mesh_vertex_count = 0;
Vec4* mesh_base_normals = nullptr;
Vec4* mesh_work_normals = nullptr;
Vec4* mesh_base_vertices = nullptr;
Vec4* mesh_view_vertices = nullptr;
Vec4* mesh_screen_vertices = nullptr;
MeshFace* mesh_faces = nullptr;
Vec4 mesh_angles = {0.0, 0.0, 0.0, 1.0};
Matrix4 mesh_matrix;

// The asset is little-endian on every machine; read it byte by byte.
static Vec4* take_vec4s(int32_t count) {
    return static_cast<Vec4*>(arena_alloc_aligned(arena_bytes(count, static_cast<int32_t>(sizeof(Vec4)))));
}

int mesh_load_from(const uint8_t* data) {
    int32_t faces = static_cast<int32_t>(read_u32(data));
    int32_t vertices = static_cast<int32_t>(read_u32(data + 4));
    const uint8_t* vertex_data = data + 8;
    const uint8_t* normal_data = vertex_data + 24 * static_cast<size_t>(vertices);
    const uint8_t* face_data = normal_data + 24 * static_cast<size_t>(faces);
    mesh_face_count = faces;
    mesh_vertex_count = vertices;

    if (!(mesh_base_normals = take_vec4s(faces))) return 0;
    if (!(mesh_work_normals = take_vec4s(faces))) return 0;
    if (!(mesh_base_vertices = take_vec4s(vertices))) return 0;
    if (!(mesh_view_vertices = take_vec4s(vertices))) return 0;
    if (!(mesh_screen_vertices = take_vec4s(vertices))) return 0;
    mesh_faces = static_cast<MeshFace*>(arena_alloc_aligned(arena_bytes(faces, static_cast<int32_t>(sizeof(MeshFace)))));
    if (!mesh_faces) return 0;

    for (int32_t i = 0; i < vertices; ++i) {
        const uint8_t* p = vertex_data + 24 * static_cast<size_t>(i);
        mesh_base_vertices[i] = {2.5 * read_f64(p), 2.5 * read_f64(p + 8), 2.5 * read_f64(p + 16), 1.0};
    }
    for (int32_t k = 0; k < faces; ++k) {
        const uint8_t* p = normal_data + 24 * static_cast<size_t>(k);
        mesh_base_normals[k] = {read_f64(p), read_f64(p + 8), read_f64(p + 16), 1.0};
    }
    for (int32_t k = 0; k < faces; ++k) {
        MeshFace& face = mesh_faces[k];
        // Two separate blocks of three pointers each, the screen one first.
        face.screen = static_cast<Vec4**>(arena_alloc_aligned(3 * static_cast<int32_t>(sizeof(Vec4*))));
        if (!face.screen) return 0;
        face.view = static_cast<Vec4**>(arena_alloc_aligned(3 * static_cast<int32_t>(sizeof(Vec4*))));
        if (!face.view) return 0;
        const uint8_t* p = face_data + 12 * static_cast<size_t>(k);
        for (int c = 0; c < 3; ++c) {
            int32_t index = static_cast<int32_t>(read_u32(p + 4 * c));
            face.index[c] = index;
            face.screen[c] = &mesh_screen_vertices[index];
            face.view[c] = &mesh_view_vertices[index];
        }
        face.number = k;
        face.colour = 255;
        face.normal = &mesh_work_normals[k];
    }

    // Half a turn about Y brings the face, modelled toward -z, round toward the viewer.
    mesh_angles = {0.0, turn::half, 0.0, 1.0};
    matrix_identity(&mesh_matrix);
    matrix_rotate(&mesh_matrix, &mesh_angles);
    transform_vertices(&mesh_matrix, mesh_base_vertices, vertices);
    transform_vertices(&mesh_matrix, mesh_base_normals, faces);
    for (int32_t i = 0; i < vertices; ++i) mesh_base_vertices[i].w = 1.0;
    for (int32_t k = 0; k < faces; ++k) mesh_base_normals[k].w = 1.0;
    return 1;
}
