// The stream: a medley of carols laid on the show's timeline.
//   0 - 23500      O Christmas Tree, music box over strings (3/4, G major)
//   23500 - 35000  Carol of the Bells ostinato; choir and lament bass from 28000 (G minor)
//   35000 - 38700  build-up on D7 at 150 BPM, the ostinato's figure on the dominant
//   38700 - 51500  drop: Jingle Bells (G major, 150 BPM from the drop)
//   51500 - 62700  Joy to the World, to "...her King"
//   62700 - 68913  breakdown, Santa laughs
//   68913 - 91042  second drop: God Rest Ye Merry Gentlemen (E minor, 160 BPM)
//   91042 - 94935  ten accelerating hits on B7 under the held window tone
//   94935 - 100159 tube flight: driving Carol of the Bells ostinato, noise glitches, three hits
//   100159 - end   bell peal on the title cards, "we wish you a Merry Christmas ... New Year"
// The tunes, their grids and their chords are the tables of tunes.h; the beat windows are marked
// by unpitched accents, never by a pitched line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "dsp.h"
#include "instruments.h"
#include "score.h"
#include "sync.h"
#include "tunes.h"

using dsp::db;

namespace score {
namespace {

constexpr double SR = 44100.0;
constexpr double TOTAL_MS = tunes::stream_ms;

// Stems (dry, mono) for the checker: the tune, the window accents, the chords, the bass, the other
// pitched voices (bells, glockenspiel, brass) and the drums with the effects.
enum Stem { stem_tune, stem_windows, stem_chords, stem_bass, stem_bells, stem_drums, stem_count };
int stem_override = -1;  // set while the tune is written

struct Mix {
    size_t n;
    std::vector<float> L, R, s_l, s_r;  // dry, reverb send
    std::vector<float> stem[stem_count];
    Mix() : n(size_t(TOTAL_MS / 1000.0 * SR) + 1) {
        L.assign(n, 0.f); R = L; s_l = L; s_r = L;
        for (auto& x : stem) x = L;
    }
    void put(const inst::Wave& w, double ms, double gain, double pan, double send, Stem st = stem_bells) {
        std::vector<float>& sv = stem[stem_override >= 0 ? stem_override : st];
        long s0 = std::lround(ms * SR / 1000.0);
        double a = (pan + 1.0) * dsp::pi_exact / 4.0;
        double gl = std::cos(a) * gain * std::sqrt(2.0), gr = std::sin(a) * gain * std::sqrt(2.0);
        for (size_t i = 0; i < w.size(); ++i) {
            long t = s0 + long(i);
            if (t < 0 || size_t(t) >= n) continue;
            double v = w[i];
            sv[t] += float(v * gain);
            L[t] += float(v * gl); R[t] += float(v * gr);
            s_l[t] += float(v * gl * send); s_r[t] += float(v * gr * send);
        }
    }
};

Mix* M = nullptr;
std::vector<Played>* played = nullptr;
// Every note and drum the stream plays, for the checker: start, end (ms), pitch (0 unpitched), voice.
void log_note(double t, double len_ms, double midi, const char* voice) {
    if (played) played->push_back({t, t + len_ms, midi, voice});
}
uint64_t seed_counter = 1;
uint64_t seed() { return seed_counter++; }

// ---- instrument helpers (times in ms) ----
void kick(double t, double v = 1.0) { log_note(t, 500, 0, "kick"); M->put(inst::kick(SR, v), t, 0.95, 0.0, 0.05, stem_drums); }
void snare(double t, double v = 1.0) { log_note(t, 350, 0, "snare"); M->put(inst::snare(SR, v, seed()), t, 0.42, 0.05, 0.25, stem_drums); }
// Hats and sleigh bells alternate sides stroke by stroke; a cymbal is two, one each side.
int stroke = 0;
void hat(double t, double v = 1.0, bool open = false) {
    log_note(t, open ? 450 : 90, 0, "hat");
    M->put(inst::hat(SR, v, seed(), open), t, 0.22, stroke++ % 2 ? 0.55 : -0.1, 0.1, stem_drums);
}
void crash(double t, double v = 1.0, double len = 2.2) {
    log_note(t, len * 1000, 0, "crash");
    M->put(inst::crash(SR, v, seed(), len), t, 0.45, -0.75, 0.35, stem_drums);
    M->put(inst::crash(SR, v, seed(), len), t, 0.45, 0.75, 0.35, stem_drums);
}
void sleigh(double t, double v = 1.0) {
    log_note(t, 385, 0, "sleigh");
    M->put(inst::sleigh(SR, v, seed()), t, 0.5, stroke++ % 2 ? -0.6 : 0.2, 0.2, stem_drums);
}
void boom(double t, double v = 1.0) { log_note(t, 1600, 0, "boom"); M->put(inst::sub_boom(SR, v), t, 0.7, 0.0, 0.0, stem_drums); }
void timp(double t, double m, double v = 1.0) { log_note(t, 2200, m, "timpani"); M->put(inst::timpani(SR, m, v, seed()), t, 0.55, -0.1, 0.3, stem_drums); }
void bassn(double t, double dur, double m, double v = 1.0, double bright = 1.0) {
    log_note(t, dur + 30, m, "bass");
    M->put(inst::bass(SR, m, dur / 1000.0, v, bright), t, 0.55, 0.0, 0.03, stem_bass);
}
// A struck bar or tine stops ringing when damped: the note fades out over `fade_ms` ending
// `ring_ms` after its start.
inst::Wave cut(inst::Wave w, double ring_ms, double fade_ms = 4.0) {
    if (ring_ms * SR / 1000.0 >= double(w.size())) return w;
    size_t n = size_t(ring_ms * SR / 1000.0), f = std::min(n, size_t(fade_ms / 1000.0 * SR));
    for (size_t i = n - f; i < n; ++i) w[i] = float(w[i] * double(n - i) / double(f));
    w.resize(n);
    return w;
}
// The glockenspiel is damped: no bar rings longer than `ring_ms` (a damper's 40 ms fade).
void glock(double t, double m, double v = 1.0, double pan = 0.3, double ring_ms = 700) {
    inst::Wave w = cut(inst::glock(SR, m, v), std::min(ring_ms, 700.0), 40.0);
    log_note(t, w.size() * 1000.0 / SR, m, "glockenspiel");
    M->put(w, t, 0.42, pan, 0.35);
}
void mbox(double t, double m, double v = 1.0, double pan = -0.1, double ring_ms = 1e9) {
    inst::Wave w = cut(inst::musicbox(SR, m, v), ring_ms);
    log_note(t, w.size() * 1000.0 / SR, m, "music box");
    M->put(w, t, 0.5, pan, 0.4);
}
void bell(double t, double m, double v = 1.0, double pan = 0.0, double length = 1.0) {
    log_note(t, 4600 * length, m, "bell");
    M->put(inst::bell(SR, m, v, length), t, 0.55, pan, 0.45);
}
void pluck(double t, double m, double v = 1.0, double pan = 0.15, double decay = 0.35, double ring_ms = 1e9) {
    inst::Wave w = cut(inst::pluck(SR, m, v, decay), ring_ms);
    log_note(t, w.size() * 1000.0 / SR, m, "pluck");
    M->put(w, t, 0.38, pan, 0.25);
}
void brass(double t, double dur, double m, double v = 1.0, double pan = 0.0) {
    log_note(t, dur + 120, m, "brass");
    M->put(inst::brass(SR, m, dur / 1000.0, v, seed()), t, 0.2, pan, 0.3);
}
// Chord pad: every note rendered twice (left and right) with different detune seeds.
void padc(double t0, double t1, const std::vector<double>& notes, double v, int vowel = 0,
          double att = 0.25, double rel = 0.5, double send = 0.5) {
    for (double m : notes) {
        double d = (t1 - t0) / 1000.0;
        log_note(t0, t1 - t0 + rel * 1000, m, "pad");
        M->put(inst::pad(SR, m, d, v, seed(), vowel, att, rel), t0, 0.16, -0.95, send, stem_chords);
        M->put(inst::pad(SR, m, d, v, seed(), vowel, att, rel), t0, 0.16, 0.95, send, stem_chords);
    }
}
void riser(double t0, double t1, double v, double f0 = 300, double f1 = 9000) {
    log_note(t0, t1 - t0, 0, "riser");
    M->put(inst::riser(SR, (t1 - t0) / 1000.0, v, seed(), f0, f1), t0, 0.3, 0.0, 0.2, stem_drums);
}
void ho(double t, double m, double v = 1.0) { log_note(t, 420, m, "ho"); M->put(inst::ho(SR, m, v, seed()), t, 0.55, 0.0, 0.25, stem_drums); }

// ---- chords and the grid ----
using tunes::Section;
const std::vector<Section>& S = tunes::stream();
const Section& sec(const char* name) {
    for (const Section& x : S) if (std::string(x.name) == name) return x;
    std::fprintf(stderr, "no section %s\n", name);
    std::abort();
}
const Section& section_tree = sec("O Christmas Tree");
const Section& bells1 = sec("Carol of the Bells");
const Section& bells2 = sec("Carol of the Bells, choir");
const Section& section_build = sec("build-up");
const Section& section_jingle = sec("Jingle Bells, Joy to the World");
const Section& section_break = sec("breakdown");
const Section& god = sec("God Rest Ye Merry Gentlemen");
const Section& section_tube = sec("tube flight");
const Section& section_wish = sec("We Wish You a Merry Christmas");

std::vector<double> tones_of(const tunes::Chord& c) {
    std::vector<double> v;
    for (int t : c.tones) if (t) v.push_back(t);
    return v;
}

// Writes the tune: `voice` renders one note (time ms, midi, length ms, how long it may ring:
// until the same pitch is struck again, and how long a damped bar rings: into the next note by
// 90 ms) into the tune stem.
template <class F> void tune(const Section& s, F voice) {
    stem_override = stem_tune;
    for (size_t i = 0; i < s.tune.size(); ++i) {
        const tunes::Note& n = s.tune[i];
        double ring = 1e9;
        for (size_t j = i + 1; j < s.tune.size(); ++j)
            if (s.tune[j].midi == n.midi) { ring = (s.tune[j].beat - n.beat) * s.beat_ms; break; }
        double next = i + 1 < s.tune.size() ? (s.tune[i + 1].beat - n.beat) * s.beat_ms : n.len * s.beat_ms;
        voice(s.ms(n.beat), double(n.midi), n.len * s.beat_ms, ring, std::min(ring, std::max(next, n.len * s.beat_ms) + 90.0));
    }
    stem_override = -1;
}

// The sung lead of the two drops.
void lead_note(double t, double m, double len, double, double) {
    log_note(t, std::max(60.0, len - 25.0), m, "lead");
    // double-tracked: the second take 6 cents sharp, the two a little apart
    const double d = std::max(0.06, (len - 25.0) / 1000.0);
    M->put(inst::lead(SR, m, d, 0.9), t, 0.95, -0.4, 0.12);
    M->put(inst::lead(SR, m + 0.06, d, 0.9), t, 0.95, 0.4, 0.12);
}

// Dance groove between t0 and t1 on the section's sixteenth grid, chords from the section.
void groove(const Section& s, double t0, double t1, double level, bool sleigh_on, bool minor_feel) {
    const double q = s.beat_ms / 4.0;
    auto six_of = [&](double t) { long k = std::lround((t - s.origin_ms) / q); return int(((k % 16) + 16) % 16); };
    for (double t = t0; t < t1 - 1; t += q) {
        int six = six_of(t);
        if (six % 4 == 0 && std::fabs(t - cue::drop1) > 5) kick(t, 0.95 * level);  // the drop's hit has its own
        if (six == 4 || six == 12) snare(t, 0.8 * level);
        if (minor_feel && (six == 14)) snare(t, 0.25 * level);
        if (six % 2 == 1) hat(t, (six % 4 == 3 ? 0.35 : 0.55) * level, false);
        if (six % 4 == 2) hat(t, 0.45 * level, true);
        if (sleigh_on && six % 2 == 0) sleigh(t, (six % 4 == 0 ? 0.55 : 0.35) * level);
    }
    for (const tunes::Chord& c : s.chords) {
        double a = std::max(s.ms(c.beat), t0), b = std::min(s.ms(c.beat + c.len), t1);
        if (b <= a) continue;
        padc(a, b, tones_of(c), 0.42 * level, 0, 0.04, 0.25, 0.45);
        // bass: off-beat eighths (and a driving eighth line in the minor part)
        for (double t = a; t < b - 1; t += q) {
            int six = six_of(t);
            if (minor_feel) {
                if (six % 2 == 0) bassn(t, 1.7 * q, c.bass + ((six % 4 == 2) ? 12 : 0), 0.8 * level);
            } else if (six % 4 == 2) {
                bassn(t, 1.8 * q, c.bass + ((six % 8 == 6) ? 12 : 0), 0.9 * level);
            } else if (six % 4 == 0) {
                bassn(t, 0.9 * q, c.bass, 0.45 * level, 0.5);
            }
        }
    }
}

// ---- sections ----
void opening() {
    const Section& s = section_tree;
    // strings (oo) and a soft bass; a second choir an octave up the second time
    for (const tunes::Chord& c : s.chords) {
        double a = s.ms(c.beat), b = s.ms(c.beat + c.len);
        double v = c.beat < 18 ? 0.45 : 0.6;
        padc(a, b + 60, tones_of(c), v, 1, c.beat == 0 ? 2.5 : 0.35, 0.6, 0.6);
        if (c.bass) bassn(a, std::min(b - a, 1200.0), c.bass, 0.45, 0.3);
        if (c.beat >= 18) padc(a, b + 60, {c.tones[1] + 12.0, c.tones[2] + 12.0}, 0.3, 0, 0.4, 0.6, 0.7);
    }
    // intro arpeggio on the glockenspiel
    const double beat = s.beat_ms;
    const double arp[] = {67, 71, 74, 79, 74, 71};
    for (int i = 0; i < 6; ++i) glock(beat + i * beat * 0.5, arp[i] + 12, 0.35, 0.4);
    // O Christmas Tree on the music box, the glockenspiel joining the second time
    tune(s, [&](double t, double m, double, double ring, double damped) {
        mbox(t, m, 0.95, -0.1, ring);
        if (t >= s.ms(17)) glock(t, m + 12, 0.22, 0.45, damped);
    });
    // second time: sleigh bells on the beats, growing into the transition
    for (int b = 6; b < 12; ++b)
        for (int k = 0; k < 3; ++k) sleigh(s.ms(3 * b + k), (0.2 + 0.05 * (b - 6)) * (k == 0 ? 1.0 : 0.7));
    // the branch slides away at 20000: a shimmer sweeping up, unpitched (20000 is off the beat)
    log_note(20000, 700, 0, "sparkle");
    M->put(inst::sparkle(SR, 0.5, seed(), 2500, 11000, 0.7), 20000, 0.4, -0.3, 0.4);
    M->put(inst::sparkle(SR, 0.4, seed(), 3000, 12000, 0.7), 20030, 0.4, 0.4, 0.4);
    // transition: bells toll, cymbal swell into the next section
    bell(s.ms(30), 60, 0.5, -0.3);
    bell(s.ms(33), 62, 0.55, 0.3);
    riser(s.ms(31.5), 23500 - 40, 0.35, 200, 6000);
    timp(s.ms(33), 38, 0.5);
    glock(s.ms(35), 81, 0.3);
    glock(s.ms(35.5), 78, 0.3);
}

void carol_of_bells() {
    // the new section opens with a soft cymbal and a low bell
    crash(23500, 0.45, 2.0);
    bell(23500, 55, 0.6, -0.2, 1.2);
    // the ostinato: glockenspiel, from the accent with a bell on the downbeat and a pluck an octave down
    tune(bells1, [&](double t, double m, double, double, double damped) {
        double u = (t - 23500) / 4500.0;
        glock(t, m, 0.6 + 0.25 * u, 0.35, damped);
    });
    tune(bells2, [&](double t, double m, double, double ring, double damped) {
        glock(t, m, t < 34000 ? 0.9 : 0.65, 0.35, damped);
        if (m == 82 && std::fmod(bells2.beat(t) + 1e-6, 3.0) < 0.01) bell(t, 70, 0.35, -0.35, 0.5);
        else pluck(t, m - 12, 0.35, -0.2, 0.35, ring);
    });
    // the bauble shrinks from 25000: a falling sparkle on G minor
    for (int i = 0; i < 6; ++i) {
        const double down[6] = {94, 91, 89, 86, 82, 79};
        glock(25000 + bells1.beat_ms / 4.0 * i, down[i], 0.3 - 0.03 * i, 0.5 - 0.15 * i, 200);
    }
    // strings: G minor before the accent, a low G and D under the last two bars
    padc(23500, 28000, {55, 58, 62}, 0.4, 1, 0.8, 0.3, 0.6);
    for (const tunes::Chord& c : bells1.chords)
        if (c.bass) bassn(bells1.ms(c.beat), 900, c.bass, 0.5, 0.3);
    // accent at 28000: the choir enters over the lament bass G F Eb D G D
    crash(28000, 0.8, 2.5);
    timp(28000, 31, 0.9);
    boom(28000, 0.5);
    int i = 0;
    for (const tunes::Chord& c : bells2.chords) {
        // the last bar is held into the build-up; the drums keep to the bar
        double t = bells2.ms(c.beat), hold = c.len * bells2.beat_ms, l = 3 * bells2.beat_ms;
        padc(t, t + hold, {double(c.tones[0]), double(c.tones[1]), double(c.tones[2])}, 0.45, 0, 0.08, 0.3, 0.55);
        padc(t, t + hold, {double(c.tones[3])}, 0.4, 0, 0.08, 0.3, 0.6);
        bassn(t, hold - 0.1 * l, c.bass + 12, 0.8, 0.5);
        kick(t, 0.7);
        if (i >= 4) { snare(t + 2 * l / 3, 0.5); hat(t + l / 3, 0.3); hat(t + l / 2, 0.25); hat(t + 5 * l / 6, 0.3); }
        if (i == 5) timp(t + 2 * l / 3, 38, 0.6);
        ++i;
    }
}

void buildup() {
    const Section& s = section_build;
    crash(35000, 1.0, 2.0);
    snare(35000, 1.0);
    boom(35000, 0.4);
    timp(35000, 38, 0.8);
    riser(35000, cue::drop1 - 40, 0.6);
    padc(35000, cue::drop1 - 287, tones_of(s.chords[0]), 0.5, 0, 1.2, 0.2, 0.5);
    const double first = s.ms(0), last = cue::drop1 - 287;
    for (double t = first; t < last - 1; t += 400) kick(t, 0.75);
    for (double t = first; t < last - 1;) {
        double step = t < first + 1200 ? 200 : (t < first + 2400 ? 100 : 50);
        double u = (t - first) / (last - first);
        snare(t, 0.2 + 0.7 * u);
        t += step;
    }
    for (double t = first; t < last - 1; t += 200) bassn(t, 150, 38, 0.7, 0.6);
    tune(s, [&](double t, double m, double, double, double damped) { glock(t, m + 12, 0.45 + 0.4 * (t - first) / 3600.0, 0.35, damped); });
}

void drop_hit(double t, const tunes::Chord& c, double v) {
    crash(t, 1.0, 2.6);
    snare(t, 1.0);
    // the impact's sub gone by the groove's second beat, so the kicks that follow stand clear
    log_note(t, 450, 0, "boom");
    M->put(cut(inst::sub_boom(SR, v), 450, 150), t, 0.55, 0.0, 0.0, stem_drums);
    kick(t, 1.0);
    int k = 0;
    for (int m : c.tones) if (m) brass(t, 320, m, 0.8 * v, k++ % 2 ? 0.6 : -0.6);
    brass(t, 320, c.bass, 0.6 * v);
}

void jingle_and_joy() {
    const Section& s = section_jingle;
    drop_hit(cue::drop1, s.chords[0], 1.0);
    groove(s, cue::drop1, s.end_ms, 1.0, true, false);
    tune(s, lead_note);
    // bells answer in the tune's long notes: "way" and "King"
    const double fill1[] = {79, 83, 86, 91, 86, 83};
    for (int i = 0; i < 6; ++i) glock(s.ms(13 + 0.5 * i), fill1[i], 0.3, 0.4);
    const double fill2[] = {91, 90, 88, 86, 84, 83, 81, 79};
    for (int i = 0; i < 6; ++i) glock(s.ms(57 + 0.5 * i), fill2[i] - 12, 0.3, 0.4);
}

void breakdown() {
    // no drums: choir, long bass notes, glockenspiel arpeggios, Santa laughs before the drop
    const Section& s = section_break;
    for (const tunes::Chord& c : s.chords) {
        double a = s.ms(c.beat), b = std::min(s.ms(c.beat + c.len), cue::drop2 - 0.0);
        padc(a, b, tones_of(c), 0.6, 0, 0.15, 0.35, 0.65);
        bassn(a, b - a - 20, c.bass, 0.6, 0.3);
    }
    crash(s.ms(60), 0.5, 2.5);
    const double arp[] = {0, 4, 7, 12, 16, 12, 7, 4};
    for (int i = 0; i < 24; ++i) {
        double b = 60 + 0.5 * i;
        const tunes::Chord* c = tunes::chord_at(s, b);
        bool minor = c->bass == 40;
        double root = c->bass + 24, third = minor ? 3 : 4;
        double m = root + (arp[i % 8] == 4 ? third : (arp[i % 8] == 16 ? 12 + third : arp[i % 8]));
        glock(s.ms(b), m + 12, 0.28, -0.4 + 0.1 * (i % 8));
    }
    for (int i = 0; i < 4; ++i) sleigh(s.ms(72 + i * 0.5), 0.25 + 0.05 * i);
    ho(s.ms(73), 47, 0.9);
    ho(s.ms(73.5), 47, 0.9);
    ho(s.ms(74), 42, 1.0);
    riser(s.ms(70), cue::drop2 - 40, 0.55);
}

void god_rest_ye() {
    const Section& s = god;
    drop_hit(cue::drop2, s.chords[0], 1.0);
    groove(s, s.ms(0), cue::flash_starts[0] - 50, 1.0, false, true);
    // the tune on the lead, a pluck under it
    tune(s, [&](double t, double m, double len, double ring, double damped) {
        lead_note(t, m, len, ring, damped);
        pluck(t, m, 0.5, 0.45, len > 400 ? 0.6 : 0.3, ring);
    });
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
    const Section& s = section_tube;
    const double T0 = cue::tube_start, end = 98760;
    crash(T0, 1.0, 2.2);
    boom(T0, 0.8);
    // bars: Em, C, Am|B7; the glitch cuts in at 98225
    for (const tunes::Chord& c : s.chords) padc(s.ms(c.beat), std::min(s.ms(c.beat + c.len), end), tones_of(c), 0.45, 0, 0.02, 0.1, 0.4);
    int i = 0;
    for (double t = T0; t < end; t += 80.0, ++i) {
        const tunes::Chord* c = tunes::chord_at(s, s.beat(t));
        if (!c) c = &s.chords.back();
        int six = i % 16;
        if (six % 4 == 0) kick(t, 1.0);
        if (t >= T0 + 1280 && (six == 4 || six == 12)) snare(t, 0.85);
        if (t >= T0 + 2880) snare(t, 0.25 + 0.5 * (t - (T0 + 2880)) / (end - T0 - 2880));
        // an open hat struck inside a noise flash would ring on out of it with no onset of its own
        bool flash = false;
        for (const auto& b : cue::noise_bursts) flash |= t >= b.start_ms - 1 && t < b.end_ms;
        if (six % 4 == 2 && !flash) hat(t, 0.5, true);
        else if (six % 2 == 1) hat(t, 0.35);
        bassn(t, 70, c->bass + ((six % 4 == 2) ? 12 : 0), 0.85, 1.2);
    }
    tune(s, [&](double t, double m, double, double ring, double damped) {
        glock(t, m, 0.75, 0.35, damped);
        pluck(t, m - 12, 0.4, -0.2, 0.15, ring);
    });
    crash(cue::tube_changes[0], 0.9, 1.5);
    snare(cue::tube_changes[0], 0.9);
    crash(cue::tube_changes[1], 0.9, 1.5);
    snare(cue::tube_changes[1], 0.9);
    riser(cue::tube_changes[1], cue::noise_bursts[0].start_ms - 10, 0.5, 500, 10000);
    // after the glitch: three hits with a falling whoosh each, then a roll into the closing
    const tunes::Chord* hc[3] = {&s.chords[0], &s.chords[1], &s.chords[3]};
    for (int k = 0; k < 3; ++k) {
        double t = cue::tube_changes[2 + k];
        crash(t, 1.0, 1.8);
        kick(t, 1.0);
        boom(t, 0.6);
        for (double m : tones_of(*hc[k])) brass(t, k == 2 ? 500 : 200, m + 12, 0.75);
        bassn(t, k == 2 ? 600 : 220, hc[k]->bass, 1.0);
        M->put(inst::riser(SR, 0.25, 0.6, seed(), 9000, 400), t + 5, 0.25, 0.0, 0.2, stem_drums);
    }
    for (double t = cue::tube_changes[4] + 40; t < cue::closing_start - 80; t += 40) {
        double u = (t - cue::tube_changes[4]) / (cue::closing_start - cue::tube_changes[4]);
        snare(t, 0.2 + 0.6 * u);
        if (int((t - cue::tube_changes[4]) / 40) % 2 == 0) timp(t, 35, 0.3 + 0.3 * u);
    }
    riser(cue::tube_changes[4], cue::closing_start - 40, 0.6, 300, 9000);
}

void closing() {
    const Section& s = section_wish;
    const double t0 = cue::closing_start, we = s.ms(2);
    crash(t0, 1.0, 3.0);
    snare(t0, 0.8);
    boom(t0, 0.6);
    timp(t0, 43, 0.9);
    bell(t0, 55, 0.7, 0.0, 1.5);
    for (int i = 0; i < 6; ++i) sleigh(t0 + 160 * i, 0.5 - 0.06 * i);
    // strings and choir under the bell peal, then the tune's chords
    struct P { double a, b; std::array<int, 5> c; int bass; };
    const P prog[] = {{t0, 101100, tunes::v::G, 43}, {101100, 101600, tunes::v::C, 48}, {101600, 102100, tunes::v::G, 43},
                      {102100, 102600, tunes::v::D, 50}, {102600, we, tunes::v::G, 43}};
    for (const P& p : prog) {
        std::vector<double> v;
        for (int m : p.c) if (m) v.push_back(m);
        padc(p.a, p.b + 40, v, 0.5, 1, 0.08, 0.4, 0.7);
        bassn(p.a, p.b - p.a - 30, p.bass - 12, 0.5, 0.2);
    }
    for (const tunes::Chord& c : s.chords) {
        if (c.beat >= 12) continue;  // the final chord is written below
        double a = s.ms(c.beat), b = s.ms(c.beat + c.len);
        padc(a, b + 40, tones_of(c), 0.42, 1, 0.08, 0.4, 0.7);
        bassn(a, b - a - 30, c.bass - 12, 0.5, 0.2);
    }
    // a chime on every title card: the bell peal (rounds), then chord tones under the tune
    const double peal[5] = {74, 72, 71, 69, 67};
    for (int i = 0; i < 5; ++i) {
        bell(cue::card_times[i], peal[i], 0.85, -0.3 + 0.15 * i, 1.0);
        glock(cue::card_times[i], peal[i] + 12, 0.8, 0.3);
    }
    // the last three cards fall between the final line's beats: a sparkle each, unpitched
    for (int i = 0; i < 3; ++i) {
        double t = cue::card_times[5 + i];
        log_note(t, 400, 0, "sparkle");
        M->put(inst::sparkle(SR, 0.55, seed(), 4000 + 1500 * i, 7000 + 1500 * i, 0.4), t, 0.45, -0.4 + 0.4 * i, 0.35);
    }
    // "we wish you a Mer-ry Christ-mas and a Hap-py New Year": the choir sings it, a music box doubles it
    tune(s, [&](double t, double m, double len, double ring, double) {
        padc(t, t + std::min(len, 2000.0) - 30, {m}, 0.85, 1, 0.03, 0.15, 0.6);
        mbox(t, m, 0.85, -0.15, ring);
    });
    // sleigh bells shake and a cymbal swells into the last chord; Santa laughs over it
    for (double t = 107000; t < 109200; t += 160) sleigh(t, 0.15 + 0.25 * (t - 107000) / 2200.0);
    riser(108100, cue::banner_change - 40, 0.3, 500, 7000);
    // final chord
    double tf = cue::banner_change;
    crash(tf, 0.9, 1.7);
    boom(tf, 0.6);
    timp(tf, 43, 0.9);
    bell(tf, 55, 0.8, -0.2, 0.7); bell(tf, 67, 0.6, 0.2, 0.7);
    padc(tf, TOTAL_MS - 600, {43, 55, 59, 62, 67, 71}, 0.6, 0, 0.05, 0.5, 0.6);
    bassn(tf, 1400, 31, 0.8, 0.4);
    const double up[] = {67, 71, 74, 79, 83, 86};
    const double q = s.beat_ms / 4.0;
    for (int i = 0; i < 6; ++i) glock(tf + q * i, up[i] + 24, 0.35, -0.4 + 0.16 * i, 400);
    sleigh(tf, 0.6);
    // "Ho, ho, ho!" on the sixteenths after the chord, the last one done before the fade
    ho(tf + q, 45, 0.6); ho(tf + 3 * q, 45, 0.6); ho(tf + 5 * q, 38, 0.7);
}

// The beat windows: an unpitched accent on each start (a sparkle over a shake of sleigh bells),
// from alternate sides, heard as the launch's hit without a tune of its own (the windows keep
// no tempo).
void window_accents() {
    int k = 0;
    for (size_t i = 0; i < cue::beat_windows.size(); ++i) {
        const auto w = cue::beat_windows[i];
        if (w.end_ms <= w.start_ms) continue;
        double pan = k++ % 2 ? 0.6 : -0.6;
        // a window that opens on a drop's hit is marked by the hit already: its accent at half level
        double v = std::fabs(w.start_ms - cue::drop1) < 30 || std::fabs(w.start_ms - cue::drop2) < 30 ? 0.5 : 1.0;
        log_note(w.start_ms, 400, 0, "window accent");
        // seeds of their own, so that a change elsewhere in the score leaves the accents as they are
        M->put(inst::sparkle(SR, 0.9, 50000 + i), w.start_ms, 0.5 * v, pan, 0.25, stem_windows);
        M->put(inst::sleigh(SR, 0.6, 60000 + i, 0.02), w.start_ms, 0.35 * v, -pan, 0.2, stem_windows);
    }
}

}  // namespace

Stereo render_stream(std::vector<std::vector<float>>* stems, std::vector<Played>* notes) {
    Mix mix;
    M = &mix;
    played = notes;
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
    window_accents();

    // reverb on the send bus
    dsp::Reverb rv(SR, 0.82, 0.35);
    std::vector<float> wl, wr;
    rv.process(mix.s_l, mix.s_r, wl, wr);
    Stereo out;
    out.L.assign(mix.n, 0.f); out.R = out.L;
    for (size_t t = 0; t < mix.n; ++t) {
        out.L[t] = mix.L[t] + wl[t] * 0.9f;
        out.R[t] = mix.R[t] + wr[t] * 0.9f;
    }
    // the drops wider: their side signal (left minus right) lifted 4 dB, eased in and out over 200 ms
    for (auto [a_ms, e_ms] : {std::pair<double, double>{cue::drop1, 62700}, {cue::drop2, cue::flash_starts[0]}}) {
        for (size_t t = size_t((a_ms - 200) * SR / 1000.0); t < size_t((e_ms + 200) * SR / 1000.0); ++t) {
            double ms = t * 1000.0 / SR;
            double w = 1.0 + 0.585 * dsp::ramp(ms - (a_ms - 200), 200) * (1.0 - dsp::ramp(ms - e_ms, 200));
            double m = 0.5 * (out.L[t] + out.R[t]), sd = 0.5 * (out.L[t] - out.R[t]) * w;
            out.L[t] = float(m + sd); out.R[t] = float(m - sd);
        }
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
    // end: fade the last 500 ms
    for (size_t t = 0; t < mix.n; ++t) {
        double ms = t * 1000.0 / SR;
        if (ms > TOTAL_MS - tunes::fade_ms) {
            double g = 1.0 - dsp::ramp(ms - (TOTAL_MS - tunes::fade_ms), tunes::fade_ms);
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
    size_t reduction_at = 0;
    double dcl = 0, dcr = 0, xl = 0, xr = 0, k = std::exp(-dsp::two_pi_exact * 8.0 / SR);
    for (size_t t = 0; t < mix.n; ++t) {
        acc += g2[t] - hist[t % look];
        hist[t % look] = g2[t];
        double g = acc / double(look);
        if (g < reduction) { reduction = g; reduction_at = t; }
        double l = out.L[t] * pre * g, r = out.R[t] * pre * g;
        dcl = k * (dcl + l - xl); xl = l;
        dcr = k * (dcr + r - xr); xr = r;
        out.L[t] = float(dcl); out.R[t] = float(dcr);
    }
    if (stems) {
        // dry stems at the mix's gain, halved so that no stem clips on its own
        stems->assign(stem_count, {});
        for (int k = 0; k < stem_count; ++k) {
            (*stems)[k].resize(mix.n);
            for (size_t t = 0; t < mix.n; ++t) (*stems)[k][t] = float(mix.stem[k][t] * pre * 0.5);
        }
    }
    std::fprintf(stderr, "stream: gain %.2f dB, deepest limiting %.2f dB at %.0f ms\n", 20 * std::log10(pre), 20 * std::log10(reduction),
                 reduction_at * 1000.0 / SR);
    out.limiter_db = -20 * std::log10(reduction);
    played = nullptr;
    return out;
}

}  // namespace score
