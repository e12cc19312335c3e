// A stand-alone copy of the show's mesh pipeline for the content previews: the same
// matrices, load-time turn, perspective, screen mapping, flat |nz| fill with depth buffer
// and the thick anti-aliased line. Kept independent of src/ so the tools build alone.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pv {

struct V4 { double x, y, z, w; };
struct M4 { double m[16]; };

inline void identity(M4& a) {
    std::memset(a.m, 0, sizeof a.m);
    a.m[0] = a.m[5] = a.m[10] = a.m[15] = 1.0;
}
inline void mul(M4& dst, const M4& a, const M4& b) {
    M4 t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++) s += a.m[4 * i + k] * b.m[4 * k + j];
            t.m[4 * i + j] = s;
        }
    dst = t;
}
inline void rotate(M4& m, const V4& ang) {
    M4 r;
    identity(r);  // Z
    r.m[0] = std::cos(ang.z); r.m[1] = std::sin(ang.z); r.m[4] = -std::sin(ang.z); r.m[5] = std::cos(ang.z);
    mul(m, m, r);
    identity(r);  // Y
    r.m[0] = std::cos(ang.y); r.m[2] = -std::sin(ang.y); r.m[8] = std::sin(ang.y); r.m[10] = std::cos(ang.y);
    mul(m, m, r);
    identity(r);  // X
    r.m[5] = std::cos(ang.x); r.m[6] = std::sin(ang.x); r.m[9] = -std::sin(ang.x); r.m[10] = std::cos(ang.x);
    mul(m, m, r);
}
inline void translate(M4& m, const V4& t) {
    M4 r;
    identity(r);
    r.m[3] = t.x; r.m[7] = t.y; r.m[11] = t.z; r.m[15] = t.w;
    mul(m, m, r);
}
inline void perspective(M4& m, float fov, float nearp, float farp) {
    float f = (float)((double)fov * (double)0.017453289f);
    double h = f * 0.5;
    double c = std::cos(h);
    float s = (float)std::sin(h);
    double d = 1.0 - (double)nearp / (double)farp;
    M4 p;
    identity(p);
    p.m[0] = c; p.m[5] = c;
    p.m[10] = s / d;
    p.m[11] = -(std::sin(h) * nearp) / d;
    p.m[14] = s;
    mul(m, m, p);
}
inline void transform(const M4& m, V4* v, int n) {
    for (int i = 0; i < n; i++) {
        V4 a = v[i], r;
        r.x = m.m[0] * a.x + m.m[1] * a.y + m.m[2] * a.z + m.m[3] * a.w;
        r.y = m.m[4] * a.x + m.m[5] * a.y + m.m[6] * a.z + m.m[7] * a.w;
        r.z = m.m[8] * a.x + m.m[9] * a.y + m.m[10] * a.z + m.m[11] * a.w;
        r.w = m.m[12] * a.x + m.m[13] * a.y + m.m[14] * a.z + m.m[15] * a.w;
        v[i] = r;
    }
}

// The mesh as the show keeps it after loading.
struct Mesh {
    int nf = 0, nv = 0;
    std::vector<V4> base_v, base_n;          // scaled by 2.5 and turned half a turn about Y
    std::vector<V4> view_v, screen_v, work_n;
    std::vector<uint32_t> idx;               // 3 per face
};

inline bool load_mesh(const char* path, Mesh& me) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 8) return false;
    uint32_t nf, nv;
    std::memcpy(&nf, &b[0], 4);
    std::memcpy(&nv, &b[4], 4);
    if (b.size() != 8 + 24ull * nv + 36ull * nf) return false;
    me.nf = (int)nf; me.nv = (int)nv;
    const uint8_t* p = &b[8];
    me.base_v.resize(nv); me.base_n.resize(nf); me.idx.resize(3 * nf);
    for (uint32_t i = 0; i < nv; i++, p += 24) {
        double xyz[3];
        std::memcpy(xyz, p, 24);
        me.base_v[i] = {2.5 * xyz[0], 2.5 * xyz[1], 2.5 * xyz[2], 1.0};
    }
    for (uint32_t i = 0; i < nf; i++, p += 24) {
        double xyz[3];
        std::memcpy(xyz, p, 24);
        me.base_n[i] = {xyz[0], xyz[1], xyz[2], 1.0};
    }
    std::memcpy(me.idx.data(), p, 12ull * nf);
    for (uint32_t i = 0; i < 3 * nf; i++)
        if (me.idx[i] >= nv) return false;
    M4 m;
    identity(m);
    rotate(m, V4{0.0, 3.141592, 0.0, 1.0});
    transform(m, me.base_v.data(), nv);
    transform(m, me.base_n.data(), nf);
    for (auto& v : me.base_v) v.w = 1.0;
    for (auto& v : me.base_n) v.w = 1.0;
    me.view_v.resize(nv); me.screen_v.resize(nv); me.work_n.resize(nf);
    return true;
}

struct Frame {
    int w, h;
    std::vector<uint8_t> pix;
    std::vector<float> depth;
    Frame(int w_, int h_) : w(w_), h(h_), pix((size_t)w_ * h_, 0), depth((size_t)w_ * h_, -1000000.0f) {}
    void clear_depth() { std::fill(depth.begin(), depth.end(), -1000000.0f); }
};

// One flat-shaded face, filled only where its screen corners run clockwise.
inline void draw_face(Frame& fr, const Mesh& me, int face) {
    const uint32_t* ix = &me.idx[3 * face];
    double nz = me.work_n[face].z;
    uint8_t colour = (uint8_t)(int)(std::fabs(nz) * 255.0);
    double sx[3], sy[3], q[3];
    for (int i = 0; i < 3; i++) {
        sx[i] = me.screen_v[ix[i]].x;
        sy[i] = me.screen_v[ix[i]].y;
        q[i] = 100000.0 / me.view_v[ix[i]].z;
    }
    int t = -1;
    double best = 555555.0;
    for (int i = 0; i < 3; i++)
        if (sy[i] < best) { best = sy[i]; t = i; }
    if (t < 0) return;
    int nx = (t + 1) % 3, la = (t + 2) % 3;
    bool caseA = sy[nx] > sy[la];
    int b = caseA ? nx : la, m = caseA ? la : nx;
    int yt = (int)sy[t], ym = (int)sy[m], yb = (int)sy[b];
    if (yt >= yb) return;
    double lx = sx[t], lq = q[t];
    double ldx = (sx[b] - sx[t]) / (float)(yb - yt), ldq = (q[b] - q[t]) / (float)(yb - yt);
    auto span = [&](int y, double xl, double ql, double xr, double qr) {
        if (y < 0) return;
        int n = (int)xr - (int)xl;
        if (n <= 0) return;
        float qq = (float)ql;
        double dq = (qr - ql) / n;
        int xe = std::min((int)xr, fr.w);
        for (int x = (int)xl; x < xe; x++, qq = (float)(qq + dq)) {
            if (x < 0) continue;
            double d = qq / (100000.0 / qq);
            float& dp = fr.depth[(size_t)y * fr.w + x];
            if (d > dp) { dp = (float)d; fr.pix[(size_t)y * fr.w + x] = colour; }
        }
    };
    int y = yt;
    int ymid = std::min(ym, fr.h);
    if (ym > yt) {
        double sxw = sx[t], sqw = q[t];
        double sdx = (sx[m] - sx[t]) / (float)(ym - yt), sdq = (q[m] - q[t]) / (float)(ym - yt);
        for (; y < ymid; y++) {
            if (caseA) span(y, sxw, sqw, lx, lq); else span(y, lx, lq, sxw, sqw);
            lx += ldx; lq += ldq; sxw += sdx; sqw += sdq;
        }
    }
    y = (ym == yt) ? yt : ymid;
    if (yb > ym) {
        double sxw = sx[m], sqw = q[m];
        double sdx = (sx[b] - sx[m]) / (float)(yb - ym), sdq = (q[b] - q[m]) / (float)(yb - ym);
        int yend = std::min(yb, fr.h);
        for (; y < yend; y++) {
            if (caseA) span(y, sxw, sqw, lx, lq); else span(y, lx, lq, sxw, sqw);
            lx += ldx; lq += ldq; sxw += sdx; sqw += sdq;
        }
    }
}

// Turns, places, projects and fills the whole mesh. Screen mapping:
// x = k (X / W) + ox, y = k (Y / W) + oy (mesh scene: k 1 or 0.5, o the centre;
// figure: k 1 with o = 2 neck - (0, 32), halved as a whole in low-res).
inline void render_mesh(Frame& fr, Mesh& me, double ax, double ay, double k, double ox, double oy) {
    me.work_n = me.base_n;
    me.view_v = me.base_v;
    M4 m;
    identity(m);
    rotate(m, V4{ax, ay, 0.0, 1.0});
    transform(m, me.work_n.data(), me.nf);
    transform(m, me.view_v.data(), me.nv);
    identity(m);
    translate(m, V4{0.0, 0.0, -100.0, 1.0});
    transform(m, me.view_v.data(), me.nv);
    me.screen_v = me.view_v;
    identity(m);
    perspective(m, 1.570796f, 100.0f, 500.0f);
    transform(m, me.screen_v.data(), me.nv);
    for (auto& v : me.screen_v) {
        double X = v.x, Y = v.y, W = v.w;
        v.x = k * (X / W) + ox;
        v.y = k * (Y / W) + oy;
        v.z = 0.0;
        v.w = 1.0;
    }
    fr.clear_depth();
    for (int f = 0; f < me.nf; f++) draw_face(fr, me, f);
}

// Thick anti-aliased line with a linear intensity ramp, blended into the frame.
inline int clip_segment(float* xa, float* ya, float* xb, float* yb, float bound, int code) {
    float *ac, *ao, *bc, *bo;
    if ((code & 15) == 1) { ac = xa; ao = ya; bc = xb; bo = yb; }
    else if ((code & 15) == 2) { ac = ya; ao = xa; bc = yb; bo = xb; }
    else return -1;
    bool keep_ge = (code >> 4) == 2;
    if ((code >> 4) != 1 && (code >> 4) != 2) return -1;
    auto out = [&](float c) { return keep_ge ? c < bound : c > bound; };
    if (out(*ac) && out(*bc)) return -1;
    if (out(*ac)) {
        float t = (bound - *ac) / (*bc - *ac);
        *ac = bound;
        *ao = *ao + (*bo - *ao) * t;
    } else if (out(*bc)) {
        float t = (bound - *ac) / (*bc - *ac);
        *bc = bound;
        *bo = *ao + (*bo - *ao) * t;
    }
    return 0;
}

inline void draw_line(Frame& fr, float x0, float y0, float x1, float y1, int c0, int c1, float w) {
    float ax, ay, bx, by;
    int ca, cb;
    if (y0 < y1) { ax = x0; ay = y0; bx = x1; by = y1; ca = c0; cb = c1; }
    else { ax = x1; ay = y1; bx = x0; by = y0; ca = c1; cb = c0; }
    float ax0 = ax, ay0 = ay, DX = bx - ax, DY = by - ay;
    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, 33) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, -1.0f, 34) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, (float)fr.w, 17) < 0) return;
    if (clip_segment(&ax, &ay, &bx, &by, (float)fr.h, 18) < 0) return;
    float dx = bx - ax, dy = by - ay;
    int ta, tb;
    if (std::fabs(dx) > 0) { ta = (int)((ax - ax0) * 255 / DX); tb = (int)((bx - ax0) * 255 / DX); }
    else if (std::fabs(dy) > 0) { ta = (int)((ay - ay0) * 255 / DY); tb = (int)((by - ay0) * 255 / DY); }
    else return;
    ta = std::max(0, std::min(255, ta));
    tb = std::max(0, std::min(255, tb));
    int ca2 = ((256 - ta) * ca + (ta + 1) * cb) >> 8;
    int cb2 = ((256 - tb) * ca + (tb + 1) * cb) >> 8;
    int top = std::max((int)(ay - w), 0);
    int bottom = std::min((int)(by + w + 0.5), fr.h - 1);
    int left = std::max((int)(std::min(ax, bx) - w), 0);
    int right = std::min((int)(std::max(ax, bx) + w + 0.5), fr.w - 1);
    if (top > bottom) return;
    double L = dy != 0 ? std::sqrt((double)dx * dx + (double)dy * dy) : std::fabs(dx);
    float invL = (float)(1.0 / L);
    float w255 = 255.0f * w, L255 = (float)(255.0 * L);
    for (int y = top; y <= bottom; y++) {
        int xs = left, xe = right;
        if (dy != 0) {
            double xc = ax + (y - ay) * (double)dx / dy;
            double sp = 2.0 * w * L / dy;
            xs = std::max(left, (int)(xc - sp / 2));
            xe = std::min(right, (int)(xc - sp / 2 + sp + 1));
        }
        for (int x = xs; x <= xe; x++) {
            double along = 255.0 * ((x - ax) * dx + (y - ay) * dy) / L;
            double across = 255.0 * ((x - ax) * dy - (y - ay) * dx) / L;
            int cov = (int)(w255 - std::fabs(across));
            if (cov < 1) continue;
            cov = std::min(cov, 255);
            if (along < 0) cov = (cov * (int)(w255 - std::fabs(along))) >> 8;
            else if (along > L255) cov = (cov * (int)(w255 - std::fabs(L255 - along))) >> 8;
            int s = (int)(along * invL);
            s = std::max(0, std::min(255, s));
            int I = ((256 - s) * ca2 + (s + 1) * cb2) >> 8;
            int al = (std::max(0, std::min(255, cov)) * I) >> 8;
            uint8_t& p = fr.pix[(size_t)y * fr.w + x];
            p = (uint8_t)(((256 - al) * p + (al + 1) * I) >> 8);
        }
    }
}

inline float cubic_interpolate(float y0, float y1, float y2, float y3, float t) {
    float a0 = y3 - y2 - y0 + y1;
    float a1 = y0 - y1 - a0;
    float a2 = y2 - y0;
    return (a1 + a0 * t) * t * t + a2 * t + y1;
}

}  // namespace pv
