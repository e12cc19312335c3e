// Turns the editable OBJ of the head into the binary the show embeds:
//   u32 face count, u32 vertex count, vertices (3 doubles each), face normals
//   (3 doubles each), faces (3 u32 each), little-endian, no gaps.
// The normals are computed here as the unit (B - A) x (C - A) of each face. Before
// writing, the mesh is checked: closed (every edge in exactly two faces), consistently
// wound (every directed edge once), outward (each closed piece encloses positive volume),
// no degenerate or needle-thin faces. Any failure stops with an error.
//
// usage: meshpack IN.obj OUT.mesh
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct P3 { double x, y, z; };
P3 sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 cross(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(P3 a) { return std::sqrt(dot(a, a)); }

void put_u32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; i++) o.push_back((uint8_t)(v >> (8 * i)));
}
void put_f64(std::vector<uint8_t>& o, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; i++) o.push_back((uint8_t)(u >> (8 * i)));
}

int fail(const char* msg) {
    std::fprintf(stderr, "meshpack: %s\n", msg);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meshpack IN.obj OUT.mesh\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<P3> v;
    std::vector<uint32_t> f;
    char line[512];
    int lineno = 0;
    while (std::fgets(line, sizeof line, in)) {
        lineno++;
        if (line[0] == 'v' && line[1] == ' ') {
            P3 p;
            if (std::sscanf(line + 2, "%lf %lf %lf", &p.x, &p.y, &p.z) != 3) {
                std::fprintf(stderr, "meshpack: bad vertex on line %d\n", lineno);
                return 1;
            }
            v.push_back(p);
        } else if (line[0] == 'f' && line[1] == ' ') {
            // Triangles only; "i", "i/t" and "i/t/n" forms accepted, the index before the slash used.
            int idx[4], n = 0;
            char* s = line + 2;
            while (n < 4) {
                char* e;
                long k = std::strtol(s, &e, 10);
                if (e == s) break;
                idx[n++] = (int)k;
                s = e;
                while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') s++;
            }
            if (n != 3) {
                std::fprintf(stderr, "meshpack: face on line %d is not a triangle\n", lineno);
                return 1;
            }
            for (int i = 0; i < 3; i++) {
                int k = idx[i] < 0 ? (int)v.size() + idx[i] : idx[i] - 1;
                if (k < 0) {
                    std::fprintf(stderr, "meshpack: bad index on line %d\n", lineno);
                    return 1;
                }
                f.push_back((uint32_t)k);
            }
        }
    }
    std::fclose(in);
    const size_t nv = v.size(), nf = f.size() / 3;
    for (uint32_t k : f)
        if (k >= nv) return fail("face index beyond the vertex list");

    // Normals and face quality.
    std::vector<P3> nrm(nf);
    double min_area = 1e30, min_angle = 180.0, max_aspect = 0.0;
    for (size_t i = 0; i < nf; i++) {
        P3 a = v[f[3 * i]], b = v[f[3 * i + 1]], c = v[f[3 * i + 2]];
        P3 n = cross(sub(b, a), sub(c, a));
        double l = len(n);
        if (!(l > 1e-9)) return fail("degenerate face");
        nrm[i] = {n.x / l, n.y / l, n.z / l};
        min_area = std::min(min_area, 0.5 * l);
        P3 e[3] = {sub(b, a), sub(c, b), sub(a, c)};
        double longest = 0;
        for (int k = 0; k < 3; k++) {
            P3 p = e[k], q = e[(k + 2) % 3];
            double ang = std::acos(std::max(-1.0, std::min(1.0, -dot(p, q) / (len(p) * len(q))))) * 180.0 / M_PI;
            min_angle = std::min(min_angle, ang);
            longest = std::max(longest, len(e[k]));
        }
        max_aspect = std::max(max_aspect, longest * longest / l);  // longest edge / height
    }
    if (min_angle < 10.0) return fail("a face has an angle below 10 degrees (sliver)");

    // Closed and consistently wound: each directed edge once, its reverse once.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t i = 0; i < nf; i++)
        for (int k = 0; k < 3; k++) directed[{f[3 * i + k], f[3 * i + (k + 1) % 3]}]++;
    for (auto& [e, cnt] : directed) {
        if (cnt != 1) return fail("a directed edge is used twice (inconsistent winding or non-manifold)");
        if (!directed.count({e.second, e.first})) return fail("an edge has only one face (mesh not closed)");
    }
    // Pieces (connected by shared edges) and their enclosed volume.
    std::vector<int> comp(nf, -1);
    std::map<std::pair<uint32_t, uint32_t>, size_t> owner;
    for (size_t i = 0; i < nf; i++)
        for (int k = 0; k < 3; k++) owner[{f[3 * i + k], f[3 * i + (k + 1) % 3]}] = i;
    int ncomp = 0;
    std::vector<double> vol;
    for (size_t s = 0; s < nf; s++) {
        if (comp[s] >= 0) continue;
        std::vector<size_t> stack{s};
        comp[s] = ncomp;
        double vsum = 0;
        while (!stack.empty()) {
            size_t i = stack.back();
            stack.pop_back();
            P3 a = v[f[3 * i]], b = v[f[3 * i + 1]], c = v[f[3 * i + 2]];
            vsum += dot(a, cross(b, c)) / 6.0;
            for (int k = 0; k < 3; k++) {
                size_t j = owner[{f[3 * i + (k + 1) % 3], f[3 * i + k]}];
                if (comp[j] < 0) {
                    comp[j] = ncomp;
                    stack.push_back(j);
                }
            }
        }
        vol.push_back(vsum);
        ncomp++;
    }
    for (double x : vol)
        if (!(x > 0)) {
            for (double y : vol) std::fprintf(stderr, " %.4f", y);
            return fail("a closed piece is wound inward (negative volume)");
        }
    std::vector<int> used(nv, 0);
    for (uint32_t k : f) used[k] = 1;
    for (size_t i = 0; i < nv; i++)
        if (!used[i]) return fail("a vertex belongs to no face");

    P3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const P3& p : v) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }

    std::vector<uint8_t> out;
    put_u32(out, (uint32_t)nf);
    put_u32(out, (uint32_t)nv);
    for (const P3& p : v) { put_f64(out, p.x); put_f64(out, p.y); put_f64(out, p.z); }
    for (const P3& n : nrm) { put_f64(out, n.x); put_f64(out, n.y); put_f64(out, n.z); }
    for (uint32_t k : f) put_u32(out, k);
    FILE* o = std::fopen(argv[2], "wb");
    if (!o || std::fwrite(out.data(), 1, out.size(), o) != out.size() || std::fclose(o) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("meshpack: %zu faces, %zu vertices, %zu bytes\n", nf, nv, out.size());
    std::printf("  extent x %.3f..%.3f  y %.3f..%.3f  z %.3f..%.3f\n", lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
    std::printf("  closed: every edge in exactly 2 faces, each direction once (%zu edges)\n", directed.size() / 2);
    std::printf("  %d closed pieces, volumes:", ncomp);
    for (double x : vol) std::printf(" %.3f", x);
    std::printf("\n  smallest face area %.4f, smallest angle %.1f deg, largest edge/height %.2f\n",
                min_area, min_angle, max_aspect);
    return 0;
}
