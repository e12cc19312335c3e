// The module: 12 channels, speed 6 / tempo 125 throughout (120 ms a row, 16 rows a bar).
//   pattern 3 (order 0)   intro: sky, ground at row 7, Santa at row 15, then "Dashing through the
//                         snow, in a one-horse open sleigh" from row 32
//   pattern 0 (main)      Jingle Bells chorus, both lines ("jingle all the way", "oh what fun ...
//                         one-horse open sleigh, hey!"), a quarter note every 2 rows; Santa shouts
//                         "Ho!" on its syllables, an elf whistles up on every eighth row and pops
//                         460 ms later; the choir glides under it with a counter-line, its level
//                         and place set order by order by its envelopes
//   pattern 1 (cards)     Deck the Halls over a plucked chord on every row
//   pattern 2 (the end)   "we wish you a Merry Christmas and a Happy New Year" in 3/4,
//                         a pluck on every row to 59, then the last chord fades over rows 60-63
#include <algorithm>
#include <cmath>

#include "instruments.h"
#include "score.h"
#include "xm.h"

namespace score {
namespace {

enum Ins { instrument_ho = 1, instrument_glock, instrument_pluck, instrument_bass, instrument_pad, instrument_kick, instrument_snare, instrument_hat, instrument_sleigh, instrument_whistle, instrument_pop };
enum Ch { channel_ho = 0, channel_mel, channel_plk, channel_bas, channel_pad1, channel_pad2, channel_pad3, channel_kik, channel_snr, channel_slg, channel_rise, channel_pop, channel_count };

// `vol` (0..64) scales the sample data and so sets the instrument's level in the mix; level_gain lifts
// them all (up to the sample's full scale) so that the module plays as loud as the stream.
constexpr double level_gain = 1.5;
xm::Sample make_sample(const inst::Wave& w, double rate, double root, const char* name, int vol, uint8_t pan,
                       double keep_s = 1e9) {
    xm::Sample s;
    s.name = name;
    size_t n = std::min(w.size(), size_t(keep_s * rate));
    double peak = 1e-9;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, double(std::fabs(w[i])));
    size_t fade = std::min<size_t>(n / 4, size_t(0.02 * rate));
    s.data.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (n < w.size() && i + fade >= n) g = double(n - 1 - i) / double(fade);  // cut samples end at zero
        s.data[i] = int16_t(std::lround(w[i] / peak * 32000.0 * g * std::min(1.0, vol * 1.25 * level_gain / 64.0)));
    }
    s.volume = 64;  // the balance is in the data: the pattern's volume column sets every note
    s.panning = pan;
    xm::tune(s, rate, root);
    return s;
}

xm::Instrument one_shot(xm::Sample s, const char* name) {
    xm::Instrument in;
    in.name = name;
    in.sample = std::move(s);
    return in;
}

xm::Module make_instruments() {
    xm::Module m;
    const double r22 = 22050, r32 = 32000, r44 = 44100;
    m.instruments.push_back(one_shot(make_sample(inst::ho(r22, 47, 1.0, 11), r22, 47, "ho", 22, 128), "Santa: Ho!"));
    m.instruments.push_back(one_shot(make_sample(inst::glock(r32, 79, 1.0), r32, 79, "glockenspiel", 36, 160, 0.9), "Glockenspiel"));
    m.instruments.push_back(one_shot(make_sample(inst::pluck(r32, 67, 1.0, 0.22), r32, 67, "pluck", 26, 100, 0.55), "Pluck"));
    m.instruments.push_back(one_shot(make_sample(inst::bass(r22, 40, 0.35, 1.0, 1.0), r22, 40, "bass", 44, 128), "Bass"));
    {
        // choir pad: a looped sustain with a crossfaded seam, released by a fade-out
        inst::Wave w = inst::pad(r22, 60, 1.4, 1.0, 77, 0, 0.12, 0.1);
        size_t ls = size_t(0.45 * r22), le = size_t(1.15 * r22), xf = size_t(0.15 * r22);
        for (size_t i = 0; i < xf; ++i) {
            double a = double(i) / xf;
            w[le - xf + i] = float(w[le - xf + i] * (1.0 - a) + w[ls - xf + i] * a);
        }
        w.resize(le);
        xm::Sample s = make_sample(w, r22, 60, "choir", 26, 128);
        s.loop_type = 1; s.loop_start = uint32_t(ls); s.loop_len = uint32_t(le - ls);
        xm::Instrument in;
        in.name = "Choir";
        in.sample = s;
        // The choir is struck last in the intro (row 56) and then only glides from chord to chord
        // (tone portamento, no new instrument) through the chorus and card orders, so its
        // envelopes run on across them and each order of the main pattern hears it differently:
        // full; low on the left; fading from the first cards through the next chorus; full and
        // sweeping left to right; out; swelling; full and sweeping back. Ticks from that row: order k starts at 384k - 336.
        // The end pattern strikes it afresh.
        in.vol_env = {{0, 64},    {432, 64},  {444, 20},  {816, 20},  {828, 64},  {1584, 16},
                      {1596, 64}, {2352, 64}, {2364, 0},  {2736, 0},  {3120, 64}, {3504, 64}};
        in.pan_env = {{0, 32},    {420, 32},  {444, 8},   {816, 8},   {828, 32},  {1944, 32},
                      {1968, 8},  {2352, 56}, {2736, 32}, {3120, 32}, {3132, 56}, {3504, 8}};
        in.fadeout = 0x300;
        m.instruments.push_back(in);
    }
    m.instruments.push_back(one_shot(make_sample(inst::kick(r22, 1.0), r22, 60, "kick", 48, 128), "Kick"));
    m.instruments.push_back(one_shot(make_sample(inst::snare(r32, 1.0, 5), r32, 60, "snare", 32, 136), "Snare"));
    m.instruments.push_back(one_shot(make_sample(inst::hat(r44, 1.0, 6, false), r44, 60, "hat", 16, 176), "Hi-hat"));
    m.instruments.push_back(one_shot(make_sample(inst::sleigh(r44, 1.0, 7), r44, 60, "sleigh bells", 16, 84), "Sleigh bells"));
    m.instruments.push_back(one_shot(make_sample(inst::whistle(r22, 0.45, 1.0, 520, 1560), r22, 60, "slide whistle", 17, 150), "Elf rises"));
    m.instruments.push_back(one_shot(make_sample(inst::pop(r22, 1.0, 9), r22, 60, "pop", 36, 110), "Elf bursts"));
    return m;
}

struct Pat {
    xm::Pattern p;
    Pat() { p.rows = 64; p.channels = channel_count; p.cells.assign(64 * channel_count, xm::Cell{}); }
    void n(int row, int ch, double midi, int ins, int vol = -1) {
        xm::Cell& c = p.at(row, ch);
        c.note = xm::note_of(midi);
        c.ins = uint8_t(ins);
        if (vol >= 0) c.vol = uint8_t(0x10 + std::clamp(vol, 0, 64));
    }
    void fx(int row, int ch, uint8_t f, uint8_t prm) { p.at(row, ch).fx = f; p.at(row, ch).param = prm; }
    void vol(int row, int ch, uint8_t v) { p.at(row, ch).vol = v; }
};

struct ChordM { double bass; double a, b, c; double arp[4]; };
const ChordM chord_g{43, 55, 59, 62, {55, 59, 62, 67}}, chord_em{40, 55, 59, 64, {52, 55, 59, 64}},
    chord_c{48, 55, 60, 64, {48, 52, 55, 60}}, chord_d7{50, 54, 57, 60, {50, 54, 57, 60}},
    chord_d{50, 54, 57, 62, {50, 54, 57, 62}}, chord_am7{45, 55, 60, 64, {45, 48, 52, 55}},
    chord_a7{45, 55, 61, 64, {45, 49, 52, 55}};

// A choir chord: struck, or (legato) reached by an instant glide that keeps the voices sounding.
void pad_at(Pat& P, int row, const ChordM& c, int vol, bool legato = false) {
    const int ch[3] = {channel_pad1, channel_pad2, channel_pad3};
    const double m[3] = {c.a, c.b, c.c};
    for (int k = 0; k < 3; ++k) {
        P.n(row, ch[k], m[k] + 12, legato ? 0 : instrument_pad, vol);
        if (legato) P.fx(row, ch[k], 0x03, 0xFF);
    }
}

// chord in force at each row from a list of (row, chord)
const ChordM* chord_at(const std::vector<std::pair<int, const ChordM*>>& l, int row) {
    const ChordM* c = l.front().second;
    for (auto& [r, ch] : l) if (row >= r) c = ch;
    return c;
}

xm::Pattern pattern_main() {
    Pat P;
    // (row, pitch): jin-gle bells, jin-gle bells, jin-gle all the way;
    // oh what fun it is to ride in a one-horse o-pen sleigh, hey!
    struct N { int r; double m; };
    const N tune[] = {{0, 71}, {2, 71}, {4, 71}, {8, 71}, {10, 71}, {12, 71}, {16, 71}, {18, 74}, {20, 67}, {23, 69},
                      {24, 71}, {32, 72}, {34, 72}, {36, 72}, {39, 72}, {40, 72}, {42, 71}, {44, 71}, {46, 71}, {47, 71},
                      {48, 71}, {50, 69}, {52, 69}, {54, 71}, {56, 69}, {60, 74}};
    for (const N& n : tune) P.n(n.r, channel_mel, n.m + 12, instrument_glock, n.r == 24 || n.r == 60 ? 64 : 52);
    // Santa shouts on the syllables (on row 22, in the middle of "all", on its pitch)
    const int ho_rows[] = {0, 2, 4, 8, 10, 12, 16, 18, 20, 22, 24, 32, 34, 36, 40, 42, 44, 48, 50, 52, 54, 56};
    for (int r : ho_rows) {
        double m = tune[0].m;
        for (const N& n : tune) if (n.r <= r) m = n.m;
        P.n(r, channel_ho, m - 24, instrument_ho);
    }
    std::vector<std::pair<int, const ChordM*>> ch = {{0, &chord_g}, {8, &chord_em}, {16, &chord_g}, {24, &chord_g},
                                                     {32, &chord_c}, {44, &chord_g}, {48, &chord_a7}, {56, &chord_d7}};
    for (auto& [r, c] : ch) pad_at(P, r, *c, 40, true);
    // the choir's lowest voice sings a counter-line instead: a chord tone every bar's half,
    // gliding, mostly against the tune's direction
    const N alto[] = {{0, 74}, {4, 71}, {8, 71}, {12, 67}, {16, 67}, {20, 71}, {24, 74}, {28, 79},
                      {32, 76}, {36, 72}, {40, 67}, {44, 71}, {48, 73}, {52, 76}, {56, 72}, {60, 74}};
    for (const N& a : alto) {
        P.n(a.r, channel_pad1, a.m, 0, 44);
        P.fx(a.r, channel_pad1, 0x03, 0xFF);
    }
    for (int r = 0; r < 64; ++r) {
        const ChordM* c = chord_at(ch, r);
        if (r % 4 == 0) P.n(r, channel_kik, 60, instrument_kick, r % 16 == 0 ? 64 : 56);
        if (r % 8 == 4) P.n(r, channel_snr, 60, instrument_snare, 52);
        else if (r % 4 == 2) P.n(r, channel_snr, 60, instrument_hat, 40);
        if (r % 2 == 0) P.n(r, channel_slg, 60, instrument_sleigh, r % 4 == 0 ? 56 : 36);
        if (r % 2 == 0) {
            static const int walk[4] = {0, 12, 7, 12};
            P.n(r, channel_bas, c->bass + walk[(r / 2) % 4], instrument_bass, r % 4 == 0 ? 60 : 46);
        }
        if (r % 4 == 2 && !(r >= 26 && r < 32) && !(r >= 58)) P.n(r, channel_plk, c->arp[(r / 4) % 4] + 12, instrument_pluck, 34);
    }
    // the A7's plucked C sharp is damped before the D7 comes in
    P.vol(55, channel_plk, 0x6A);
    // fills in the held "way"
    const double fill1[] = {74, 76, 79}, fill2[] = {69, 71, 72, 74};
    for (int i = 0; i < 3; ++i) P.n(26 + 2 * i, channel_plk, fill1[i], instrument_pluck, 48);
    for (int i = 0; i < 3; ++i) P.n(58 + 2 * i, channel_plk, fill2[i + 1], instrument_pluck, 48);
    // elves: a whistle up on every eighth row, the pop 3 rows + 5 ticks later (460 ms)
    for (int r = 0; r < 64; r += 8) {
        P.n(r, channel_rise, 60, instrument_whistle, 48);
        P.n(r + 3, channel_pop, 60 + (r / 8) % 3, instrument_pop, 60);
        P.fx(r + 3, channel_pop, 0x0E, 0xD5);
    }
    return P.p;
}

xm::Pattern pattern_intro() {
    Pat P;
    // rows 0-6: the sky; a choir swell and twinkling bells
    pad_at(P, 0, chord_g, 12);
    for (int r = 1; r < 7; ++r) for (int c = channel_pad1; c <= channel_pad3; ++c) P.vol(r, c, 0x72);  // slide up
    const double tw[] = {79, 83, 86, 91};
    for (int i = 0; i < 4; ++i) { P.n(2 * i, channel_mel, tw[i], instrument_glock, 28 + 6 * i); P.n(2 * i, channel_slg, 60, instrument_sleigh, 14 + 6 * i); }
    // row 7: the ground appears
    P.n(7, channel_kik, 60, instrument_kick, 64); P.n(7, channel_bas, 43, instrument_bass, 64); P.n(7, channel_snr, 60, instrument_snare, 40);
    P.n(7, channel_plk, 67, instrument_pluck, 56); P.n(7, channel_mel, 91, instrument_glock, 60); P.n(7, channel_slg, 60, instrument_sleigh, 50);
    for (int r = 8; r < 15; r += 2) { P.n(r, channel_bas, 43 + (r % 4 ? 12 : 0), instrument_bass, 40); P.n(r, channel_slg, 60, instrument_sleigh, 30); }
    // row 15: Santa appears
    pad_at(P, 15, chord_d7, 44);
    P.n(15, channel_kik, 60, instrument_kick, 64); P.n(15, channel_snr, 60, instrument_snare, 60); P.n(15, channel_bas, 50, instrument_bass, 64);
    P.n(15, channel_plk, 74, instrument_pluck, 60); P.n(15, channel_mel, 86, instrument_glock, 64); P.n(15, channel_slg, 60, instrument_sleigh, 60);
    // rows 16-31 the beat grows; rows 32-63: "Dash-ing through the snow, in a one-horse o-pen sleigh"
    // in the chorus's time (a quarter note every 2 rows)
    struct N { int r; double m; };
    const N verse[] = {{32, 74}, {34, 83}, {36, 81}, {38, 79}, {40, 74}, {46, 74}, {47, 74},
                       {48, 74}, {50, 83}, {52, 81}, {54, 79}, {56, 76}};
    for (const N& v : verse) P.n(v.r, channel_mel, v.m, instrument_glock, v.r == 56 ? 60 : 54);
    std::vector<std::pair<int, const ChordM*>> ch = {{16, &chord_g}, {32, &chord_g}, {56, &chord_c}};
    for (auto& [r, c] : ch) pad_at(P, r, *c, 36);
    for (int r = 16; r < 64; ++r) {
        const ChordM* c = chord_at(ch, r);
        if (r % 4 == 0) P.n(r, channel_kik, 60, instrument_kick, 56);
        if (r >= 32 && r % 4 == 2) P.n(r, channel_snr, 60, instrument_hat, 34);
        if (r >= 32 && r < 56 && r % 8 == 4) P.n(r, channel_snr, 60, instrument_snare, 48);
        if (r >= 56) P.n(r, channel_snr, 60, instrument_snare, 24 + (r - 56) * 5);  // roll into the chorus
        if (r % 2 == 0) P.n(r, channel_bas, c->bass + ((r / 2) % 2 ? 12 : 0), instrument_bass, 48);
        if (r >= 32 && r % 2 == 0) P.n(r, channel_slg, 60, instrument_sleigh, 30);
        if (r >= 24 && r % 4 == 2) P.n(r, channel_plk, c->arp[(r / 4) % 4] + 12, instrument_pluck, 30);
    }
    P.vol(55, channel_plk, 0x6A);  // the G chord's plucked B damped before the C
    return P.p;
}

xm::Pattern pattern_cards() {
    Pat P;
    struct N { int r; double m; };
    const N deck[] = {{0, 86}, {6, 84}, {8, 83}, {12, 81}, {16, 79}, {20, 81}, {24, 83}, {28, 79},
                      {32, 81}, {34, 83}, {36, 84}, {38, 81}, {40, 83}, {46, 81}, {48, 79}, {52, 78}, {56, 79}};
    for (const N& d : deck) P.n(d.r, channel_mel, d.m, instrument_glock, 60);
    std::vector<std::pair<int, const ChordM*>> ch = {{0, &chord_g}, {12, &chord_d}, {16, &chord_g}, {24, &chord_em}, {32, &chord_d7},
                                                     {40, &chord_g}, {52, &chord_d7}, {56, &chord_g}};
    for (auto& [r, c] : ch) pad_at(P, r, *c, 36, true);
    static const int up[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    for (int r = 0; r < 64; ++r) {
        const ChordM* c = chord_at(ch, r);
        // the hit on every row: a plucked chord tone, accented on the beats
        P.n(r, channel_plk, c->arp[up[r % 8]] + 12, instrument_pluck, r % 4 == 0 ? 60 : 38);
        if (r % 4 == 0) P.n(r, channel_kik, 60, instrument_kick, 60);
        if (r % 8 == 4) P.n(r, channel_snr, 60, instrument_snare, 52);
        else if (r % 2 == 1) P.n(r, channel_snr, 60, instrument_hat, 26);
        if (r % 2 == 0) P.n(r, channel_slg, 60, instrument_sleigh, 30);
        if (r % 2 == 0) P.n(r, channel_bas, c->bass + ((r / 2) % 2 ? 12 : 0), instrument_bass, 50);
    }
    return P.p;
}

xm::Pattern pattern_end() {
    Pat P;
    struct N { int r; double m; };
    const N mel[] = {{8, 74}, {12, 83}, {16, 83}, {18, 84}, {20, 83}, {22, 81}, {24, 79}, {28, 76},
                     {32, 74}, {34, 74}, {36, 76}, {40, 81}, {44, 78}, {48, 79}};
    for (const N& d : mel) P.n(d.r, channel_mel, d.m, instrument_glock, d.r == 48 ? 64 : 56);
    std::vector<std::pair<int, const ChordM*>> ch = {{0, &chord_g}, {24, &chord_em}, {28, &chord_c}, {32, &chord_d7},
                                                     {36, &chord_c}, {40, &chord_d7}, {48, &chord_g}};
    for (auto& [r, c] : ch) pad_at(P, r, *c, r == 48 ? 48 : 36);
    static const int up[4] = {0, 1, 2, 3};
    for (int r = 0; r < 60; ++r) {
        const ChordM* c = chord_at(ch, r);
        int inbar = r % 12;
        P.n(r, channel_plk, c->arp[up[r % 4]] + 12, instrument_pluck, inbar == 0 ? 62 : (r % 4 == 0 ? 50 : 34));
        if (inbar == 0) P.n(r, channel_kik, 60, instrument_kick, 64);
        else if (inbar == 4 || inbar == 8) P.n(r, channel_snr, 60, instrument_snare, 40);
        else if (r % 2 == 1) P.n(r, channel_snr, 60, instrument_hat, 24);
        if (r % 4 == 0) P.n(r, channel_slg, 60, instrument_sleigh, inbar == 0 ? 44 : 28);
        if (inbar == 0) P.n(r, channel_bas, c->bass, instrument_bass, 60);
        else if (r % 4 == 0 && r < 48) P.n(r, channel_bas, c->bass + 7, instrument_bass, 40);
    }
    // the last chord ("Year", row 48) dies away over rows 60-63
    for (int r = 60; r < 64; ++r)
        for (int c : {int(channel_mel), int(channel_bas), int(channel_pad1), int(channel_pad2), int(channel_pad3)}) P.vol(r, c, 0x63);
    return P.p;
}

}  // namespace

std::vector<unsigned char> build_module(int solo) {
    xm::Module m = make_instruments();
    m.name = "yulereel: Jingle Ho";
    m.tracker = "yulereel compose";
    m.channels = channel_count;
    m.restart = 0;
    m.speed = 6;
    m.tempo = 125;
    m.linear = true;
    m.orders = {3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 2};
    m.patterns = {pattern_main(), pattern_cards(), pattern_end(), pattern_intro()};
    if (solo >= 0)
        for (xm::Pattern& p : m.patterns)
            for (int r = 0; r < p.rows; ++r)
                for (int c = 0; c < p.channels; ++c)
                    if (c != solo) p.at(r, c) = xm::Cell{};
    return xm::write(m);
}

}  // namespace score
