// Builds the show's head: a snowman's head with a top hat, a carrot nose and coal eyes
// and mouth, as closed solids of revolution. Writes it as a Wavefront OBJ, the editable
// source that meshpack turns into the binary the show embeds.
//
// Model space: x to the side, y up, the face looking toward -z (the show turns the mesh
// half a turn about Y at load time so the face comes toward the viewer, and its
// projection maps +y to the top of the screen).
//
// usage: meshgen OUT.obj
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>

namespace {

struct P3 { double x, y, z; };
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(double s, P3 a) { return {s * a.x, s * a.y, s * a.z}; }
P3 cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 unit(P3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

struct Tri { int a, b, c; };

struct Builder {
    std::vector<P3> v;
    std::vector<Tri> f;
    std::vector<std::string> groups;   // "g name" markers: face index where each starts
    std::vector<size_t> group_at;

    // A closed solid of revolution. prof holds (radius, height) pairs from one pole to the
    // other; the first and last radius must be 0. The axis runs from o along ax; u is the
    // direction of the first meridian (perpendicular to ax). Around the axis n meridians,
    // the first at phase0 (in steps of one meridian).
    void revolve(const char* name, P3 o, P3 ax, P3 u, const std::vector<std::pair<double, double>>& prof,
                 int n, double phase0 = 0.0) {
        groups.push_back(name);
        group_at.push_back(f.size());
        ax = unit(ax);
        u = unit(u - dot(u, ax) * ax);
        P3 w = cross(ax, u);
        int first = (int)v.size();
        int rings = (int)prof.size() - 2;
        v.push_back(o + prof.front().second * ax);
        for (int i = 1; i <= rings; i++) {
            double r = prof[i].first, h = prof[i].second;
            for (int j = 0; j < n; j++) {
                double a = 2.0 * M_PI * (j + phase0) / n;
                v.push_back(o + h * ax + (r * std::cos(a)) * u + (r * std::sin(a)) * w);
            }
        }
        v.push_back(o + prof.back().second * ax);
        int pole0 = first, pole1 = (int)v.size() - 1;
        auto at = [&](int i, int j) { return first + 1 + i * n + (j % n); };
        // Triangles wound so that (B - A) x (C - A) points away from the axis: with u, w, ax
        // right-handed and the profile climbing along ax, the order below is outward.
        for (int j = 0; j < n; j++) f.push_back({pole0, at(0, j + 1), at(0, j)});
        for (int i = 0; i + 1 < rings; i++)
            for (int j = 0; j < n; j++) {
                // Split each quad along the diagonal that keeps the triangles fatter.
                int a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
                double dac = dot(v[a] - v[c], v[a] - v[c]), dbd = dot(v[b] - v[d], v[b] - v[d]);
                if (dac <= dbd) {
                    f.push_back({a, b, c});
                    f.push_back({a, c, d});
                } else {
                    f.push_back({a, b, d});
                    f.push_back({b, c, d});
                }
            }
        for (int j = 0; j < n; j++) f.push_back({at(rings - 1, j), at(rings - 1, j + 1), pole1});
    }

    // A closed bar of triangular section along a path on a surface: at each station two
    // base corners sunk `sink` below the surface, half_w to either side, and a crest `up`
    // above it; the ends are closed by the end triangles.
    void ridge(const char* name, const std::vector<P3>& path, const std::vector<P3>& nrm, double half_w,
               double sink, double up) {
        groups.push_back(name);
        group_at.push_back(f.size());
        int first = (int)v.size(), n = (int)path.size();
        for (int i = 0; i < n; i++) {
            P3 t = unit(path[std::min(i + 1, n - 1)] - path[std::max(i - 1, 0)]);
            P3 s = unit(cross(nrm[i], t));
            v.push_back(path[i] + (-sink) * nrm[i] + half_w * s);
            v.push_back(path[i] + (-sink) * nrm[i] + (-half_w) * s);
            v.push_back(path[i] + up * nrm[i]);
        }
        auto at = [&](int i, int k) { return first + 3 * i + k; };
        f.push_back({at(0, 0), at(0, 1), at(0, 2)});
        for (int i = 0; i + 1 < n; i++)
            for (int k = 0; k < 3; k++) {
                int a = at(i, k), b = at(i, (k + 1) % 3), c = at(i + 1, (k + 1) % 3), d = at(i + 1, k);
                f.push_back({a, c, b});
                f.push_back({a, d, c});
            }
        f.push_back({at(n - 1, 0), at(n - 1, 2), at(n - 1, 1)});
    }

    // Turns the faces of the piece started last inside out if they enclose negative volume,
    // so that every piece winds outward whatever order its builder used.
    void orient_last() {
        size_t from = group_at.back();
        double vol = 0.0;
        for (size_t i = from; i < f.size(); i++) vol += dot(v[f[i].a], cross(v[f[i].b], v[f[i].c]));
        if (vol < 0.0)
            for (size_t i = from; i < f.size(); i++) std::swap(f[i].b, f[i].c);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen OUT.obj\n");
        return 2;
    }
    Builder b;

    // Head ball and top hat share one vertical axis and form one closed surface: the
    // profile climbs the ball, runs out under the brim, up its edge, in over its top,
    // up the band and the crown and across the crown's top.
    const double zc = -2.2;       // axis position in z
    const double yc = -2.1;       // ball centre height
    const double R = 2.9;         // ball radius
    const double brim_y = 0.2, brim_top = 0.48, brim_r = 3.2;
    const int around = 15;
    std::vector<std::pair<double, double>> prof;   // (radius, height) about the axis
    prof.push_back({0.0, yc - R});
    const double lat_top = std::asin((brim_y - yc) / R);
    const int lat_steps = 7;
    for (int i = 1; i <= lat_steps; i++) {
        double t = -M_PI / 2 + (lat_top + M_PI / 2) * i / lat_steps;
        prof.push_back({R * std::cos(t), yc + R * std::sin(t)});
    }
    prof.push_back({brim_r, brim_y});               // under the brim, out to its edge
    prof.push_back({brim_r, brim_top});
    prof.push_back({1.95, brim_top});               // band
    prof.push_back({1.95, 1.08});
    prof.push_back({1.72, 1.3});                    // crown, flaring a little upward
    prof.push_back({1.9, 3.0});
    prof.push_back({1.7, 3.2});
    prof.push_back({0.0, 3.2});
    b.revolve("head_and_hat", P3{0, 0, zc}, P3{0, 1, 0}, P3{0, 0, -1}, prof, around, 0.5);

    // Carrot nose, pointing forward and down; its root is buried in the ball.
    {
        P3 root{0.0, -1.9, -4.6};
        P3 dir = unit(P3{0.0, -0.3, -1.0});
        double len = (-7.4 - root.z) / dir.z;
        std::vector<std::pair<double, double>> np = {
            {0.0, 0.0}, {0.62, 0.0}, {0.5, 0.45 * len}, {0.27, 0.8 * len}, {0.0, len}};
        b.revolve("nose", root, dir, P3{0, 1, 0}, np, 7, 0.5);
    }
    // Coal eyes: steep six-sided cones set into the ball, so flat shading shows them dark.
    auto on_ball = [&](double yaw, double pitch) {
        return P3{std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
    };
    for (int side = -1; side <= 1; side += 2) {
        P3 d = on_ball(0.42 * side, 0.3);
        P3 at = P3{0, yc, zc} + (R - 0.05) * d;
        std::vector<std::pair<double, double>> cp = {{0.0, -0.15}, {0.42, 0.0}, {0.2, 0.42}, {0.0, 0.62}};
        b.revolve(side < 0 ? "eye_left" : "eye_right", at, d, P3{0, 1, 0}, cp, 6, 0.0);
    }
    // Coal smile: one ridge of triangular section laid along an upturned arc on the ball.
    {
        const int n = 6;
        std::vector<P3> path, nrm;
        for (int i = 0; i < n; i++) {
            double s = -1.0 + 2.0 * i / (n - 1);
            P3 d = on_ball(0.55 * s, -0.5 + 0.16 * s * s);
            path.push_back(P3{0, yc, zc} + R * d);
            nrm.push_back(d);
        }
        b.ridge("mouth", path, nrm, 0.17, 0.1, 0.24);
        b.orient_last();
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "# yulereel head: a snowman's head with a top hat, carrot nose and coal.\n");
    std::fprintf(out, "# y up, face toward -z. Written by tools/mesh (meshgen); edit and run\n");
    std::fprintf(out, "# tools/mesh/run --from-obj to rebuild head.mesh from this file alone.\n");
    std::fprintf(out, "# Faces wind so that (B - A) x (C - A) points outward.\n");
    for (const P3& p : b.v) std::fprintf(out, "v %.6f %.6f %.6f\n", p.x + 0.0, p.y + 0.0, p.z + 0.0);
    size_t g = 0;
    for (size_t i = 0; i < b.f.size(); i++) {
        while (g < b.groups.size() && b.group_at[g] == i) std::fprintf(out, "g %s\n", b.groups[g++].c_str());
        std::fprintf(out, "f %d %d %d\n", b.f[i].a + 1, b.f[i].b + 1, b.f[i].c + 1);
    }
    std::fclose(out);
    std::printf("meshgen: %zu vertices, %zu faces\n", b.v.size(), b.f.size());
    return 0;
}
