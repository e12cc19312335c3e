// Small deterministic DSP kit: everything seeded, no clocks.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace dsp {

constexpr double pi_exact = 3.14159265358979323846;
constexpr double two_pi_exact = 2.0 * pi_exact;

inline double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }
inline double db(double d) { return std::pow(10.0, d / 20.0); }

// xorshift64*: fixed seeds give the same noise on every run.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) { if (!s) s = 1; }
    uint64_t next() { s ^= s >> 12; s ^= s << 25; s ^= s >> 27; return s * 2685821657736338717ull; }
    double uni() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0,1)
    double bi() { return uni() * 2.0 - 1.0; }                            // [-1,1)
};

// State-variable filter (Chamberlin-free TPT form), stable at any cutoff below Nyquist.
struct Svf {
    double ic1 = 0, ic2 = 0, g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
    void set(double hz, double q, double sr) {
        if (hz > sr * 0.45) hz = sr * 0.45;
        if (hz < 5) hz = 5;
        g = std::tan(pi_exact * hz / sr); k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k)); a2 = g * a1; a3 = g * a2;
    }
    // returns low, band, high through refs
    void tick(double x, double& lp, double& bp, double& hp) {
        double v3 = x - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1; ic2 = 2 * v2 - ic2;
        lp = v2; bp = v1; hp = x - k * v1 - v2;
    }
    double low(double x) { double l, b, h; tick(x, l, b, h); return l; }
    double band(double x) { double l, b, h; tick(x, l, b, h); return b; }
    double high(double x) { double l, b, h; tick(x, l, b, h); return h; }
};

// One-pole smoother / lowpass.
struct OnePole {
    double a = 0, z = 0;
    void set(double hz, double sr) { a = std::exp(-two_pi_exact * hz / sr); }
    double tick(double x) { z = x + a * (z - x); return z; }
};

// Band-limited sawtooth with PolyBLEP.
struct Saw {
    double ph = 0;
    static double blep(double t, double dt) {
        if (t < dt) { t /= dt; return t + t - t * t - 1.0; }
        if (t > 1.0 - dt) { t = (t - 1.0) / dt; return t * t + t + t + 1.0; }
        return 0.0;
    }
    double tick(double inc) {
        double v = 2.0 * ph - 1.0 - blep(ph, inc);
        ph += inc; if (ph >= 1.0) ph -= 1.0;
        return v;
    }
};

struct Square {
    double ph = 0;
    double tick(double inc, double pw = 0.5) {
        double v = ph < pw ? 1.0 : -1.0;
        v += Saw::blep(ph, inc);
        double t2 = ph - pw; if (t2 < 0) t2 += 1.0;
        v -= Saw::blep(t2, inc);
        ph += inc; if (ph >= 1.0) ph -= 1.0;
        return v;
    }
};

// Raised-cosine ramp 0..1 over [0, len]: click-free edges.
inline double ramp(double t, double len) {
    if (t <= 0) return 0.0;
    if (t >= len) return 1.0;
    return 0.5 - 0.5 * std::cos(pi_exact * t / len);
}

// Stereo reverb: eight combs and four allpasses per side (the classic Schroeder-Moorer layout).
class Reverb {
public:
    Reverb(double sr, double room, double damp);
    void process(const std::vector<float>& in_l, const std::vector<float>& in_r,
                 std::vector<float>& out_l, std::vector<float>& out_r);
private:
    struct Comb { std::vector<double> buf; size_t i = 0; double store = 0; };
    struct AllPass { std::vector<double> buf; size_t i = 0; };
    std::vector<Comb> cl, cr;
    std::vector<AllPass> al, ar;
    double feedback, damp1, damp2;
    double combtick(Comb& c, double x);
    static double aptick(AllPass& a, double x);
};

}  // namespace dsp
