#include "instruments.h"

#include <algorithm>
#include <cmath>

#include "dsp.h"

using namespace dsp;

namespace inst {

namespace {

size_t len(double sr, double s) { return size_t(std::max(1.0, s * sr)); }

// Sum of decaying partials (ratio, amplitude, decay seconds) with a short cosine attack.
struct Partial { double ratio, amp, decay; };
Wave partials(double sr, double f0, const Partial* p, int n, double vel, double total,
              double attack, double detune_hz = 0.0) {
    Wave w(len(sr, total), 0.f);
    for (int i = 0; i < n; ++i) {
        double f = f0 * p[i].ratio;
        if (f > sr * 0.45) continue;
        double ph = 0, inc = two_pi_exact * f / sr, ph2 = 0, inc2 = two_pi_exact * (f + detune_hz) / sr;
        double a = p[i].amp, k = std::exp(-1.0 / (p[i].decay * sr));
        for (size_t t = 0; t < w.size(); ++t) {
            double v = std::sin(ph);
            if (detune_hz != 0.0) v = 0.5 * (v + std::sin(ph2));
            w[t] += float(a * v);
            a *= k; ph += inc; ph2 += inc2;
            if (ph > two_pi_exact) ph -= two_pi_exact;
            if (ph2 > two_pi_exact) ph2 -= two_pi_exact;
        }
    }
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double g = vel * ramp(tt, attack);
        double tail = total - tt;
        if (tail < 0.05) g *= ramp(tail, 0.05);
        w[t] = float(w[t] * g);
    }
    return w;
}

}  // namespace

Wave bell(double sr, double midi, double vel, double length) {
    // Church bell: hum, prime, tierce, quint, nominal and upper partials.
    const Partial p[] = {{0.5, 0.30, 4.5}, {1.0, 0.85, 3.2}, {1.19, 0.32, 2.2}, {1.5, 0.22, 1.8},
                         {2.0, 0.55, 1.7}, {2.52, 0.22, 1.0}, {2.66, 0.18, 0.9}, {3.01, 0.16, 0.7},
                         {4.1, 0.09, 0.45}, {5.3, 0.05, 0.3}};
    Partial q[10];
    for (int i = 0; i < 10; ++i) q[i] = {p[i].ratio, p[i].amp, p[i].decay * length};
    Wave w = partials(sr, midi_hz(midi), q, 10, vel * 0.5, 4.6 * length, 0.0015, 0.35);
    // the clapper's strike: a short bright click
    Rng r(uint64_t(midi * 100));
    Svf bp; bp.set(4200, 1.2, sr);
    for (size_t t = 0; t < w.size() && t < size_t(0.03 * sr); ++t) {
        double tt = t / sr;
        w[t] += float(bp.band(r.bi()) * std::exp(-tt / 0.005) * ramp(tt, 0.0005) * vel * 2.0);
    }
    return w;
}

Wave glock(double sr, double midi, double vel) {
    const Partial p[] = {{1.0, 1.0, 1.3}, {2.76, 0.30, 0.32}, {5.40, 0.12, 0.11}, {8.93, 0.05, 0.05}};
    return partials(sr, midi_hz(midi), p, 4, vel * 0.6, 1.6, 0.001);
}

Wave musicbox(double sr, double midi, double vel) {
    const Partial p[] = {{1.0, 1.0, 1.6}, {2.0, 0.10, 0.7}, {3.0, 0.05, 0.4},
                         {5.36, 0.16, 0.16}, {9.8, 0.05, 0.06}};
    return partials(sr, midi_hz(midi), p, 5, vel * 0.6, 2.0, 0.0015);
}

Wave sleigh(double sr, double vel, uint64_t seed, double spread_s) {
    Rng r(seed);
    double total = 0.35 + spread_s;
    Wave w(len(sr, total), 0.f);
    int jingles = 9;
    for (int j = 0; j < jingles; ++j) {
        double t0 = (j == 0 ? 0.0 : r.uni() * spread_s);
        size_t s0 = size_t(t0 * sr);
        double fr[4];
        for (double& f : fr) f = 3200.0 + r.uni() * 6000.0;
        double dec = 0.03 + r.uni() * 0.05;
        double amp = (0.6 + 0.4 * r.uni()) * (j == 0 ? 1.0 : 0.7);
        Svf hp; hp.set(5500, 0.7, sr);
        for (size_t t = 0; s0 + t < w.size(); ++t) {
            double tt = t / sr;
            double e = std::exp(-tt / dec) * ramp(tt, 0.0008);
            if (e < 1e-4 && tt > 0.01) break;
            double v = 0;
            for (double f : fr) v += std::sin(two_pi_exact * f * tt);
            v = v * 0.22 + hp.high(r.bi()) * 0.5 * std::exp(-tt / 0.012);
            w[s0 + t] += float(amp * e * v);
        }
    }
    for (auto& x : w) x = float(x * vel * 0.45);
    return w;
}

Wave bass(double sr, double midi, double dur, double vel, double bright) {
    double f = midi_hz(midi);
    double rel = 0.03;
    Wave w(len(sr, dur + rel), 0.f);
    Saw s; Svf lp;
    double ph = 0;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double cut = (180.0 + 900.0 * bright * std::exp(-tt / 0.09)) + f * 2.0;
        lp.set(cut, 0.9, sr);
        double v = 0.75 * std::sin(ph) + 0.45 * lp.low(s.tick(f / sr));
        ph += two_pi_exact * f / sr; if (ph > two_pi_exact) ph -= two_pi_exact;
        double e = ramp(tt, 0.004) * (0.75 + 0.25 * std::exp(-tt / 0.12));
        if (tt > dur) e *= 1.0 - ramp(tt - dur, rel);
        w[t] = float(v * e * vel);
    }
    return w;
}

Wave lead(double sr, double midi, double dur, double vel) {
    // Onset at sample 0, full level after 4 ms, silent exactly at `dur`.
    double f = midi_hz(midi);
    Wave w(len(sr, dur), 0.f);
    Saw a, b; Square c; Svf lp;
    double vib_ph = 0;
    const double attack = 0.004, release = std::min(0.02, dur * 0.25);
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double depth = 0.0;
        if (tt > 0.18) depth = std::min(1.0, (tt - 0.18) / 0.5) * 0.0075;  // up to ~13 cents
        double fm = f * (1.0 + depth * std::sin(vib_ph));
        vib_ph += two_pi_exact * 5.4 / sr;
        double v = 0.45 * a.tick(fm / sr) + 0.35 * b.tick(fm * 1.0042 / sr) + 0.30 * c.tick(fm * 0.5 / sr, 0.42);
        double cut = std::min(5200.0, f * 6.0) * (1.0 + 0.8 * std::exp(-tt / 0.06));
        lp.set(cut, 0.85, sr);
        v = lp.low(v);
        double e = ramp(tt, attack) * ramp(dur - tt, release);
        w[t] = float(v * e * vel * 0.55);
    }
    return w;
}

Wave pad(double sr, double midi, double dur, double vel, uint64_t seed, int vowel,
         double attack, double release) {
    Rng r(seed);
    double f = midi_hz(midi);
    const double det[5] = {0.0, 0.0045, -0.0052, 0.0098, -0.0091};
    Saw s[5];
    for (auto& x : s) x.ph = r.uni();
    // Formants: ah (800, 1150, 2900) or oo (350, 600, 2700).
    double F[3], A[3];
    if (vowel == 0) { F[0] = 800; F[1] = 1150; F[2] = 2900; A[0] = 1.0; A[1] = 0.55; A[2] = 0.18; }
    else { F[0] = 360; F[1] = 640; F[2] = 2700; A[0] = 1.0; A[1] = 0.35; A[2] = 0.06; }
    Svf bp[3], lp;
    for (int i = 0; i < 3; ++i) bp[i].set(F[i], 4.0, sr);
    lp.set(std::min(4000.0, f * 5.0), 0.7, sr);
    Wave w(len(sr, dur + release), 0.f);
    double vib = r.uni() * two_pi_exact;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double m = 1.0 + 0.0025 * std::sin(vib);
        vib += two_pi_exact * 4.7 / sr;
        double src = 0;
        for (int i = 0; i < 5; ++i) src += s[i].tick(f * (1.0 + det[i]) * m / sr);
        src *= 0.2;
        double v = 0.45 * lp.low(src);
        for (int i = 0; i < 3; ++i) v += A[i] * bp[i].band(src) * 0.9;
        double e = ramp(tt, attack);
        if (tt > dur) e *= 1.0 - ramp(tt - dur, release);
        w[t] = float(v * e * vel * 0.7);
    }
    return w;
}

Wave sparkle(double sr, double vel, uint64_t seed, double f0, double f1, double length) {
    // No pitch of its own: a broadband tick (the onset), a shaken noise band whose centre moves
    // from f0 to f1, and a cluster of inharmonic high partials that rings out like small cymbals.
    Rng r(seed);
    Wave w(len(sr, length), 0.f);
    double fr[7], dec[7], ph[7];
    for (int i = 0; i < 7; ++i) { fr[i] = 3100.0 * std::pow(1.37, i) * (0.9 + 0.2 * r.uni()); dec[i] = 0.06 + 0.12 * r.uni(); ph[i] = 0; }
    Svf band, hp;
    hp.set(900, 0.7, sr);
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr, u = tt / length;
        band.set(f0 * std::pow(f1 / f0, u), 1.4, sr);
        double tick = hp.high(r.bi()) * std::exp(-tt / 0.004);
        double shake = band.band(r.bi()) * std::exp(-tt / (0.25 * length));
        double metal = 0;
        for (int i = 0; i < 7; ++i) {
            if (fr[i] > sr * 0.45) continue;
            ph[i] += two_pi_exact * fr[i] / sr;
            metal += std::sin(ph[i]) * std::exp(-tt / dec[i]);
        }
        double e = ramp(tt, 0.0006) * ramp(length - tt, 0.03);
        w[t] = float((0.9 * tick + 1.1 * shake + 0.12 * metal) * e * vel);
    }
    return w;
}

Wave pluck(double sr, double midi, double vel, double decay) {
    double f = midi_hz(midi);
    double total = decay * 4.0 + 0.05;
    Wave w(len(sr, total), 0.f);
    Saw a, b; Svf lp;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double cut = f * (1.5 + 10.0 * std::exp(-tt / 0.07)) + 200;
        lp.set(cut, 0.9, sr);
        double v = lp.low(0.6 * a.tick(f / sr) + 0.4 * b.tick(f * 1.003 / sr));
        double e = ramp(tt, 0.0015) * std::exp(-tt / decay);
        double tail = total - tt;
        if (tail < 0.03) e *= ramp(tail, 0.03);
        w[t] = float(v * e * vel * 0.8);
    }
    return w;
}

Wave kick(double sr, double vel) {
    Wave w(len(sr, 0.5), 0.f);
    double ph = 0;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double f = 46.0 + 120.0 * std::exp(-tt / 0.032);
        ph += two_pi_exact * f / sr;
        double e = ramp(tt, 0.0008) * std::exp(-tt / 0.23);
        double click = std::exp(-tt / 0.0025) * 0.35 * std::sin(two_pi_exact * 1800 * tt);
        double tail = 0.5 - tt;
        if (tail < 0.05) e *= ramp(tail, 0.05);
        w[t] = float((std::sin(ph) * e + click * ramp(tt, 0.0005)) * vel);
    }
    return w;
}

Wave snare(double sr, double vel, uint64_t seed) {
    Rng r(seed);
    Wave w(len(sr, 0.35), 0.f);
    Svf bp, hp; bp.set(2200, 0.8, sr); hp.set(900, 0.7, sr);
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double tone = (std::sin(two_pi_exact * 185 * tt) * 0.6 + std::sin(two_pi_exact * 330 * tt) * 0.3) * std::exp(-tt / 0.05);
        double n = hp.high(bp.band(r.bi()) * 1.2 + r.bi() * 0.25) * std::exp(-tt / 0.12);
        double e = ramp(tt, 0.0007);
        double tail = 0.35 - tt;
        if (tail < 0.04) e *= ramp(tail, 0.04);
        w[t] = float((tone + n * 1.1) * e * vel * 0.8);
    }
    return w;
}

Wave hat(double sr, double vel, uint64_t seed, bool open) {
    Rng r(seed);
    double total = open ? 0.45 : 0.09;
    double dec = open ? 0.16 : 0.022;
    Wave w(len(sr, total), 0.f);
    Svf hp, bp; hp.set(7000, 0.7, sr); bp.set(10000, 1.2, sr);
    const double fr[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    Square sq[6];
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double m = 0;
        for (int i = 0; i < 6; ++i) m += sq[i].tick(fr[i] * 8.0 / sr);
        double v = hp.high(bp.band(m * 0.15) + r.bi() * 0.5);
        double e = ramp(tt, 0.0005) * std::exp(-tt / dec);
        double tail = total - tt;
        if (tail < 0.02) e *= ramp(tail, 0.02);
        w[t] = float(v * e * vel * 0.6);
    }
    return w;
}

Wave crash(double sr, double vel, uint64_t seed, double length) {
    Rng r(seed);
    Wave w(len(sr, length), 0.f);
    Svf hp, lp; hp.set(2500, 0.6, sr); lp.set(13000, 0.6, sr);
    const double fr[6] = {263.0, 400.0, 421.0, 474.0, 587.0, 845.0};
    Square sq[6];
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double m = 0;
        for (int i = 0; i < 6; ++i) m += sq[i].tick(fr[i] * 6.1 / sr);
        double v = lp.low(hp.high(m * 0.08 + r.bi() * 0.6));
        double e = ramp(tt, 0.001) * (0.6 * std::exp(-tt / (0.28 * length)) + 0.4 * std::exp(-tt / 0.06));
        double tail = length - tt;
        if (tail < 0.1) e *= ramp(tail, 0.1);
        w[t] = float(v * e * vel * 0.55);
    }
    return w;
}

Wave ho(double sr, double midi, double vel, uint64_t seed) {
    // "Ho!": a short breathy onset, then a voiced "o" whose pitch falls; the harmonics of the
    // glottal source are weighted by the vowel's formant envelope (additive formant synthesis).
    Rng r(seed);
    const double total = 0.42;
    const double f0 = midi_hz(midi);
    const size_t n = len(sr, total);
    const double F[4] = {480, 840, 2600, 3300}, B[4] = {110, 120, 180, 250}, G[4] = {1.0, 0.75, 0.16, 0.08};
    auto env = [&](double f, double shift) {
        double s = 0;
        for (int i = 0; i < 4; ++i) {
            double Fi = F[i] * shift;
            double d = (Fi * Fi - f * f);
            s += G[i] * Fi * B[i] / std::sqrt(d * d + B[i] * B[i] * f * f);
        }
        return s;
    };
    std::vector<double> voiced(n, 0.0), breath(n, 0.0);
    std::vector<double> ph(80, 0.0);
    for (auto& p : ph) p = r.uni() * 0.3;
    for (size_t t = 0; t < n; ++t) {
        double tt = t / sr, u = tt / total;
        double fcur = f0 * (1.12 - 0.2 * u + 0.012 * std::sin(two_pi_exact * 5.5 * tt));
        double shift = 1.0 - 0.07 * u;  // o -> oh
        double v = 0;
        for (int k = 1; k < 80; ++k) {
            double fk = fcur * k;
            if (fk > 5000) break;
            ph[k] += two_pi_exact * fk / sr;
            if (ph[k] > two_pi_exact) ph[k] -= two_pi_exact;
            v += env(fk, shift) / std::pow(double(k), 0.7) * std::sin(ph[k]);
        }
        double e = ramp(tt - 0.025, 0.03) * (u < 0.55 ? 1.0 : std::exp(-(u - 0.55) * 5.0));
        double tail = total - tt;
        if (tail < 0.04) e *= ramp(tail, 0.04);
        voiced[t] = v * e;
    }
    Svf bp[3];
    for (int i = 0; i < 3; ++i) bp[i].set(F[i] * 1.1, 2.5, sr);
    for (size_t t = 0; t < n; ++t) {
        double tt = t / sr;
        double e = ramp(tt, 0.01) * (1.0 - ramp(tt - 0.03, 0.04));
        double x = r.bi();
        breath[t] = (bp[0].band(x) + 0.8 * bp[1].band(x) + 0.6 * bp[2].band(x)) * e;
    }
    double pv = 1e-9, pb = 1e-9;
    for (size_t t = 0; t < n; ++t) { pv = std::max(pv, std::fabs(voiced[t])); pb = std::max(pb, std::fabs(breath[t])); }
    Wave w(n, 0.f);
    for (size_t t = 0; t < n; ++t) w[t] = float((voiced[t] / pv + 0.14 * breath[t] / pb) * vel * 0.85);
    return w;
}

Wave brass(double sr, double midi, double dur, double vel, uint64_t seed) {
    Rng r(seed);
    double f = midi_hz(midi);
    double rel = 0.12;
    Wave w(len(sr, dur + rel), 0.f);
    Saw s[4];
    for (auto& x : s) x.ph = r.uni();
    const double det[4] = {0, 0.004, -0.004, 0.0075};
    Svf lp;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double v = 0;
        for (int i = 0; i < 4; ++i) v += s[i].tick(f * (1 + det[i]) / sr);
        double cut = 900 + 4200 * std::exp(-tt / 0.16) + f * 2;
        lp.set(cut, 1.0, sr);
        v = lp.low(v * 0.25);
        double e = ramp(tt, 0.006) * (0.7 + 0.3 * std::exp(-tt / 0.1));
        if (tt > dur) e *= 1.0 - ramp(tt - dur, rel);
        w[t] = float(v * e * vel);
    }
    return w;
}

Wave timpani(double sr, double midi, double vel, uint64_t seed) {
    Rng r(seed);
    double f = midi_hz(midi);
    const Partial p[] = {{1.0, 1.0, 1.6}, {1.5, 0.45, 1.0}, {1.99, 0.3, 0.8}, {2.44, 0.16, 0.5}, {2.89, 0.08, 0.35}};
    Wave w = partials(sr, f, p, 5, vel * 0.7, 2.2, 0.002);
    Svf lp; lp.set(1200, 0.7, sr);
    for (size_t t = 0; t < w.size() && t < size_t(0.03 * sr); ++t) {
        double tt = t / sr;
        w[t] += float(lp.low(r.bi()) * std::exp(-tt / 0.008) * ramp(tt, 0.0008) * vel * 0.6);
    }
    return w;
}

Wave riser(double sr, double dur, double vel, uint64_t seed, double f0, double f1) {
    Rng r(seed);
    Wave w(len(sr, dur), 0.f);
    Svf bp;
    for (size_t t = 0; t < w.size(); ++t) {
        double u = double(t) / w.size();
        double f = f0 * std::pow(f1 / f0, u);
        bp.set(f, 2.0, sr);
        double v = bp.band(r.bi());
        double e = u * u * ramp(t / sr, 0.05) * ramp(dur - t / sr, 0.004);
        w[t] = float(v * e * vel);
    }
    return w;
}

Wave noise(double sr, double dur, double vel, uint64_t seed) {
    Rng r(seed);
    Wave w(len(sr, dur), 0.f);
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double e = ramp(tt, 0.001) * ramp(dur - tt, 0.001);
        w[t] = float(r.bi() * e * vel);
    }
    return w;
}

Wave whistle(double sr, double dur, double vel, double f0, double f1) {
    Wave w(len(sr, dur), 0.f);
    double ph = 0;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr, u = tt / dur;
        double f = f0 * std::pow(f1 / f0, u) * (1.0 + 0.012 * std::sin(two_pi_exact * 7.0 * tt));
        ph += two_pi_exact * f / sr;
        if (ph > two_pi_exact) ph -= two_pi_exact;
        double v = std::sin(ph) + 0.18 * std::sin(2 * ph) + 0.05 * std::sin(3 * ph);
        double e = ramp(tt, 0.02) * ramp(dur - tt, 0.015) * (0.6 + 0.4 * u);
        w[t] = float(v * e * vel * 0.7);
    }
    return w;
}

Wave pop(double sr, double vel, uint64_t seed) {
    Rng r(seed);
    Wave w(len(sr, 0.25), 0.f);
    Svf bp; bp.set(1400, 1.5, sr);
    double ph = 0;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double f = 70 + 260 * std::exp(-tt / 0.02);
        ph += two_pi_exact * f / sr;
        double thump = std::sin(ph) * std::exp(-tt / 0.05);
        double crack = bp.band(r.bi()) * std::exp(-tt / 0.015) * 1.6;
        double sparkle = 0;
        for (int k = 0; k < 3; ++k) sparkle += std::sin(two_pi_exact * (2600 + 900 * k) * tt) * std::exp(-tt / (0.03 + 0.02 * k));
        double e = ramp(tt, 0.0008) * ramp(0.25 - tt, 0.03);
        w[t] = float((thump + crack + 0.15 * sparkle) * e * vel * 0.7);
    }
    return w;
}

Wave sub_boom(double sr, double vel) {
    Wave w(len(sr, 1.6), 0.f);
    double ph = 0;
    for (size_t t = 0; t < w.size(); ++t) {
        double tt = t / sr;
        double f = 38 + 60 * std::exp(-tt / 0.08);
        ph += two_pi_exact * f / sr;
        double e = ramp(tt, 0.002) * std::exp(-tt / 0.5) * ramp(1.6 - tt, 0.1);
        w[t] = float(std::sin(ph) * e * vel);
    }
    return w;
}

}  // namespace inst
