#include "dsp.h"

namespace dsp {

Reverb::Reverb(double sr, double room, double damp) {
    static const int comb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int ap[4] = {556, 441, 341, 225};
    const int spread = 23;
    double scale = sr / 44100.0;
    for (int i = 0; i < 8; ++i) {
        Comb a, b;
        a.buf.assign(size_t(comb[i] * scale), 0.0);
        b.buf.assign(size_t((comb[i] + spread) * scale), 0.0);
        cl.push_back(a); cr.push_back(b);
    }
    for (int i = 0; i < 4; ++i) {
        AllPass a, b;
        a.buf.assign(size_t(ap[i] * scale), 0.0);
        b.buf.assign(size_t((ap[i] + spread) * scale), 0.0);
        al.push_back(a); ar.push_back(b);
    }
    feedback = room * 0.28 + 0.7;
    damp1 = damp * 0.4; damp2 = 1.0 - damp1;
}

double Reverb::combtick(Comb& c, double x) {
    double out = c.buf[c.i];
    c.store = out * damp2 + c.store * damp1;
    c.buf[c.i] = x + c.store * feedback;
    if (++c.i >= c.buf.size()) c.i = 0;
    return out;
}

double Reverb::aptick(AllPass& a, double x) {
    double b = a.buf[a.i];
    double out = -x + b;
    a.buf[a.i] = x + b * 0.5;
    if (++a.i >= a.buf.size()) a.i = 0;
    return out;
}

void Reverb::process(const std::vector<float>& in_l, const std::vector<float>& in_r,
                     std::vector<float>& out_l, std::vector<float>& out_r) {
    size_t n = in_l.size();
    out_l.assign(n, 0.f); out_r.assign(n, 0.f);
    for (size_t t = 0; t < n; ++t) {
        double x = (in_l[t] + in_r[t]) * 0.015;
        double l = 0, r = 0;
        for (auto& c : cl) l += combtick(c, x);
        for (auto& c : cr) r += combtick(c, x);
        for (auto& a : al) l = aptick(a, l);
        for (auto& a : ar) r = aptick(a, r);
        out_l[t] = float(l); out_r[t] = float(r);
    }
}

}  // namespace dsp
