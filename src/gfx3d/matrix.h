// 4x4 matrices of doubles (row-major, vertices as column vectors, translation in column 3) and
// the in-place vertex transform used by every 3D effect. Each operation post-multiplies the
// matrix it is given, so the operation applied last acts first on a vertex.
#pragma once

struct Vec4 {
    double x, y, z, w;
};

struct Matrix4 {
    double m[16];  // element (r, c) is m[4 * r + c]
};

struct Sphere;

void matrix_identity(Matrix4* m);
// dst = a x b; dst may be a or b.
void matrix_multiply(Matrix4* dst, const Matrix4* a, const Matrix4* b);
// m = m x Rz(angles.z) x Ry(angles.y) x Rx(angles.x); angles.w is not read.
void matrix_rotate(Matrix4* m, const Vec4* angles);
// m = m x T(t), all four components (w = 1 for a pure translation).
void matrix_translate(Matrix4* m, const Vec4* t);
// m = m x P; fov in degrees. P(3,3) stays 1, so w' = s * z + 1.
void matrix_perspective(Matrix4* m, float fov, float near_z, float far_z);
// Every vertex v = m x v, in place.
void transform_vertices(const Matrix4* m, Vec4* verts, int count);
// to[i] = m x from[i]; to may be from.
void transform_vertices_from(const Matrix4* m, const Vec4* from, Vec4* to, int count);
// Tests: the plain loop only (true) or the processor's best; true when a vector kernel exists.
bool transform_vertices_plain_for_tests(bool plain);
// The ball's three axes from the rotation rows of m (first two negated).
void matrix_to_axes(const Matrix4* m, Sphere* sphere);
