// The stream: a medley of carols laid on the show's timeline.
//   0 - 23500      O Christmas Tree, music box over strings (3/4, G major)
//   23500 - 35000  Carol of the Bells ostinato; choir and lament bass from 28000 (G minor)
//   35000 - 38700  build-up on D7 at 150 BPM
//   38700 - 50000  drop: Jingle Bells sung by the lead (G major)
//   50000 - 62800  Joy to the World (G major)
//   62800 - 68913  breakdown, Santa laughs
//   68913 - 91042  second drop: God Rest Ye Merry Gentlemen (E minor), lead descant
//   91042 - 94935  ten accelerating hits on B7 under the held lead
//   94935 - 100159 tube flight: driving Carol of the Bells ostinato, noise glitches, three hits
//   100159 - end   bell peal on the title cards, "we wish you a Merry Christmas ... New Year"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

#include "dsp.h"
#include "instruments.h"
#include "score.h"
#include "lead.h"
#include "sync.h"

using dsp::db;

namespace score {
namespace {

constexpr double SR = 44100.0;
constexpr double TOTAL_MS = 111000.0;

struct Mix {
    size_t n;
    std::vector<float> L, R, sL, sR, xL, xR;  // dry, reverb send, lead (dry only)
    Mix() : n(size_t(TOTAL_MS / 1000.0 * SR) + 1) {
        L.assign(n, 0.f); R = L; sL = L; sR = L; xL = L; xR = L;
    }
    void put(const inst::Wave& w, double ms, double gain, double pan, double send, bool lead_bus = false) {
        long s0 = std::lround(ms * SR / 1000.0);
        double a = (pan + 1.0) * dsp::kPi / 4.0;
        double gl = std::cos(a) * gain * std::sqrt(2.0), gr = std::sin(a) * gain * std::sqrt(2.0);
        for (size_t i = 0; i < w.size(); ++i) {
            long t = s0 + long(i);
            if (t < 0 || size_t(t) >= n) continue;
            double v = w[i];
            if (lead_bus) { xL[t] += float(v * gl); xR[t] += float(v * gr); continue; }
            L[t] += float(v * gl); R[t] += float(v * gr);
            sL[t] += float(v * gl * send); sR[t] += float(v * gr * send);
        }
    }
};

Mix* M = nullptr;
uint64_t seed_counter = 1;
uint64_t seed() { return seed_counter++; }

// ---- instrument helpers (times in ms) ----
void kick(double t, double v = 1.0) { M->put(inst::kick(SR, v), t, 0.95, 0.0, 0.05); }
void snare(double t, double v = 1.0) { M->put(inst::snare(SR, v, seed()), t, 0.42, 0.05, 0.25); }
void hat(double t, double v = 1.0, bool open = false) { M->put(inst::hat(SR, v, seed(), open), t, 0.22, 0.3, 0.1); }
void crash(double t, double v = 1.0, double len = 2.2) { M->put(inst::crash(SR, v, seed(), len), t, 0.6, -0.25, 0.35); }
void sleigh(double t, double v = 1.0) { M->put(inst::sleigh(SR, v, seed()), t, 0.5, -0.35, 0.2); }
void boom(double t, double v = 1.0) { M->put(inst::sub_boom(SR, v), t, 0.7, 0.0, 0.0); }
void timp(double t, double m, double v = 1.0) { M->put(inst::timpani(SR, m, v, seed()), t, 0.55, -0.1, 0.3); }
void bassn(double t, double dur, double m, double v = 1.0, double bright = 1.0) {
    M->put(inst::bass(SR, m, dur / 1000.0, v, bright), t, 0.55, 0.0, 0.03);
}
void glock(double t, double m, double v = 1.0, double pan = 0.3) { M->put(inst::glock(SR, m, v), t, 0.42, pan, 0.35); }
void mbox(double t, double m, double v = 1.0, double pan = -0.1) { M->put(inst::musicbox(SR, m, v), t, 0.5, pan, 0.4); }
void bell(double t, double m, double v = 1.0, double pan = 0.0, double length = 1.0) {
    M->put(inst::bell(SR, m, v, length), t, 0.55, pan, 0.45);
}
void pluck(double t, double m, double v = 1.0, double pan = 0.15, double decay = 0.35) {
    M->put(inst::pluck(SR, m, v, decay), t, 0.38, pan, 0.25);
}
void brass(double t, double dur, double m, double v = 1.0, double pan = 0.0) {
    M->put(inst::brass(SR, m, dur / 1000.0, v, seed()), t, 0.2, pan, 0.3);
}
// Chord pad: every note rendered twice (left and right) with different detune seeds.
void padc(double t0, double t1, const std::vector<double>& notes, double v, int vowel = 0,
          double att = 0.25, double rel = 0.5, double send = 0.5) {
    for (double m : notes) {
        double d = (t1 - t0) / 1000.0;
        M->put(inst::pad(SR, m, d, v, seed(), vowel, att, rel), t0, 0.16, -0.6, send);
        M->put(inst::pad(SR, m, d, v, seed(), vowel, att, rel), t0, 0.16, 0.6, send);
    }
}
void riser(double t0, double t1, double v, double f0 = 300, double f1 = 9000) {
    M->put(inst::riser(SR, (t1 - t0) / 1000.0, v, seed(), f0, f1), t0, 0.3, 0.0, 0.2);
}
void ho(double t, double m, double v = 1.0) { M->put(inst::ho(SR, m, v, seed()), t, 0.55, 0.0, 0.25); }

// ---- the lead voice: one note per beat window ----

double bar150(int bar, double beat) { return cue::grid_origin + 1600.0 * bar + 400.0 * beat; }

// ---- chord tables ----
struct Chord { const char* name; double bass; std::vector<double> pad; };
const Chord G{"G", 43, {55, 59, 62, 67}}, C{"C", 48, {55, 60, 64, 67}}, D{"D", 50, {54, 57, 62, 66}},
    D7{"D7", 50, {54, 57, 60, 66}}, Am7{"Am7", 45, {55, 60, 64, 69}}, Am{"Am", 45, {57, 60, 64, 69}},
    Em{"Em", 40, {55, 59, 64, 67}}, B7{"B7", 47, {54, 57, 59, 63}}, Gm{"Gm", 43, {55, 58, 62, 67}};

struct Seg { double t0, t1; const Chord* c; };

// Dance groove between t0 and t1 (grid aligned), chords given by segments.
void groove(double t0, double t1, const std::vector<Seg>& segs, double level, bool sleigh_on, bool minor_feel) {
    for (double t = t0; t < t1 - 1; t += 100.0) {
        long k = std::lround((t - cue::grid_origin) / 100.0);
        int six = int(((k % 16) + 16) % 16);  // sixteenth within the bar
        if (six % 4 == 0) kick(t, 0.95 * level);
        if (six == 4 || six == 12) snare(t, 0.8 * level);
        if (minor_feel && (six == 14)) snare(t, 0.25 * level);
        if (six % 2 == 1) hat(t, (six % 4 == 3 ? 0.35 : 0.55) * level, false);
        if (six % 4 == 2) hat(t, 0.45 * level, true);
        if (sleigh_on && six % 2 == 0) sleigh(t, (six % 4 == 0 ? 0.55 : 0.35) * level);
    }
    for (const Seg& s : segs) {
        if (s.t1 <= t0 || s.t0 >= t1) continue;
        double a = std::max(s.t0, t0), b = std::min(s.t1, t1);
        padc(a, b, s.c->pad, 0.55 * level, 0, 0.04, 0.25, 0.45);
        // bass: off-beat eighths (and a driving eighth line in the minor part)
        for (double t = a; t < b - 1; t += 100.0) {
            long k = std::lround((t - cue::grid_origin) / 100.0);
            int six = int(((k % 16) + 16) % 16);
            if (minor_feel) {
                if (six % 2 == 0) bassn(t, 170, s.c->bass + ((six % 4 == 2) ? 12 : 0), 0.8 * level);
            } else if (six % 4 == 2) {
                bassn(t, 180, s.c->bass + ((six % 8 == 6) ? 12 : 0), 0.9 * level);
            } else if (six % 4 == 0) {
                bassn(t, 90, s.c->bass, 0.45 * level, 0.5);
            }
        }
    }
}

std::vector<Seg> segs150(std::initializer_list<std::tuple<int, double, double, const Chord*>> l) {
    std::vector<Seg> v;
    for (auto& [bar, b0, b1, c] : l) v.push_back({bar150(bar, b0), bar150(bar, b1), c});
    return v;
}

// ---- sections ----
void opening() {
    const double bar = 23500.0 / 12.0, beat = bar / 3.0;
    auto T = [&](int b, double bt) { return b * bar + bt * beat; };
    // strings (oo) and a soft bass
    struct P { int b0; double bt0; int b1; double bt1; const Chord* c; };
    const P prog[] = {{0, 0, 2, 0, &G}, {2, 0, 3, 0, &G}, {3, 0, 4, 0, &G}, {4, 0, 4, 2, &Am7}, {4, 2, 5, 1, &D7},
                      {5, 1, 6, 0, &G}, {6, 0, 7, 0, &G}, {7, 0, 8, 0, &Em}, {8, 0, 8, 2, &Am7}, {8, 2, 9, 1, &D7},
                      {9, 1, 10, 0, &G}, {10, 0, 11, 0, &C}, {11, 0, 12, 0, &D}};
    for (const P& p : prog) {
        double a = T(p.b0, p.bt0), b = T(p.b1, p.bt1);
        double v = p.b0 < 6 ? 0.45 : 0.6;
        padc(a, b + 60, p.c->pad, v, 1, p.b0 == 0 ? 2.5 : 0.35, 0.6, 0.6);
        if (p.b0 >= 2) bassn(a, std::min(b - a, 1200.0), p.c->bass - 12 + 12, 0.45, 0.3);
        if (p.b0 >= 6) padc(a, b + 60, {p.c->pad[1] + 12.0, p.c->pad[2] + 12.0}, 0.35, 0, 0.4, 0.6, 0.7);
    }
    // intro arpeggio on the glockenspiel
    const double arp[] = {67, 71, 74, 79, 74, 71};
    for (int i = 0; i < 6; ++i) glock(T(0, 0.5) + i * beat * 0.5 + beat * 0.5, arp[i] + 12, 0.35, 0.4);
    // O Christmas Tree, twice (pickup in bar 1 and bar 5)
    struct N { double bt, m; };
    const N phrase[] = {{0, 79}, {0.75, 79}, {1, 79}, {2.5, 81}, {3, 83}, {3.75, 83}, {4, 83}, {5.5, 83},
                        {6, 81}, {6.5, 83}, {7, 84}, {8, 78}, {9, 81}, {10, 79}};
    for (int rep = 0; rep < 2; ++rep) {
        int b0 = 2 + rep * 4;
        mbox(T(b0 - 1, 2), 74, 0.8);
        for (const N& n : phrase) {
            double t = T(b0, 0) + n.bt * beat;
            mbox(t, n.m, 0.85);
            if (rep == 1) glock(t, n.m + 12, 0.22, 0.45);
        }
    }
    // second time: sleigh bells on the beats, growing into the transition
    for (int b = 6; b < 12; ++b)
        for (int k = 0; k < 3; ++k) sleigh(T(b, k), (0.2 + 0.05 * (b - 6)) * (k == 0 ? 1.0 : 0.7));
    // the branch slides away at 20000: a glockenspiel glissando up
    for (int i = 0; i < 10; ++i) {
        const double scale[10] = {67, 69, 71, 72, 74, 76, 78, 79, 81, 83};
        glock(20000 + 35.0 * i, scale[i] + 12, 0.22 + 0.02 * i, -0.5 + 0.1 * i);
    }
    // transition: bells toll, cymbal swell into the next section
    bell(T(10, 0), 60, 0.5, -0.3);
    bell(T(11, 0), 62, 0.55, 0.3);
    riser(T(10, 1.5), 23500 - 40, 0.35, 200, 6000);
    timp(T(11, 0), 38, 0.5);
    glock(T(11, 2), 81, 0.3);
    glock(T(11, 2.5), 78, 0.3);
}

void carol_of_bells() {
    auto barstart = [](int i) { return i < 4 ? 23500.0 + 1125.0 * i : 28000.0 + 1166.6667 * (i - 4); };
    auto barlen = [](int i) { return i < 4 ? 1125.0 : 1166.6667; };
    // the new section opens with a soft cymbal and a low bell
    crash(23500, 0.45, 2.0);
    bell(23500, 55, 0.6, -0.2, 1.2);
    // ostinato Bb A Bb G
    for (int i = 0; i < 10; ++i) {
        double t = barstart(i), b = barlen(i) / 3.0;
        double v = i < 4 ? 0.55 + 0.08 * i : 0.9;
        glock(t, 82, v, 0.35); glock(t + b, 81, v * 0.8, 0.35); glock(t + 1.5 * b, 82, v * 0.85, 0.35); glock(t + 2 * b, 79, v * 0.9, 0.35);
        if (i >= 4) {
            bell(t, 70, 0.35, -0.35, 0.5);
            pluck(t + b, 69, 0.35, -0.2); pluck(t + 1.5 * b, 70, 0.35, -0.2); pluck(t + 2 * b, 67, 0.4, -0.2);
        }
    }
    // the bauble shrinks from 25000: a falling sparkle
    for (int i = 0; i < 6; ++i) {
        const double down[6] = {94, 91, 89, 86, 82, 79};
        glock(25000 + 60.0 * i, down[i], 0.3 - 0.03 * i, 0.5 - 0.15 * i);
    }
    // strings: Gm before the accent
    padc(23500, 28000, {55, 58, 62}, 0.4, 1, 0.8, 0.3, 0.6);
    bassn(barstart(2), 900, 31, 0.5, 0.3);
    bassn(barstart(3), 900, 38, 0.5, 0.3);
    // accent at 28000: the choir enters over a lament bass G F Eb D G D
    crash(28000, 0.8, 2.5);
    timp(28000, 31, 0.9);
    boom(28000, 0.5);
    struct B { double bass; std::vector<double> ch; double top; };
    const B lam[6] = {{31, {55, 58, 62}, 74}, {29, {53, 57, 60}, 72}, {27, {51, 55, 58}, 70},
                      {26, {50, 54, 57}, 69}, {31, {55, 58, 62}, 67}, {26, {50, 54, 57}, 66}};
    for (int i = 0; i < 6; ++i) {
        double t = barstart(4 + i), l = barlen(4 + i);
        padc(t, t + l, lam[i].ch, 0.55, 0, 0.08, 0.3, 0.55);
        padc(t, t + l, {lam[i].top}, 0.5, 0, 0.08, 0.3, 0.6);
        bassn(t, l * 0.9, lam[i].bass + 12, 0.8, 0.5);
        kick(t, 0.7);
        if (i >= 4) { snare(t + 2 * l / 3, 0.5); hat(t + l / 3, 0.3); hat(t + l / 2, 0.25); hat(t + 5 * l / 6, 0.3); }
        if (i == 5) timp(t + 2 * l / 3, 38, 0.6);
    }
}

void buildup() {
    crash(35000, 0.9, 2.0);
    snare(35000, 0.9);
    boom(35000, 0.4);
    timp(35000, 38, 0.8);
    riser(35000, 38660, 0.6);
    padc(35000, 38413, {50, 54, 57, 60}, 0.5, 0, 1.2, 0.2, 0.5);
    double first = bar150(-18, -1);  // 35213
    for (double t = first; t < 38413 - 1; t += 400) kick(t, 0.75);
    int i = 0;
    for (double t = first; t < 38413 - 1; ++i) {
        double step = t < 36413 ? 200 : (t < 37613 ? 100 : 50);
        double u = (t - first) / (38413 - first);
        snare(t, 0.2 + 0.7 * u);
        t += step;
    }
    for (double t = first; t < 38413 - 1; t += 200) bassn(t, 150, 38, 0.7, 0.6);
    const double ost[4] = {83, 81, 83, 79};
    i = 0;
    for (double t = first; t < 38413 - 1; t += 200, ++i) glock(t, ost[i % 4], 0.35 + 0.35 * (t - first) / 3200.0, 0.35);
}

void drop_hit(double t, const Chord& c, double v) {
    crash(t, 1.0, 2.6);
    snare(t, 1.0);
    boom(t, v);
    kick(t, 1.0);
    for (double m : c.pad) brass(t, 320, m, 0.8 * v, 0.0);
    brass(t, 320, c.bass, 0.6 * v);
}

void jingle_and_joy() {
    drop_hit(cue::drop1, G, 1.0);
    auto segs = segs150({{-16, 0, 4, &G}, {-15, 0, 4, &G}, {-14, 0, 4, &C}, {-13, 0, 4, &G},
                         {-12, 0, 2, &Am7}, {-12, 2, 4, &D7}, {-11, 0, 2, &D7}, {-11, 2, 4, &G},
                         {-10, 0, 2, &C}, {-10, 2, 3, &D7}, {-10, 3, 4, &G}, {-9, 0, 4, &G},
                         {-8, 0, 2, &D}, {-8, 2, 4, &C}, {-7, 0, 2, &Am}, {-7, 2, 3, &G}, {-7, 3, 4, &D},
                         {-6, 0, 4, &G}, {-5, 0, 2, &C}, {-5, 2, 4, &Am}, {-4, 0, 2, &D}, {-4, 2, 4, &G},
                         {-3, 0, 2, &C}, {-3, 2, 4, &G}, {-2, 0, 2, &Em}, {-2, 2, 4, &D}});
    groove(bar150(-16, 0), bar150(-1, 0), segs, 1.0, true, false);
    // bells answer in the lead's rests
    const double fill1[] = {79, 83, 86, 91, 86, 83};  // bar -9 before "Joy"
    for (int i = 0; i < 6; ++i) glock(bar150(-9, 0.5 * i), fill1[i], 0.5, 0.4);
    const double fill2[] = {91, 90, 88, 86, 84, 83, 81, 79};  // bar -6: the scale rings on
    for (int i = 0; i < 5; ++i) glock(bar150(-6, 0.5 * i), fill2[i] - 12, 0.45, 0.4);
    const double fill3[] = {76, 79, 83, 88, 86, 81, 78, 74};  // bar -2: Em, then D
    for (int i = 0; i < 8; ++i) glock(bar150(-2, 0.5 * i), fill3[i] + 12, 0.45, 0.4);
}

void breakdown() {
    // no drums: choir, long bass notes, glockenspiel arpeggios, Santa laughs before the drop
    auto s = segs150({{-1, 0, 2, &D}, {-1, 2, 4, &Em}, {0, 0, 4, &G}, {1, 0, 0.75, &C}, {1, 0.75, 4, &G}, {2, 0, 3.2, &B7}});
    for (const Seg& g : s) {
        padc(g.t0, g.t1, g.c->pad, 0.6, 0, 0.15, 0.35, 0.65);
        bassn(g.t0, g.t1 - g.t0 - 20, g.c->bass, 0.6, 0.3);
    }
    crash(bar150(-1, 0), 0.5, 2.5);
    const double arp[] = {0, 4, 7, 12, 16, 12, 7, 4};
    for (int bar = -1; bar <= 1; ++bar)
        for (int i = 0; i < 8; ++i) {
            double t = bar150(bar, 0.5 * i);
            const Chord* c = (bar == -1) ? (i < 4 ? &D : &Em) : (bar == 0 ? &G : (i < 2 ? &C : &G));
            double root = c->bass + 24 + (c == &Em ? 0 : 0);
            double third = (c == &Em) ? 3 : 4;
            double m = root + (arp[i] == 4 ? third : (arp[i] == 16 ? 12 + third : arp[i]));
            glock(t, m + 12, 0.28, -0.4 + 0.1 * i);
        }
    for (int i = 0; i < 4; ++i) sleigh(bar150(2, i * 0.5), 0.25 + 0.05 * i);
    ho(bar150(2, 1.0), 47, 0.9);
    ho(bar150(2, 1.5), 47, 0.9);
    ho(bar150(2, 2.0), 42, 1.0);
    riser(bar150(1, 2), cue::drop2 - 40, 0.55);
}

void god_rest_ye() {
    drop_hit(cue::drop2, Em, 1.0);
    auto segs = segs150({{3, 0, 4, &Em}, {4, 0, 3, &Em}, {4, 3, 4, &D}, {5, 0, 2, &Em}, {5, 2, 4, &Am},
                         {6, 0, 4, &B7}, {7, 0, 4, &Em}, {8, 0, 3, &Em}, {8, 3, 4, &D}, {9, 0, 2, &Em},
                         {9, 2, 4, &Am}, {10, 0, 4, &B7}, {11, 0, 4, &Am}, {12, 0, 2, &G}, {12, 2, 4, &B7},
                         {13, 0, 4, &Em}, {14, 0, 4, &D}, {15, 0, 2, &C}, {15, 2, 4, &Am}, {16, 0, 2, &Em},
                         {16, 2, 2.5675, &B7}});
    groove(bar150(3, 0), cue::flash_starts[0] - 50, segs, 1.0, false, true);
    // the tune on a plucked synth doubled by the glockenspiel
    struct N { int bar; double bt, m, len; };
    std::vector<N> tune = {
        {3, 0, 64, 1}, {3, 1, 71, 1}, {3, 2, 71, 1}, {3, 3, 69, 1}, {4, 0, 67, 1}, {4, 1, 66, 1}, {4, 2, 64, 1}, {4, 3, 62, 1},
        {5, 0, 64, 1}, {5, 1, 66, 1}, {5, 2, 67, 1}, {5, 3, 69, 1}, {6, 0, 71, 3}, {6, 3, 64, 1},
        {7, 0, 64, 1}, {7, 1, 71, 1}, {7, 2, 71, 1}, {7, 3, 69, 1}, {8, 0, 67, 1}, {8, 1, 66, 1}, {8, 2, 64, 1}, {8, 3, 62, 1},
        {9, 0, 64, 1}, {9, 1, 66, 1}, {9, 2, 67, 1}, {9, 3, 69, 1}, {10, 0, 71, 3}, {10, 3, 71, 1},
        {11, 0, 72, 1}, {11, 1, 69, 1}, {11, 2, 71, 1}, {11, 3, 72, 1}, {12, 0, 74, 1}, {12, 1, 76, 1}, {12, 2, 71, 1}, {12, 3, 69, 1},
        {13, 0, 67, 1}, {13, 1, 64, 1}, {13, 2, 66, 1}, {13, 3, 67, 1}, {14, 0, 69, 2}, {14, 2, 67, 1}, {14, 3, 69, 1},
        {15, 0, 71, 1}, {15, 1, 72, 1}, {15, 2, 71, 1}, {15, 3, 69, 1}, {16, 0, 67, 1}, {16, 1, 66, 1}, {16, 2, 64, 1}};
    pluck(cue::drop2, 64, 0.9, 0.1, 0.3);  // pickup "God"
    for (const N& n : tune) {
        double t = bar150(n.bar, n.bt);
        pluck(t, n.m, 0.9, 0.1, n.len > 1 ? 0.6 : 0.3);
        glock(t, n.m + 12, 0.3, 0.35);
    }
}

void hits() {
    // B7 stabs climbing, the groove stops; strings and a riser carry the tension
    const double tops[10] = {66, 69, 71, 75, 78, 81, 83, 87, 90, 93};
    padc(cue::flash_starts[0], cue::flash_last_end, {47, 54, 59, 63, 69}, 0.55, 0, 1.5, 0.02, 0.4);
    riser(cue::flash_starts[0], cue::flash_last_end - 40, 0.22, 200, 8000);
    for (int i = 0; i < 10; ++i) {
        double t = cue::flash_starts[i];
        double v = 0.6 + 0.04 * i;
        bool last = i == 9;
        double dur = last ? cue::flash_last_end - t - 120 : 140;
        kick(t, 0.85);
        boom(t, 0.2 + 0.03 * i);
        snare(t, v);
        crash(t, 0.6 + 0.04 * i, (i == 0 || last) ? 2.0 : 0.7);
        brass(t, dur, tops[i], v * 0.6, 0.2);
        brass(t, dur, tops[i] - 12, v * 0.6, -0.2);
        brass(t, dur, 59, v * 0.5);
        brass(t, dur, 47, v * 0.5);
        timp(t, 35, 0.7);
    }
}

void tube() {
    const double T0 = cue::tube_start;
    crash(T0, 1.0, 2.2);
    boom(T0, 0.8);
    // bars: Em, C, Am|B7; the glitch cuts in at 98225
    struct Bar { double t0, t1; const Chord* c; };
    const Bar bars[] = {{T0, T0 + 1280, &Em}, {T0 + 1280, T0 + 2560, &C}, {T0 + 2560, T0 + 2880, &Am}, {T0 + 2880, 98760, &B7}};
    for (const Bar& b : bars) padc(b.t0, b.t1, b.c->pad, 0.5, 0, 0.02, 0.1, 0.4);
    const double ost[4] = {79, 78, 79, 76};
    int i = 0;
    for (double t = T0; t < 98760; t += 80.0, ++i) {
        const Chord* c = &Em;
        for (const Bar& b : bars) if (t >= b.t0 - 0.5 && t < b.t1) c = b.c;
        int six = i % 16;
        if (six % 4 == 0) kick(t, 1.0);
        if (t >= T0 + 1280 && (six == 4 || six == 12)) snare(t, 0.85);
        if (t >= T0 + 2880) snare(t, 0.25 + 0.5 * (t - (T0 + 2880)) / (98760 - T0 - 2880));
        if (six % 4 == 2) hat(t, 0.5, true);
        else if (six % 2 == 1) hat(t, 0.35);
        bassn(t, 70, c->bass + ((six % 4 == 2) ? 12 : 0), 0.85, 1.2);
        if (six % 2 == 0) glock(t, ost[(i / 2) % 4], 0.6, 0.35);
    }
    crash(cue::tube_changes[0], 0.9, 1.5);
    snare(cue::tube_changes[0], 0.9);
    padc(cue::tube_changes[0], cue::tube_changes[1], {76}, 0.5, 0, 0.05, 0.1, 0.5);
    crash(cue::tube_changes[1], 0.9, 1.5);
    snare(cue::tube_changes[1], 0.9);
    riser(cue::tube_changes[1], cue::noise_bursts[0].start_ms - 10, 0.5, 500, 10000);
    // after the glitch: three hits with a falling whoosh each, then a roll into the closing
    const Chord* hc[3] = {&Em, &C, &B7};
    for (int k = 0; k < 3; ++k) {
        double t = cue::tube_changes[2 + k];
        crash(t, 1.0, 1.8);
        kick(t, 1.0);
        boom(t, 0.6);
        for (double m : hc[k]->pad) brass(t, k == 2 ? 500 : 200, m + 12, 0.75);
        bassn(t, k == 2 ? 600 : 220, hc[k]->bass, 1.0);
        M->put(inst::riser(SR, 0.25, 0.6, seed(), 9000, 400), t + 5, 0.25, 0.0, 0.2);
    }
    for (double t = cue::tube_changes[4] + 40; t < cue::closing_start - 80; t += 40) {
        double u = (t - cue::tube_changes[4]) / (cue::closing_start - cue::tube_changes[4]);
        snare(t, 0.2 + 0.6 * u);
        if (int((t - cue::tube_changes[4]) / 40) % 2 == 0) timp(t, 35, 0.3 + 0.3 * u);
    }
    riser(cue::tube_changes[4], cue::closing_start - 40, 0.6, 300, 9000);
}

void closing() {
    const double t0 = cue::closing_start;
    crash(t0, 1.0, 3.0);
    snare(t0, 0.8);
    boom(t0, 0.6);
    timp(t0, 43, 0.9);
    bell(t0, 55, 0.7, 0.0, 1.5);
    for (int i = 0; i < 6; ++i) sleigh(t0 + 160 * i, 0.5 - 0.06 * i);
    // strings and choir under the bell peal
    struct P { double a, b; const Chord* c; };
    const P prog[] = {{t0, 101100, &G}, {101100, 101600, &C}, {101600, 102100, &G}, {102100, 102600, &D},
                      {102600, 103600, &G}, {103600, 105100, &G}, {105100, 105600, &Em}, {105600, 105960, &C},
                      {105960, 106340, &D7}, {106340, 106640, &C}, {106640, 109304, &D7}};
    for (const P& p : prog) {
        padc(p.a, p.b + 40, p.c->pad, 0.5, 1, 0.08, 0.4, 0.7);
        bassn(p.a, p.b - p.a - 30, p.c->bass - 12, 0.5, 0.2);
    }
    // a chime on every title card: the bell peal (rounds), then "Hap-py New"
    const double peal[5] = {74, 72, 71, 69, 67};
    for (int i = 0; i < 5; ++i) {
        bell(cue::card_times[i], peal[i], 0.85, -0.3 + 0.15 * i, 1.0);
        glock(cue::card_times[i], peal[i] + 12, 0.8, 0.3);
    }
    // "we wish you a Mer-ry Christ-mas and a Hap-py New ... Year"
    struct N { double t, m, d; };
    const N mel[] = {{103100, 74, 480}, {103600, 83, 480}, {104100, 83, 240}, {104350, 84, 240}, {104600, 83, 240},
                     {104850, 81, 240}, {105100, 79, 480}, {105600, 76, 350}, {105960, 74, 190}, {106160, 74, 170},
                     {106340, 76, 290}, {106640, 81, 260}, {106910, 78, 2350}, {109304, 79, 1600}};
    for (const N& n : mel) {
        padc(n.t, n.t + n.d, {n.m}, 0.7, 1, 0.03, 0.15, 0.6);
        mbox(n.t, n.m, 0.7, -0.15);
    }
    for (int i = 5; i < 8; ++i) {
        bell(cue::card_times[i], mel[5 + i].m, 0.9, 0.0, 1.2);
        glock(cue::card_times[i], mel[5 + i].m + 12, 0.8, 0.3);
    }
    // fermata: Santa laughs, sleigh bells shake, cymbal swells into the last chord
    ho(107500, 45, 0.8); ho(107800, 45, 0.8); ho(108100, 38, 0.9);
    for (double t = 107000; t < 109200; t += 160) sleigh(t, 0.15 + 0.25 * (t - 107000) / 2200.0);
    riser(108100, cue::banner_change - 40, 0.3, 500, 7000);
    const double up[] = {67, 71, 74, 79, 83, 86};
    for (int i = 0; i < 6; ++i) glock(107200 + 300 * i, up[i] + 12, 0.25 + 0.03 * i, -0.3 + 0.12 * i);
    // final chord
    double tf = cue::banner_change;
    crash(tf, 0.9, 1.7);
    boom(tf, 0.6);
    timp(tf, 43, 0.9);
    bell(tf, 55, 0.8, -0.2, 0.7); bell(tf, 67, 0.6, 0.2, 0.7);
    padc(tf, TOTAL_MS - 600, {43, 55, 59, 62, 67, 71}, 0.6, 0, 0.05, 0.5, 0.6);
    bassn(tf, 1400, 31, 0.8, 0.4);
    for (int i = 0; i < 6; ++i) glock(tf + 60 * i, up[i] + 24, 0.35, -0.4 + 0.16 * i);
    sleigh(tf, 0.6);
}

void lead_voice(std::vector<int>& pitch) {
    pitch.assign(67, 0);
    for (int i = 0; i < 67; ++i) {
        auto w = cue::beat_windows[i];
        if (w.end_ms <= w.start_ms || kLead[i] == 0) continue;
        double end = std::min<double>(w.end_ms, i == 66 ? cue::flash_last_end + 10 : w.end_ms);
        double v = 0.8 + (i >= 51 ? 0.1 : 0.0);
        M->put(inst::lead(SR, kLead[i], (end - w.start_ms) / 1000.0, v), w.start_ms, 1.45, 0.0, 0.0, true);
        pitch[i] = kLead[i];
    }
}

}  // namespace

Stereo render_stream(std::vector<int>& lead_pitch) {
    Mix mix;
    M = &mix;
    seed_counter = 1;
    opening();
    carol_of_bells();
    buildup();
    jingle_and_joy();
    breakdown();
    god_rest_ye();
    hits();
    tube();
    closing();
    lead_voice(lead_pitch);

    // reverb on the send bus
    dsp::Reverb rv(SR, 0.82, 0.35);
    std::vector<float> wl, wr;
    rv.process(mix.sL, mix.sR, wl, wr);
    Stereo out;
    out.L.assign(mix.n, 0.f); out.R = out.L;
    for (size_t t = 0; t < mix.n; ++t) {
        out.L[t] = mix.L[t] + wl[t] * 0.9f + mix.xL[t];
        out.R[t] = mix.R[t] + wr[t] * 0.9f + mix.xR[t];
    }
    // the noise flashes: everything else is cut (2 ms edges inside the gaps), then the bursts
    for (const auto& b : cue::noise_bursts) {
        double a = b.start_ms * SR / 1000.0, e = b.end_ms * SR / 1000.0, edge = 0.002 * SR;
        for (long t = long(a - edge) - 2; t <= long(e + edge) + 2; ++t) {
            double g = 1.0;
            if (t < a) g = 1.0 - dsp::ramp(t - (a - edge), edge);
            else if (t <= e) g = 0.0;
            else g = dsp::ramp(t - e, edge);
            out.L[t] = float(out.L[t] * g); out.R[t] = float(out.R[t] * g);
        }
        auto nl = inst::noise(SR, (b.end_ms - b.start_ms) / 1000.0, 0.5, 7000 + b.start_ms);
        auto nr = inst::noise(SR, (b.end_ms - b.start_ms) / 1000.0, 0.5, 9000 + b.start_ms);
        long s0 = std::lround(b.start_ms * SR / 1000.0);
        for (size_t i = 0; i < nl.size(); ++i) { out.L[s0 + i] += nl[i]; out.R[s0 + i] += nr[i]; }
    }
    // end: fade the last 700 ms
    for (size_t t = 0; t < mix.n; ++t) {
        double ms = t * 1000.0 / SR;
        if (ms > TOTAL_MS - 700) {
            double g = 1.0 - dsp::ramp(ms - (TOTAL_MS - 700), 700);
            out.L[t] = float(out.L[t] * g); out.R[t] = float(out.R[t] * g);
        }
    }
    // loudness: the dance part at -15 dBFS RMS, then a look-ahead limiter with a -2.5 dBFS ceiling
    // (the encoder's overshoot stays below -1 dBTP) and a DC blocker
    double ss = 0;
    size_t a0 = size_t(38.7 * SR), a1 = size_t(91.0 * SR);
    for (size_t t = a0; t < a1; ++t) ss += double(out.L[t]) * out.L[t] + double(out.R[t]) * out.R[t];
    double rms = std::sqrt(ss / (2.0 * (a1 - a0)));
    double pre = db(-15.0) / rms;
    const double ceiling = db(-2.5);
    const size_t look = size_t(0.005 * SR);
    std::vector<double> req(mix.n + look, 1.0);
    for (size_t t = 0; t < mix.n; ++t) {
        double p = std::max(std::fabs(out.L[t]), std::fabs(out.R[t])) * pre;
        if (p > ceiling) req[t] = ceiling / p;
    }
    // g1: minimum over the next `look` samples (monotonic deque), g2: slow release, g3: average over `look`
    std::vector<double> g2(mix.n);
    {
        std::vector<size_t> dq(mix.n + look + 1);
        size_t head = 0, tail = 0;
        double prev = 1.0, rel = 1.0 / (0.12 * SR);
        size_t next = 0;
        for (size_t t = 0; t < mix.n; ++t) {
            while (next <= t + look && next < req.size()) {
                while (tail > head && req[dq[tail - 1]] >= req[next]) --tail;
                dq[tail++] = next++;
            }
            while (dq[head] < t) ++head;
            double g1 = req[dq[head]];
            prev = std::min(g1, prev + rel);
            g2[t] = prev;
        }
    }
    double acc = 0;
    std::vector<double> hist(look, 1.0);
    acc = double(look);
    double reduction = 1.0;
    double dcl = 0, dcr = 0, xl = 0, xr = 0, k = std::exp(-dsp::kTwoPi * 8.0 / SR);
    for (size_t t = 0; t < mix.n; ++t) {
        acc += g2[t] - hist[t % look];
        hist[t % look] = g2[t];
        double g = acc / double(look);
        reduction = std::min(reduction, g);
        double l = out.L[t] * pre * g, r = out.R[t] * pre * g;
        dcl = k * (dcl + l - xl); xl = l;
        dcr = k * (dcr + r - xr); xr = r;
        out.L[t] = float(dcl); out.R[t] = float(dcr);
    }
    std::fprintf(stderr, "stream: gain %.2f dB, deepest limiting %.2f dB\n", 20 * std::log10(pre), 20 * std::log10(reduction));
    return out;
}

}  // namespace score
