// synccheck: measures the decoded stream against the show's sync table, checks both files'
// structure, reads the score for its grid and harmony and, given the stems the composer writes,
// measures the tune's timing and balance.
// Usage: synccheck DECODED.wav STREAM.mp3 MODULE.xm [STEM_DIR [MODULE_RENDER_DIR]]
// Exit status 0 only when every check holds.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sync.h"
#include "tunes.h"
#include "wav.h"
#include "xm.h"

namespace {

int failures = 0;
void expect(bool ok, const char* what) {
    std::printf("  [%s] %s\n", ok ? " ok " : "FAIL", what);
    if (!ok) ++failures;
}

std::vector<unsigned char> slurp(const char* path) {
    std::vector<unsigned char> b;
    FILE* f = std::fopen(path, "rb");
    if (!f) return b;
    unsigned char tmp[65536];
    size_t k;
    while ((k = fread(tmp, 1, sizeof tmp, f)) > 0) b.insert(b.end(), tmp, tmp + k);
    std::fclose(f);
    return b;
}

constexpr double SR = 44100.0;
std::vector<float> mono;

long idx(double ms) { return std::lround(ms * SR / 1000.0); }

// ---- MP3 ----
void check_mp3(const char* path) {
    std::printf("MP3 %s\n", path);
    auto b = slurp(path);
    expect(b.size() > 1000, "file readable");
    if (b.size() < 1000) return;
    expect(std::memcmp(b.data(), "ID3", 3) != 0, "no ID3v2 tag at the start");
    expect(std::memcmp(b.data() + b.size() - 128, "TAG", 3) != 0, "no ID3v1 tag at the end");
    expect(b[0] == 0xFF && (b[1] & 0xE0) == 0xE0, "first frame starts at byte 0");
    size_t p = 0, frames = 0;
    bool all_ok = true;
    int mode_joint = 0;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF || (b[p + 1] & 0xE0) != 0xE0) { all_ok = false; break; }
        int ver = (b[p + 1] >> 3) & 3, layer = (b[p + 1] >> 1) & 3, br = b[p + 2] >> 4, sr = (b[p + 2] >> 2) & 3;
        int pad = (b[p + 2] >> 1) & 1, mode = b[p + 3] >> 6;
        if (ver != 3 || layer != 1 || br != 9 || sr != 0) { all_ok = false; break; }
        if (mode == 1) ++mode_joint;
        size_t flen = 144 * 128000 / 44100 + pad;
        if (frames == 0) {
            bool info = std::memcmp(&b[p + 36], "Info", 4) == 0;
            expect(info, "first frame carries the Info header (CBR)");
            expect(std::memcmp(&b[p + 36 + 120], "LAME", 4) == 0 || std::memcmp(&b[p + 36 + 120], "Lavc", 4) == 0,
                   "Info frame has the encoder (LAME) extension");
        }
        p += flen;
        ++frames;
    }
    expect(all_ok && p == b.size(), "every frame MPEG-1 Layer III, 128 kbit/s, 44100 Hz, frames fill the file exactly");
    expect(mode_joint == int(frames), "every frame joint stereo");
    std::printf("  frames %zu (first is the Info frame), %zu bytes, %.3f s of audio frames\n", frames, b.size(),
                (frames - 1) * 1152 / SR);
}

// ---- the score ----
const char* note_name(int m) {
    static char buf[8][16];
    static int k = 0;
    static const char* nm[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    char* b = buf[k++ % 8];
    std::snprintf(b, 16, "%s%d", nm[((m % 12) + 12) % 12], m / 12 - 1);
    return b;
}

// Every tune note on its section's sixteenth grid; no semitone (minor second, major seventh, minor
// ninth) between the tune and the bass or a held chord tone on a strong beat, unless the score
// marks the note as passing or suspended.
void check_score() {
    std::printf("Score (stream)\n");
    int off = 0, clash = 0, notes = 0, beats = 0;
    for (const tunes::Section& s : tunes::stream()) {
        const double six = s.beat_ms / 4.0;
        double first = 1e9, last = -1e9;
        for (const tunes::Note& n : s.tune) {
            ++notes;
            first = std::min(first, n.beat);
            last = std::max(last, n.beat + n.len);
            double q = n.beat * 4.0, err = std::fabs(q - std::round(q)) * six;
            if (err > 5.0 && off++ < 12)
                std::printf("  off the grid: %s, %s at %.0f ms is %.1f ms from the sixteenth\n", s.name,
                            note_name(n.midi), s.ms(n.beat), err);
        }
        for (const tunes::Clash& c : tunes::clashes(s))
            if (clash++ < 16)
                std::printf("  clash: %s at %.0f ms, tune %s against the %s %s\n", s.name, c.ms, note_name(c.tune), c.what,
                            note_name(c.other));
        if (!s.tune.empty()) beats += int(std::ceil((last - first) / s.strong));
    }
    // a section that takes over from the one before without a scene change keeps its tempo
    int sags = 0;
    const auto& all = tunes::stream();
    for (size_t i = 1; i < all.size(); ++i) {
        const tunes::Section &a = all[i - 1], &b = all[i];
        double from = b.chords.empty() ? b.origin_ms : b.ms(b.chords.front().beat);
        bool scene = false;
        for (int t : cue::scene_starts) scene |= std::fabs(t - from) < 1.0;
        if (scene || std::fabs(from - a.end_ms) > 50.0) continue;
        double change = 100.0 * (b.beat_ms - a.beat_ms) / a.beat_ms;
        std::printf("  %s -> %s at %.0f ms: beat %.1f -> %.1f ms (%+.1f %%)\n", a.name, b.name, from, a.beat_ms, b.beat_ms, change);
        if (std::fabs(change) > 0.5) ++sags;
    }
    expect(sags == 0, "the tempo holds (within 0.5 %) where one section takes over from another inside a scene");
    std::printf("  %d notes, about %d strong beats; %d off the grid, %d clashes\n", notes, beats, off, clash);
    expect(off == 0, "every tune note starts on its section's sixteenth grid (within 5 ms)");
    expect(clash == 0, "no semitone between the tune and the bass or a held tone on a strong beat, unless marked");
}

// The module as it plays through its order table: the tune (channel 1) against the bass (channel 3)
// and the held choir (channels 4-6) on every strong beat (every fourth row), and the main
// pattern carrying different lines in its two halves.
void check_module_score(const xm::Header& h) {
    std::printf("Score (module)\n");
    int mel = 0, bass = 0, pad[3] = {0, 0, 0}, clash = 0;
    for (size_t o = 0; o < h.orders.size(); ++o) {
        const auto& cells = h.pattern_cells[h.orders[o]];
        for (int r = 0; r < 64; ++r) {
            auto take = [&](int ch, int& v) {
                const auto& c = cells[size_t(r) * 12 + ch];
                if (c.note > 0 && c.note < 97) v = c.note + 11;
                else if (c.note == 97) v = 0;
            };
            take(1, mel); take(3, bass);
            for (int k = 0; k < 3; ++k) take(4 + k, pad[k]);
            if (r % 4 || !mel) continue;
            std::pair<int, const char*> under[4] = {{bass, "bass"}, {pad[0], "choir"}, {pad[1], "choir"}, {pad[2], "choir"}};
            for (auto& [m, what] : under)
                if (m && tunes::harsh(mel, m) && clash++ < 12)
                    std::printf("  clash: order %zu (pattern %d) row %d, tune %s against the %s %s\n", o, h.orders[o], r,
                                note_name(mel), what, note_name(m));
        }
    }
    expect(clash == 0, "module: no semitone between the tune and the bass or the choir on a strong beat");
    std::vector<int> half[2];
    for (int r = 0; r < 64; ++r) {
        const auto& c = h.pattern_cells[0][size_t(r) * 12 + 1];
        half[r / 32].push_back(c.note);
    }
    int same = 0;
    for (int r = 0; r < 32; ++r) same += half[0][r] == half[1][r];
    std::printf("  main pattern: %d of 32 rows of the tune the same in both halves\n", same);
    expect(half[0] != half[1], "module: the main pattern's two halves carry different lines (its repeats are measured on the render)");
}

void check_module_damping(const xm::Header& h);

// ---- XM ----
void check_xm(const char* path) {
    std::printf("XM %s\n", path);
    auto b = slurp(path);
    xm::Header h = xm::read(b);
    expect(h.ok, "parses");
    if (!h.ok) return;
    expect(h.id == "Extended Module: " && h.eof_mark == 0x1A, "XM signature");
    expect(h.version == 0x0104, "version 0x0104");
    expect(h.channels == 12, "12 channels");
    expect(h.song_length == 11 && h.restart == 0, "song length 11, restart 0");
    const uint8_t ord[11] = {3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 2};
    expect(h.orders.size() == 11 && std::equal(h.orders.begin(), h.orders.end(), ord), "order table 3,0,0,1,0,1,0,0,0,0,2");
    expect(h.patterns == 4 && h.pattern_rows.size() == 4 &&
               std::all_of(h.pattern_rows.begin(), h.pattern_rows.end(), [](int r) { return r == 64; }),
           "four patterns of 64 rows");
    expect(h.instruments == 11, "11 instruments");
    expect((h.flags & 1) == 1, "linear frequency table");
    expect(h.speed == 6 && h.tempo == 125, "speed 6, tempo 125");
    bool no_tempo_fx = true;
    for (auto& cells : h.pattern_cells)
        for (auto& c : cells) if (c.fx == 0x0F || (c.fx == 0x0E && (c.param >> 4) == 0x0E)) no_tempo_fx = false;
    expect(no_tempo_fx, "no speed/tempo (Fxx) or pattern-delay (EEx) effects: 120 ms a row everywhere");
    // Santa's "Ho!" (instrument 1): pattern 0 exactly on these rows, nowhere else
    const int ho_rows[] = {0, 2, 4, 8, 10, 12, 16, 18, 20, 22, 24, 32, 34, 36, 40, 42, 44, 48, 50, 52, 54, 56};
    bool ho_ok = true;
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 64; ++r) {
            bool want = p == 0 && std::find(std::begin(ho_rows), std::end(ho_rows), r) != std::end(ho_rows);
            bool has = false;
            for (int c = 0; c < 12; ++c) {
                auto& x = h.pattern_cells[p][size_t(r) * 12 + c];
                if (x.ins == 1 && x.note > 0 && x.note < 97) has = true;
            }
            if (want != has) ho_ok = false;
        }
    expect(ho_ok, "Santa's Ho! on exactly the shouting rows of pattern 0 and nowhere else");
    bool elf_ok = true;
    for (int r = 0; r < 64; ++r) {
        bool rise = false, pop = false;
        for (int c = 0; c < 12; ++c) {
            auto& x = h.pattern_cells[0][size_t(r) * 12 + c];
            if (x.ins == 10 && x.note) rise = true;
            if (x.ins == 11 && x.note && x.fx == 0x0E && x.param == 0xD5) pop = true;
        }
        if (rise != (r % 8 == 0) || pop != (r % 8 == 3)) elf_ok = false;
    }
    expect(elf_ok, "elf whistle on rows 0,8,..,56 and pop 3 rows + 5 ticks (460 ms) later");
    // a hit on every row of pattern 1, and of pattern 2 up to row 59, none after
    auto row_has_note = [&](int p, int r) {
        for (int c = 0; c < 12; ++c) { auto& x = h.pattern_cells[p][size_t(r) * 12 + c]; if (x.note && x.note < 97) return true; }
        return false;
    };
    bool hits = true;
    for (int r = 0; r < 64; ++r) if (!row_has_note(1, r)) hits = false;
    for (int r = 0; r < 60; ++r) if (!row_has_note(2, r)) hits = false;
    for (int r = 60; r < 64; ++r) if (row_has_note(2, r)) hits = false;
    expect(hits, "pattern 1 strikes on every row; pattern 2 on rows 0-59 and none on 60-63");
    std::printf("  %zu bytes\n", b.size());
    check_module_score(h);
    check_module_damping(h);
}

// ---- audio analysis ----
// Narrow-band level of a tone (fundamental + two harmonics), centred boxcar of `win_ms`.
std::vector<float> tone_env(double f0, long a, long e, double win_ms) {
    a = std::max(0L, a); e = std::min(long(mono.size()), e);
    std::vector<float> out(size_t(std::max(0L, e - a)), 0.f);
    long w = long(win_ms * SR / 1000.0) | 1;
    for (int h = 1; h <= 3; ++h) {
        double f = f0 * h;
        if (f > 15000) break;
        std::vector<std::complex<double>> y(out.size());
        for (long t = a; t < e; ++t) {
            double ph = 2 * M_PI * f * t / SR;
            y[t - a] = std::complex<double>(mono[t] * std::cos(ph), -mono[t] * std::sin(ph));
        }
        std::vector<std::complex<double>> cs(y.size() + 1);
        for (size_t i = 0; i < y.size(); ++i) cs[i + 1] = cs[i] + y[i];
        for (long i = 0; i < long(out.size()); ++i) {
            long lo = std::max(0L, i - w / 2), hi = std::min(long(y.size()), i + w / 2 + 1);
            auto m = (cs[hi] - cs[lo]) / double(hi - lo);
            out[i] += float(std::norm(m) / h);
        }
    }
    for (auto& v : out) v = std::sqrt(v);
    return out;
}

double median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Onset near `target` in one band (high-pass above `hz`, or low-pass below -hz when hz < 0):
// the moment where the mean energy of the next 3 ms exceeds that of the previous 15 ms the most
// (as a ratio in dB). `falling` finds the steepest drop instead.
double onset_near(double target, double range_ms, double hz, bool falling = false) {
    static std::vector<double> band, cs;
    static double band_for = 0;
    if (band_for != hz) {
        band.assign(mono.size(), 0);
        double a = std::exp(-2 * M_PI * std::fabs(hz) / SR);
        double y1 = 0, x1 = 0, y2 = 0, x2 = 0;
        for (size_t t = 0; t < mono.size(); ++t) {
            double x = mono[t];
            if (hz > 0) { y1 = a * (y1 + x - x1); x1 = x; y2 = a * (y2 + y1 - x2); x2 = y1; }
            else { y1 = x + a * (y1 - x); y2 = y1 + a * (y2 - y1); }
            band[t] = y2 * y2;
        }
        cs.assign(band.size() + 1, 0.0);
        for (size_t t = 0; t < band.size(); ++t) cs[t + 1] = cs[t] + band[t];
        band_for = hz;
    }
    auto mean = [&](long a, long b) { return (cs[size_t(b)] - cs[size_t(a)]) / double(b - a); };
    long lo = idx(target - range_ms), hi = idx(target + range_ms);
    // low bands need longer windows: a few periods of the lowest tones
    long wa = idx(hz < 0 ? 6 : 3), wb = idx(falling ? 3 : (hz < 0 ? 20 : 15));
    double best = -1e300, best_t = target;
    for (long t = lo; t <= hi; t += 11) {
        double r = 10 * std::log10((mean(t, t + wa) + 1e-12) / (mean(t - wb, t) + 1e-12));
        if (falling) r = -r;
        if (r > best) { best = r; best_t = t * 1000.0 / SR; }
    }
    return best_t;
}

struct Stat { double max_abs = 0; int n = 0; double sum = 0; };
void add(Stat& s, double err) { s.max_abs = std::max(s.max_abs, std::fabs(err)); s.sum += std::fabs(err); ++s.n; }

// ---- stems: the tune's timing and balance ----
// Second-order sections (RBJ): the 250-5000 Hz band in which the tune must lead.
struct Biquad {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad(bool high, double hz) {
        double w = 2 * M_PI * hz / SR, c = std::cos(w), al = std::sin(w) / (2 * 0.7071), a0 = 1 + al;
        double k = high ? (1 + c) / 2 : (1 - c) / 2;
        b0 = k / a0; b1 = (high ? -2 * k : 2 * k) / a0; b2 = k / a0; a1 = -2 * c / a0; a2 = (1 - al) / a0;
    }
    double tick(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

void check_stems(const std::string& dir) {
    std::printf("Stems (%s)\n", dir.c_str());
    const char* names[] = {"tune", "windows", "chords", "bass", "bells", "drums"};
    const int N = 6;
    std::vector<float> st[N];
    for (int k = 0; k < N; ++k) {
        std::vector<float> l, r;
        int rate = 0;
        if (!wav::read16(dir + "/" + names[k] + ".wav", l, r, rate) || rate != 44100) {
            expect(false, "stems readable");
            return;
        }
        st[k] = l;
    }
    // onsets of the tune stem against the score, above 4 kHz where a note's attack stands out
    // from the notes still ringing
    std::vector<double> cs(st[0].size() + 1, 0.0);
    {
        Biquad h1(true, 4000), h2(true, 4000);
        for (size_t t = 0; t < st[0].size(); ++t) {
            double x = h2.tick(h1.tick(st[0][t]));
            cs[t + 1] = cs[t] + x * x;
        }
    }
    auto mean = [&](long a, long b) {
        a = std::clamp(a, 0L, long(st[0].size())); b = std::clamp(b, 0L, long(st[0].size()));
        return b > a ? (cs[size_t(b)] - cs[size_t(a)]) / double(b - a) : 0.0;
    };
    Stat on;
    int late = 0;
    for (const tunes::Section& s : tunes::stream())
        for (const tunes::Note& n : s.tune) {
            double target = s.ms(n.beat);
            long lo = idx(target - 25), hi = idx(target + 25), best_t = lo;
            // the first millisecond that jumps 6 dB over the 10 ms before it (else the largest jump)
            double best = -1e300;
            for (long t = lo; t <= hi; ++t) {
                double r = 10 * std::log10((mean(t, t + idx(1)) + 1e-14) / (mean(t - idx(10), t) + 1e-14));
                if (r >= 6.0) { best_t = t; break; }
                if (r > best) { best = r; best_t = t; }
            }
            double err = best_t * 1000.0 / SR - target;
            add(on, err);
            if (std::fabs(err) > 5.0 && late++ < 10)
                std::printf("  %s: %s at %.0f ms sounds %+.1f ms off\n", s.name, note_name(n.midi), target, err);
        }
    std::printf("  tune onsets against the score: max %.2f ms, mean %.2f ms over %d notes\n", on.max_abs, on.sum / on.n, on.n);
    expect(on.max_abs <= 5.0, "every tune note sounds within 5 ms of its sixteenth");

    // balance: 20 ms frames inside the tune's notes, each stem's level in 250-5000 Hz
    const long F = idx(20);
    std::vector<float> band[N];
    for (int k = 0; k < N; ++k) {
        Biquad h1(true, 250), h2(true, 250), l1(false, 5000), l2(false, 5000);
        band[k].resize(st[k].size());
        for (size_t t = 0; t < st[k].size(); ++t) band[k][t] = float(l2.tick(l1.tick(h2.tick(h1.tick(st[k][t])))));
    }
    auto level = [&](int k, long a) {
        double ss = 0;
        for (long t = a; t < a + F && t < long(band[k].size()); ++t) ss += double(band[k][t]) * band[k][t];
        return 10 * std::log10(ss / double(F) + 1e-12);
    };
    bool all_lead = true;
    for (const tunes::Section& s : tunes::stream()) {
        if (s.tune.empty()) continue;
        std::vector<float> diff[N];
        int frames = 0, loudest = 0;
        for (const tunes::Note& n : s.tune) {
            double a = s.ms(n.beat) + 10, e = std::min(s.ms(n.beat + n.len), s.end_ms);
            for (double t = a; t + 20 <= e; t += 20) {
                long i = idx(t);
                double tl = level(0, i);
                bool top = true;
                for (int k = 1; k < 5; ++k) {
                    double d = tl - level(k, i);
                    diff[k].push_back(float(d));
                    if (d < 0) top = false;
                }
                diff[5].push_back(float(tl - level(5, i)));
                ++frames;
                loudest += top;
            }
        }
        std::printf("  %-32s tune over: ", s.name);
        bool lead = true;
        for (int k = 1; k < N; ++k) {
            double m = median(diff[k]);
            std::printf("%s %+5.1f  ", names[k], m);
            if (k < 5 && m <= 0) lead = false;
        }
        std::printf("dB (median); loudest line in %d%% of %d frames\n", frames ? 100 * loudest / frames : 0, frames);
        all_lead = all_lead && lead;
    }
    expect(all_lead, "the tune is the loudest line in 250-5000 Hz wherever it plays (median over its notes)");
}


// ---- measures of a whole mix ----
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(-2 * M_PI / len), std::sin(-2 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x(1, 0);
            for (size_t k = 0; k < len / 2; ++k) {
                auto u = a[i + k], v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                x *= w;
            }
        }
    }
}

// Band levels in dB of 2048-sample Hann frames every `hop` samples, the frame centred on its time:
// `bands` triangular bands evenly spaced on the mel scale from 0 to 16 kHz.
std::vector<std::vector<float>> band_frames(const std::vector<float>& x, int hop, int bands) {
    const int n = 2048;
    std::vector<double> win(n);
    for (int i = 0; i < n; ++i) win[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edge(bands + 2);
    for (int b = 0; b < bands + 2; ++b) edge[b] = hz(mel(16000.0) * b / (bands + 1));
    std::vector<std::vector<float>> out;
    std::vector<std::complex<double>> a(n);
    for (long c = 0; c < long(x.size()); c += hop) {
        for (int i = 0; i < n; ++i) {
            long t = c - n / 2 + i;
            a[i] = t >= 0 && t < long(x.size()) ? x[t] * win[i] : 0.0;
        }
        fft(a);
        std::vector<float> f(bands);
        for (int b = 0; b < bands; ++b) {
            double e = 0;
            for (int k = int(edge[b] * n / SR); k <= int(edge[b + 2] * n / SR) + 1 && k < n / 2; ++k) {
                double fk = k * SR / n, wgt = fk < edge[b + 1] ? (fk - edge[b]) / (edge[b + 1] - edge[b])
                                                              : (edge[b + 2] - fk) / (edge[b + 2] - edge[b + 1]);
                if (wgt > 0) e += wgt * std::norm(a[k]);
            }
            f[b] = float(10 * std::log10(e + 1e-10));
        }
        out.push_back(f);
    }
    return out;
}

// A plain spectral-flux onset detector over the whole spectrum: 128 mel bands of 2048-sample
// frames every 512 samples, in dB (floored 80 dB under the loudest), the mean rise over all
// bands from one frame to the next; onsets where that flux is the largest of the frames 30 ms
// before and one after, at least 0.07 (the flux scaled to 0..1) over its mean of the 100 ms
// either side, and 30 ms after the previous onset.
std::vector<double> flux_onsets(const std::vector<float>& x) {
    const int hop = 512;
    auto S = band_frames(x, hop, 128);
    float top = -1e30f;
    for (auto& f : S) for (float v : f) top = std::max(top, v);
    for (auto& f : S) for (float& v : f) v = std::max(v, top - 80.0f);
    std::vector<double> env(S.size(), 0.0);
    for (size_t t = 1; t < S.size(); ++t) {
        double d = 0;
        for (size_t b = 0; b < S[t].size(); ++b) d += std::max(0.0f, S[t][b] - S[t - 1][b]);
        env[t] = d / S[t].size();
    }
    double lo = *std::min_element(env.begin(), env.end()), hi = *std::max_element(env.begin(), env.end());
    for (double& v : env) v = (v - lo) / (hi - lo + 1e-12);
    const int pre_max = int(0.03 * SR / hop), avg = int(0.10 * SR / hop), wait = int(0.03 * SR / hop);
    std::vector<double> on;
    long last = -1000;
    for (long t = 1; t + 1 < long(env.size()); ++t) {
        bool peak = true;
        for (long k = std::max(0L, t - pre_max); k <= t + 1; ++k) peak &= env[k] <= env[t];
        if (!peak) continue;
        double m = 0;
        long a = std::max(0L, t - avg), e = std::min(long(env.size()) - 1, t + avg);
        for (long k = a; k <= e; ++k) m += env[k];
        m /= double(e - a + 1);
        if (env[t] < m + 0.07 || t - last <= wait) continue;
        on.push_back(t * double(hop) * 1000.0 / SR);
        last = t;
    }
    return on;
}

// Integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks every 100 ms, gates at -70 LUFS
// and 10 LU under the ungated mean) of a stereo signal, from `a` to `e` samples.
double lufs(const std::vector<float>& L, const std::vector<float>& R, size_t a = 0, size_t e = ~size_t(0)) {
    e = std::min(e, L.size());
    struct Bq { double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double tick(double x) { double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2; x2 = x1; x1 = x; y2 = y1; y1 = y; return y; } };
    auto shelf = [] {
        double G = 3.999843853973347, f0 = 1681.974450955533, Q = 0.7071752369554196, K = std::tan(M_PI * f0 / SR);
        double Vh = std::pow(10.0, G / 20), Vb = std::pow(Vh, 0.4996667741545416), a0 = 1 + K / Q + K * K;
        return Bq{(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
    };
    auto high = [] {
        double f0 = 38.13547087602444, Q = 0.5003270373238773, K = std::tan(M_PI * f0 / SR), a0 = 1 + K / Q + K * K;
        return Bq{1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
    };
    std::vector<double> cs(e - a + 1, 0.0);
    Bq s1 = shelf(), s2 = shelf(), h1 = high(), h2 = high();
    for (size_t t = a; t < e; ++t) {
        double l = h1.tick(s1.tick(L[t])), r = h2.tick(s2.tick(R[t]));
        cs[t - a + 1] = cs[t - a] + l * l + r * r;
    }
    const size_t block = size_t(0.4 * SR), step = size_t(0.1 * SR);
    std::vector<double> z;
    for (size_t t = 0; t + block <= e - a; t += step) z.push_back((cs[t + block] - cs[t]) / block);
    auto gated = [&](double gate) {
        double sum = 0; int n = 0;
        for (double v : z) if (-0.691 + 10 * std::log10(v + 1e-20) > gate) { sum += v; ++n; }
        return n ? -0.691 + 10 * std::log10(sum / n) : -200.0;
    };
    return gated(gated(-70.0) - 10.0);
}

double correlation(const std::vector<float>& L, const std::vector<float>& R, double a_ms, double e_ms) {
    double lr = 0, ll = 0, rr = 0;
    for (long t = idx(a_ms); t < idx(e_ms) && t < long(L.size()); ++t) { lr += double(L[t]) * R[t]; ll += double(L[t]) * L[t]; rr += double(R[t]) * R[t]; }
    return lr / std::sqrt(ll * rr + 1e-30);
}

// The beat windows as a listener meets them: an onset within 30 ms of each window start.
void check_window_onsets() {
    std::printf("Beat windows (onsets in the decoded stream)\n");
    const std::vector<double> on = flux_onsets(mono);
    auto near = [&](double ms) {
        auto it = std::lower_bound(on.begin(), on.end(), ms - 30.0);
        return it != on.end() && *it <= ms + 30.0;
    };
    int open = 0, hit = 0;
    std::string missed;
    for (size_t i = 0; i < cue::beat_windows.size(); ++i) {
        const auto w = cue::beat_windows[i];
        if (w.end_ms <= w.start_ms) continue;
        ++open;
        if (near(w.start_ms)) ++hit;
        else {
            auto it = std::lower_bound(on.begin(), on.end(), double(w.start_ms));
            double d = 1e9;
            if (it != on.end()) d = *it - w.start_ms;
            if (it != on.begin() && std::fabs(*(it - 1) - w.start_ms) < std::fabs(d)) d = *(it - 1) - w.start_ms;
            char b[64];
            std::snprintf(b, sizeof b, " %d (nearest %+.0f ms)", w.start_ms, d);
            missed += b;
        }
    }
    // the same count at times drawn at random over the windows' span, for comparison
    uint64_t r = 12345;
    int chance = 0;
    const int draws = 2000;
    for (int k = 0; k < draws; ++k) {
        r ^= r << 13; r ^= r >> 7; r ^= r << 17;
        double ms = cue::beat_windows[1].start_ms + double(r % 1000000) / 1e6 * (cue::beat_windows[66].start_ms - cue::beat_windows[1].start_ms);
        chance += near(ms);
    }
    std::printf("  %zu onsets in the stream; an onset within 30 ms of %d of the %d window starts (%d %%), of %d %% of random times\n",
                on.size(), hit, open, 100 * hit / open, 100 * chance / draws);
    if (!missed.empty()) std::printf("  no onset at:%s\n", missed.c_str());
    expect(hit >= 60, "an onset within 30 ms of at least 60 of the 65 window starts");
}

// The stream's notes as the composer logs them (notes.tsv): the pitched ones on their section's
// sixteenth grid, one kick at each drop, Santa done before the fade, the glockenspiel damped.
void check_played(const std::string& dir) {
    std::printf("Notes the stream plays (%s/notes.tsv)\n", dir.c_str());
    FILE* f = std::fopen((dir + "/notes.tsv").c_str(), "r");
    if (!f) { expect(false, "notes.tsv readable"); return; }
    struct N { double ms, end, midi; std::string voice; };
    std::vector<N> notes;
    char voice[64];
    N n;
    while (std::fscanf(f, "%lf\t%lf\t%lf\t%63[^\n]\n", &n.ms, &n.end, &n.midi, voice) == 4) { n.voice = voice; notes.push_back(n); }
    std::fclose(f);
    int off = 0, pitched = 0;
    double worst = 0;
    for (const N& x : notes) {
        if (x.midi == 0) continue;
        const tunes::Section* s = tunes::section_at(x.ms);
        if (!s) continue;
        ++pitched;
        double q = (x.ms - s->origin_ms) / (s->beat_ms / 4.0), err = std::fabs(q - std::round(q)) * s->beat_ms / 4.0;
        worst = std::max(worst, err);
        if (err > 25.0 && off++ < 12)
            std::printf("  off the grid: %s %s at %.0f ms (%s), %.0f ms from the sixteenth\n", x.voice.c_str(),
                        note_name(int(x.midi)), x.ms, s->name, err);
    }
    std::printf("  %d pitched notes inside the sections, %d more than 25 ms off their sixteenth grid (worst %.0f ms)\n", pitched, off, worst);
    expect(off == 0, "every pitched note within 25 ms of its section's sixteenth grid");
    for (int drop : {cue::drop1, cue::drop2}) {
        int kicks = 0;
        for (const N& x : notes) kicks += x.voice == "kick" && std::fabs(x.ms - drop) < 10.0;
        std::printf("  drop at %d ms: %d kick%s\n", drop, kicks, kicks == 1 ? "" : "s");
        expect(kicks == 1, "one kick at the drop");
    }
    double last_ho = 0, longest_glock = 0;
    for (const N& x : notes) {
        if (x.voice == "ho") last_ho = std::max(last_ho, x.end);
        if (x.voice == "glockenspiel") longest_glock = std::max(longest_glock, x.end - x.ms);
    }
    std::printf("  the last Ho ends at %.0f ms, the fade begins at %.0f ms; the longest glockenspiel note rings %.0f ms\n",
                last_ho, tunes::stream_ms - tunes::fade_ms, longest_glock);
    expect(last_ho <= tunes::stream_ms - tunes::fade_ms, "Santa's last Ho ends before the closing fade");
    expect(longest_glock <= 800.0, "the glockenspiel is damped: no bar rings longer than 800 ms");
    FILE* g = std::fopen((dir + "/limiter.txt").c_str(), "r");
    double lim = 99;
    if (!g || std::fscanf(g, "%lf", &lim) != 1) lim = 99;
    if (g) std::fclose(g);
    std::printf("  the limiter's deepest reduction: %.2f dB\n", lim);
    expect(lim <= 3.0, "the limiter never takes more than 3 dB");
}

// The module as rendered (openmpt123, 44100 Hz, from its start): the orders that play the main
// pattern compared with one another, their loudness against the stream's, Santa against the tune.
void check_module_render(const std::string& dir, const xm::Header& h, const std::vector<float>& s_l, const std::vector<float>& s_r) {
    std::printf("Module render (%s)\n", dir.c_str());
    std::vector<float> L, R, ho_l, ho_r, tu_l, tu_r;
    int rate = 0, r1 = 0, r2 = 0;
    if (!wav::read16(dir + "/module.wav", L, R, rate) || rate != 44100 || !wav::read16(dir + "/ch0.wav", ho_l, ho_r, r1) ||
        !wav::read16(dir + "/ch1.wav", tu_l, tu_r, r2) || r1 != 44100 || r2 != 44100) {
        expect(false, "module renders readable at 44100 Hz");
        return;
    }
    const double order_ms = 64 * 120.0;
    // every pair of main-pattern orders: how far their band levels (40 mel bands, 46 ms frames
    // every 23 ms, each channel) lie apart, in dB averaged over the bands and frames of both
    // channels where either order is above -70 dB
    std::vector<int> main_orders;
    for (size_t o = 0; o < h.orders.size(); ++o) if (h.orders[o] == 0) main_orders.push_back(int(o));
    std::vector<std::vector<std::vector<float>>> F;  // per order: the left channel's frames, then the right's
    for (int o : main_orders) {
        std::vector<std::vector<float>> both;
        for (const std::vector<float>* x : {&L, &R}) {
            std::vector<float> part(x->begin() + idx(o * order_ms), x->begin() + std::min<long>(long(x->size()), idx((o + 1) * order_ms)));
            auto f = band_frames(part, 1024, 40);
            both.insert(both.end(), f.begin(), f.end());
        }
        F.push_back(both);
    }
    double least = 1e9;
    std::printf("  band-level difference between the orders of the main pattern (dB):\n        ");
    for (int o : main_orders) std::printf("%6d", o);
    std::printf("\n");
    for (size_t i = 0; i < F.size(); ++i) {
        std::printf("  %6d", main_orders[i]);
        for (size_t j = 0; j < F.size(); ++j) {
            if (j <= i) { std::printf("%6s", ""); continue; }
            double sum = 0; long n = 0;
            for (size_t t = 0; t < std::min(F[i].size(), F[j].size()); ++t)
                for (size_t b = 0; b < F[i][t].size(); ++b) {
                    if (std::max(F[i][t][b], F[j][t][b]) < -70 + 10 * std::log10(2048.0 * 2048 / 16)) continue;
                    sum += std::fabs(F[i][t][b] - F[j][t][b]);
                    ++n;
                }
            double d = n ? sum / n : 0;
            least = std::min(least, d);
            std::printf("%6.2f", d);
        }
        std::printf("\n");
    }
    expect(least >= 1.0, "every two orders of the main pattern differ by 1 dB or more in band level on average");
    // loudness as the show plays them: the stream whole, the module through order 10 row 63
    double ls = lufs(s_l, s_r), lm = lufs(L, R, 0, size_t(idx(11 * order_ms)));
    std::printf("  loudness: stream %.1f LUFS, module %.1f LUFS (%+.1f LU)\n", ls, lm, lm - ls);
    expect(std::fabs(lm - ls) <= 1.0, "the module's loudness within 1 LU of the stream's");
    // Santa against the tune: K-weighted level of each channel alone over each Ho's 240 ms
    std::vector<float> d;
    for (int o : main_orders)
        for (int r = 0; r < 64; ++r) {
            const auto& c = h.pattern_cells[0][size_t(r) * 12 + 0];
            if (c.ins != 1 || !c.note || c.note > 96) continue;
            size_t a = size_t(idx(o * order_ms + r * 120.0)), e = a + size_t(idx(240));
            double ho = lufs(ho_l, ho_r, a, e + size_t(idx(160))), tu = lufs(tu_l, tu_r, a, e + size_t(idx(160)));
            if (tu > -100) d.push_back(float(ho - tu));
        }
    double med = median(d);
    std::printf("  Santa's Ho against the tune over %zu shouts: %+.1f dB (median)\n", d.size(), med);
    expect(med <= -4.0 && med >= -8.0, "Santa's Ho about 6 dB (4 to 8) under the tune");
}

// The module's plucks (channel 2): a plucked note still sounding where the chord changes (a new
// choir chord) is damped before it or belongs to the new chord.
void check_module_damping(const xm::Header& h) {
    int ringing = 0;
    for (size_t o = 0; o < h.orders.size(); ++o) {
        const auto& cells = h.pattern_cells[h.orders[o]];
        int pl = 0, age = 99;
        for (int r = 0; r < 64; ++r) {
            const auto& c = cells[size_t(r) * 12 + 2];
            ++age;
            if (c.note > 0 && c.note < 97) { pl = c.note + 11; age = 0; }
            if (c.note == 97 || c.vol == 0x10 || (c.vol >= 0x60 && c.vol < 0x70)) pl = 0;  // off, silenced or fading
            std::vector<int> chord;
            for (int k : {3, 4, 5, 6}) {
                const auto& x = cells[size_t(r) * 12 + k];
                if (x.note > 0 && x.note < 97 && k > 3) chord.push_back(x.note + 11);
                if (x.note > 0 && x.note < 97 && k == 3) chord.push_back(x.note + 11);
            }
            if (!pl || age == 0 || age > 4 || chord.size() < 4) continue;  // a pluck rings about four rows
            for (int m : chord)
                if (tunes::harsh(pl, m) && ringing++ < 8) {
                    std::printf("  order %zu row %d: a pluck %s from row %d rings into the new chord's %s\n", o, r, note_name(pl), r - age, note_name(m));
                    break;
                }
        }
    }
    expect(ringing == 0, "module: no plucked note rings a semitone against the next chord");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: synccheck DECODED.wav STREAM.mp3 MODULE.xm [STEM_DIR [MODULE_RENDER_DIR]]\n");
        return 2;
    }
    check_mp3(argv[2]);
    check_xm(argv[3]);
    check_score();
    if (argc >= 5) check_stems(argv[4]);

    std::vector<float> L, R;
    int rate = 0;
    if (!wav::read16(argv[1], L, R, rate) || rate != 44100) { std::printf("cannot read %s\n", argv[1]); return 1; }
    mono.resize(L.size());
    for (size_t i = 0; i < L.size(); ++i) mono[i] = 0.5f * (L[i] + R[i]);
    double len_ms = L.size() * 1000.0 / SR;
    std::printf("Decoded stream: %.3f s\n", len_ms / 1000.0);
    expect(len_ms > cue::banner_change + 500 && len_ms < 112500, "plays past the banner change, about 110 s");

    // levels: RMS and a 4x oversampled true peak
    double peak = 0, tp = 0, ss = 0;
    const int taps = 16;
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& x = c ? R : L;
        for (size_t t = 0; t < x.size(); ++t) {
            peak = std::max(peak, double(std::fabs(x[t])));
            ss += double(x[t]) * x[t];
            if (t < size_t(taps) || t + taps >= x.size()) continue;
            if (std::fabs(x[t]) < 0.5) continue;  // only near loud samples
            for (int k = 1; k < 4; ++k) {
                double frac = k / 4.0, v = 0;
                for (int j = -taps + 1; j <= taps; ++j) {
                    double d = j - frac;
                    double sinc = std::sin(M_PI * d) / (M_PI * d);
                    double win = 0.5 + 0.5 * std::cos(M_PI * d / taps);
                    v += x[t + j] * sinc * win;
                }
                tp = std::max(tp, std::fabs(v));
            }
        }
    }
    tp = std::max(tp, peak);
    double rms = std::sqrt(ss / (2.0 * L.size()));
    std::printf("  sample peak %.2f dBFS, true peak %.2f dBTP, RMS %.2f dBFS\n", 20 * std::log10(peak),
                20 * std::log10(tp), 20 * std::log10(rms));
    expect(20 * std::log10(tp) < -1.0, "true peak below -1 dBTP");

    check_window_onsets();
    std::printf("Stereo image of the drops\n");
    double worst_corr = -1;
    for (auto [a, e] : {std::pair<double, double>{cue::drop1, 62700}, {cue::drop2, cue::flash_starts[0]}}) {
        double c = correlation(L, R, a, e);
        worst_corr = std::max(worst_corr, c);
        std::printf("  %.0f-%.0f ms: left-right correlation %.3f\n", a, e, c);
    }
    expect(worst_corr < 0.9, "the drops' left-right correlation under 0.9");
    if (argc >= 5) check_played(argv[4]);
    if (argc == 6) check_module_render(argv[5], xm::read(slurp(argv[3])), L, R);

    // hits and section changes
    std::printf("Hits and section changes\n");
    Stat hs;
    auto hit = [&](const char* what, double target, double hp_hz) {
        double t = onset_near(target, 30, hp_hz);
        add(hs, t - target);
        std::printf("  %-28s %7.0f  measured %9.2f  error %+6.2f ms\n", what, target, t, t - target);
    };
    const char* scene_names[] = {"", "section: scene 1", "section: scene 2", "drop 1", "drop 2", "hits begin",
                                 "tube flight", "tube: turn back", "tube: full turn"};
    for (int s = 1; s <= 8; ++s) hit(scene_names[s], cue::scene_starts[s], 1500);
    hit("accent: ring tilts", 28000, 1500);
    for (int i = 1; i < 10; ++i) hit("palette flash", cue::flash_starts[i], 1500);
    for (int i = 2; i < 5; ++i) hit("tube change", cue::tube_changes[i], 1500);
    hit("closing", cue::closing_start, 1500);
    for (int c : cue::card_times) hit("title card chime", c, 1500);
    hit("banner change, final chord", cue::banner_change, 1500);
    std::printf("  max error %.2f ms over %d events\n", hs.max_abs, hs.n);
    expect(hs.max_abs <= 25.0, "every hit within 25 ms");

    // noise flashes: edges and purity
    std::printf("Noise flashes\n");
    Stat ns;
    for (auto b : cue::noise_bursts) {
        double t0 = onset_near(b.start_ms, 12, 9000), t1 = onset_near(b.end_ms, 12, 9000, true);
        add(ns, t0 - b.start_ms); add(ns, t1 - b.end_ms);
        // white noise has the same level per hertz everywhere; music would add low-band energy
        long a = idx(b.start_ms + 4), e = idx(b.end_ms - 4);
        auto lo = tone_env(300, a, e, 40), hi = tone_env(6000, a, e, 40);
        double ratio = 20 * std::log10(median(lo) / median(hi));
        std::printf("  %6d-%6d  measured %.2f-%.2f  low/high band %+.1f dB\n", b.start_ms, b.end_ms, t0, t1, ratio);
    }
    expect(ns.max_abs <= 5.0, "noise bursts start and end within 5 ms of the flashes");

    // the grooves' grids: kick onsets on every beat of the two drops
    Stat ks;
    for (const char* name : {"Jingle Bells, Joy to the World", "God Rest Ye Merry Gentlemen"}) {
        const tunes::Section* s = nullptr;
        for (const auto& x : tunes::stream()) if (std::string(x.name) == name) s = &x;
        for (double b = 0; s->ms(b) < std::min(s->end_ms, double(cue::flash_starts[0]) - 50); b += 1) {
            double t = s->ms(b);
            if (t < cue::drop1 + 150 || (t > cue::drop2 - 1 && t < cue::drop2 + 400)) continue;  // under the drops' sub boom
            double m = onset_near(t, 20, -150);
            add(ks, m - t);
            if (std::fabs(m - t) > 5) std::printf("  kick at %.0f measured %+.2f ms\n", t, m - t);
        }
    }
    std::printf("Beat grid (kicks on the drops' beats): max error %.2f ms over %d beats\n", ks.max_abs, ks.n);
    expect(ks.max_abs <= 10.0, "kicks on the grooves' grids");

    std::printf("%s (%d failed)\n", failures ? "FAILED" : "ALL CHECKS PASSED", failures);
    return failures ? 1 : 0;
}
