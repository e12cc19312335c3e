// The stream's score as data: each section's tempo grid, its tune and its chords. The composer
// renders the tune, the bass and the held chords from these tables; the checker reads the same
// tables to test the grid and the harmony, so the two can never drift apart.
#pragma once
#include <array>
#include <cmath>
#include <vector>

#include "sync.h"

namespace tunes {

// The stream's length and its closing fade (the last `fade_ms` of it).
inline constexpr double stream_ms = 111000.0, fade_ms = 500.0;

// A tune note that is not a chord tone on purpose (passing, neighbour or suspended) carries a mark.
enum Mark : unsigned char { mark_tone = 0, mark_passing = 1, mark_suspended = 2 };

struct Note { double beat, len; int midi; Mark mark = mark_tone; };

// A chord held from `beat` for `len` beats: the bass note and the held tones (0 = none).
struct Chord { double beat, len; int bass; std::array<int, 5> tones; };

struct Section {
    const char* name;
    double origin_ms, beat_ms;  // beat 0 and the beat's length
    int strong;                 // a strong beat every `strong` beats from beat 0
    double end_ms;              // the section's tune and chords end here
    std::vector<Note> tune;
    std::vector<Chord> chords;
    double ms(double beat) const { return origin_ms + beat * beat_ms; }
    double beat(double ms) const { return (ms - origin_ms) / beat_ms; }
};

// Pitch classes a semitone apart (minor second, major seventh, minor ninth and their octaves).
inline bool harsh(int a, int b) {
    int d = std::abs(a - b) % 12;
    return d == 1 || d == 11;
}

// ---- the stream ----
inline std::vector<Note> repeat(std::vector<Note> figure, double every, int times) {
    std::vector<Note> out;
    for (int k = 0; k < times; ++k)
        for (Note n : figure) { n.beat += k * every; out.push_back(n); }
    return out;
}

// Chord voicings (bass, tones).
inline Chord ch(double beat, double len, int bass, std::array<int, 5> tones) { return {beat, len, bass, tones}; }
namespace v {
constexpr std::array<int, 5> G{55, 59, 62, 67, 0}, C{55, 60, 64, 67, 0}, D{54, 57, 62, 66, 0}, D7{54, 57, 60, 66, 0},
    Am7{55, 60, 64, 69, 0}, Am{57, 60, 64, 69, 0}, Em{55, 59, 64, 67, 0}, B7{54, 57, 59, 63, 0}, A7{57, 61, 64, 67, 0},
    Gm{55, 58, 62, 0, 0}, Eb{51, 55, 58, 0, 0};
}

inline const std::vector<Section>& stream() {
    static const std::vector<Section> s = [] {
        std::vector<Section> out;
        // O Christmas Tree, 3/4, twelve bars in 23.5 s; the tune twice from bar 2, pickup on bar 1 beat 3.
        {
            Section t{"O Christmas Tree", 0.0, 23500.0 / 36.0, 3, 23500, {}, {}};
            const std::vector<Note> phrase = {{0, .75, 79}, {.75, .25, 79}, {1, 1, 79}, {2, 1, 81}, {3, .75, 83},
                                              {3.75, .25, 83}, {4, 1.5, 83}, {5.5, .5, 83}, {6, .5, 81}, {6.5, .5, 83, mark_passing},
                                              {7, 1, 84}, {8, 1, 78}, {9, 1, 81}, {10, 1, 79}};
            t.tune.push_back({5, 1, 74});
            for (int rep = 0; rep < 2; ++rep) {
                for (Note n : phrase) { n.beat += 6 + 12 * rep; t.tune.push_back(n); }
                if (rep == 0) t.tune.push_back({17, 1, 74});
            }
            t.chords = {ch(0, 12, 0, v::G), ch(12, 2, 45, v::Am7), ch(14, 2, 50, v::D7), ch(16, 5, 43, v::G),
                        ch(21, 3, 40, v::Em), ch(24, 2, 45, v::Am7), ch(26, 2, 50, v::D7), ch(28, 2, 43, v::G),
                        ch(30, 3, 48, v::C), ch(33, 3, 50, v::D)};
            out.push_back(t);
        }
        // Carol of the Bells: the ostinato (long, short, short, long) over G minor, 1125 ms a bar
        // through the accent at 28000; the last bar is held 250 ms into the build-up at 35000.
        const std::vector<Note> bells = {{0, 1, 82}, {1, .5, 81, mark_passing}, {1.5, .5, 82}, {2, 1, 79}};
        {
            Section t{"Carol of the Bells", 23500, 375, 3, 28000, repeat(bells, 3, 4), {}};
            t.chords = {ch(0, 6, 0, v::Gm), ch(6, 3, 31, v::Gm), ch(9, 3, 38, v::Gm)};
            out.push_back(t);
        }
        {
            Section t{"Carol of the Bells, choir", 28000, 375, 3, 35000, repeat(bells, 3, 6), {}};
            const double hold = (35000 - t.ms(18)) / t.beat_ms;
            t.tune.back().len += hold;
            // lament bass G F Eb D G D, G minor held over it (its Bb and D fit the ostinato)
            t.chords = {ch(0, 3, 31, {55, 58, 62, 74, 0}), ch(3, 3, 29, {55, 58, 62, 72, 0}), ch(6, 3, 27, {51, 55, 58, 70, 0}),
                        ch(9, 3, 26, {55, 58, 62, 67, 0}), ch(12, 3, 31, {55, 58, 62, 67, 0}), ch(15, 3 + hold, 26, {50, 55, 58, 70, 0})};
            out.push_back(t);
        }
        // Build-up on D7 at 150 BPM: the ostinato's figure on the dominant, landing on the drop.
        {
            Section t{"build-up", cue::drop1 - 3600.0, 400, 2, cue::drop1,
                      repeat({{0, 1, 78}, {1, .5, 76, mark_passing}, {1.5, .5, 78}, {2, 1, 74}}, 3, 3), {}};
            t.chords = {ch(0, 9, 38, {50, 54, 57, 60, 0})};
            out.push_back(t);
        }
        // Jingle Bells (the chorus's first half) and Joy to the World (to "...her King") at 150 BPM,
        // the first beat on the drop.
        {
            Section t{"Jingle Bells, Joy to the World", cue::drop1, 400, 2, 62700, {}, {}};
            t.tune = {// jin-gle bells, jin-gle bells, jin-gle all the way
                      {0, 1, 71}, {1, 1, 71}, {2, 2, 71}, {4, 1, 71}, {5, 1, 71}, {6, 2, 71},
                      {8, 1, 71}, {9, 1, 74}, {10, 1.5, 67}, {11.5, .5, 69, mark_passing}, {12, 4, 71},
                      // oh what fun it is to ride in a one-horse o-pen sleigh, hey!
                      {16, 1, 72}, {17, 1, 72}, {18, 1.5, 72}, {19.5, .5, 72}, {20, 1, 72}, {21, 1, 71},
                      {22, 1, 71}, {23, .5, 71}, {23.5, .5, 71}, {24, 1, 71}, {25, 1, 69}, {26, 1, 69},
                      {27, 1, 71}, {28, 2, 69}, {30, 2, 74},
                      // joy to the world, the Lord is come, let earth re-ceive her King
                      {32, 2, 79}, {34, 1.5, 78}, {35.5, .5, 76, mark_passing}, {36, 3, 74}, {39, 1, 72, mark_passing},
                      {40, 2, 71}, {42, 2, 69}, {44, 3, 67}, {47, 1, 74}, {48, 3, 76}, {51, 1, 76},
                      {52, 3, 78}, {55, 1, 78}, {56, 4, 79}};
            t.chords = {ch(0, 16, 43, v::G), ch(16, 6, 48, v::C), ch(22, 2, 43, v::G), ch(24, 4, 45, v::A7),
                        ch(28, 4, 50, v::D7), ch(32, 2, 43, v::G), ch(34, 2, 50, v::D), ch(36, 2, 43, v::G),
                        ch(38, 2, 48, v::C), ch(40, 2, 43, v::G), ch(42, 2, 50, v::D), ch(44, 4, 43, v::G),
                        ch(48, 4, 48, v::C), ch(52, 4, 50, v::D), ch(56, 4, 43, v::G)};
            out.push_back(t);
        }
        // Breakdown: no tune, chords only; Santa laughs before the second drop.
        {
            Section t{"breakdown", cue::drop1, 400, 2, cue::drop2, {}, {}};
            t.chords = {ch(60, 2, 50, v::D), ch(62, 2, 40, v::Em), ch(64, 4, 43, v::G), ch(68, 2, 48, v::C),
                        ch(70, 2, 43, v::G), ch(72, (cue::drop2 - t.ms(72)) / 400.0, 47, v::B7)};
            out.push_back(t);
        }
        // God Rest Ye Merry Gentlemen at 160 BPM, "God" on the second drop; "joy" ends as the hits begin.
        {
            Section t{"God Rest Ye Merry Gentlemen", cue::drop2 + 375.0, 375, 2, cue::flash_starts[0], {}, {}};
            const std::vector<Note> line = {{0, 1, 64}, {1, 1, 71}, {2, 1, 71}, {3, 1, 69}, {4, 1, 67}, {5, 1, 66},
                                            {6, 1, 64}, {7, 1, 62}, {8, 1, 64}, {9, 1, 66}, {10, 1, 67}, {11, 1, 69},
                                            {12, 3, 71}};
            t.tune.push_back({-1, 1, 64});
            for (Note n : line) t.tune.push_back(n);
            t.tune.push_back({15, 1, 64});
            for (Note n : line) { n.beat += 16; t.tune.push_back(n); }
            t.tune.push_back({31, 1, 71});
            const std::vector<Note> rest = {// re-mem-ber Christ our Sav-iour was born on Christ-mas day to save us all from
                                            {32, 1, 72}, {33, 1, 69}, {34, 1, 71}, {35, 1, 72}, {36, 1, 74}, {37, 1, 76},
                                            {38, 1, 71}, {39, 1, 69}, {40, 1, 67}, {41, 1, 64}, {42, 1, 66}, {43, 1, 67},
                                            {44, 2, 69}, {46, 1, 67}, {47, 1, 69},
                                            // O ti-dings of com-fort and joy
                                            {48, 2, 71}, {50, 1, 72, mark_passing}, {51, 1, 71}, {52, 1, 71}, {53, 1, 69, mark_passing},
                                            {54, 1, 67}, {55, 1, 66}, {56, 2, 64}};
            for (const Note& n : rest) t.tune.push_back(n);
            const int Em = 40, Am = 45, B7 = 47, D = 50, G = 43, C = 48;
            t.chords.push_back(ch(-1, 1, Em, v::Em));
            for (int k = 0; k < 2; ++k) {
                double o = 16.0 * k;
                for (const Chord& c : {ch(o, 7, Em, v::Em), ch(o + 7, 1, D, v::D), ch(o + 8, 2, Em, v::Em), ch(o + 10, 2, Am, v::Am),
                                       ch(o + 12, 3, B7, v::B7), ch(o + 15, 1, Em, v::Em)})
                    t.chords.push_back(c);
            }
            for (const Chord& c : {ch(32, 2, Am, v::Am), ch(34, 2, Em, v::Em), ch(36, 2, G, v::G), ch(38, 2, B7, v::B7),
                                   ch(40, 2, Em, v::Em), ch(42, 2, B7, v::B7), ch(44, 2, Am, v::Am), ch(46, 2, C, v::C),
                                   ch(48, 4, G, v::G), ch(52, 3, Em, v::Em), ch(55, 1, B7, v::B7), ch(56, 2, Em, v::Em)})
                t.chords.push_back(c);
            out.push_back(t);
        }
        // Tube flight at 187.5 BPM (80 ms sixteenths), four beats a bar on the camera changes: the
        // ostinato's figure, its last note held to the bar's end, on E minor and C, then E - B - A
        // on A minor and B7; nothing sounds in the noise flashes from 98225.
        {
            Section t{"tube flight", cue::tube_start, 320, 2, cue::noise_bursts[0].start_ms, {}, {}};
            t.tune = repeat({{0, 1, 79}, {1, .5, 78, mark_passing}, {1.5, .5, 79}, {2, 2, 76}}, 4, 2);
            for (const Note& n : std::vector<Note>{{8, 1, 76}, {9, 1, 83}, {10, (t.end_ms - t.ms(10)) / t.beat_ms, 81}}) t.tune.push_back(n);
            t.chords = {ch(0, 4, 40, {55, 59, 64, 67, 0}), ch(4, 4, 48, {55, 60, 64, 67, 76}), ch(8, 1, 45, v::Am),
                        ch(9, 2.6, 47, v::B7)};
            out.push_back(t);
        }
        // We wish you a Merry Christmas (its last line) in 3/4: "Year" on the banner change.
        {
            const double beat = 620.4;
            Section t{"We Wish You a Merry Christmas", cue::banner_change - 12 * beat, beat, 3, 110400, {}, {}};
            t.tune = {{2, 1, 74}, {3, 1, 83}, {4, .5, 83}, {4.5, .5, 84, mark_passing}, {5, .5, 83}, {5.5, .5, 81},
                      {6, 1, 79}, {7, 1, 76}, {8, .5, 74}, {8.5, .5, 74}, {9, 1, 76}, {10, 1, 81}, {11, 1, 78},
                      {12, (110400 - cue::banner_change) / beat, 79}};
            t.chords = {ch(2, 4, 43, v::G), ch(6, 2, 48, v::C), ch(8, 1, 50, v::D7), ch(9, 1, 48, v::C), ch(10, 2, 50, v::D7),
                        ch(12, 1.7, 43, {43, 55, 59, 62, 67})};
            out.push_back(t);
        }
        return out;
    }();
    return s;
}

// The section holding a stream time (the last one whose range covers it), or null.
inline const Section* section_at(double ms) {
    const Section* found = nullptr;
    for (const Section& s : stream()) {
        double a = s.chords.empty() ? s.origin_ms : s.ms(s.chords.front().beat);
        if (ms >= a - 1 && ms < s.end_ms) found = &s;
    }
    return found;
}

inline const Chord* chord_at(const Section& s, double beat) {
    for (const Chord& c : s.chords)
        if (beat >= c.beat - 1e-6 && beat < c.beat + c.len - 1e-6) return &c;
    return nullptr;
}

// A semitone between the tune and the bass or a held chord tone on a strong beat, where the tune's
// note is not marked suspended, nor passing away from a chord change.
struct Clash { double ms; int tune, other; const char* what; };
inline std::vector<Clash> clashes(const Section& s) {
    std::vector<Clash> out;
    if (s.tune.empty()) return out;
    double first = 1e9, last = -1e9;
    for (const Note& n : s.tune) { first = std::min(first, n.beat); last = std::max(last, n.beat + n.len); }
    for (double sb = std::ceil(first / s.strong - 1e-9) * s.strong; sb < last - 1e-9; sb += s.strong) {
        const Note* cur = nullptr;
        for (const Note& n : s.tune)
            if (sb >= n.beat - 1e-9 && sb < n.beat + n.len - 1e-9) cur = &n;
        // a passing note is spared on a strong beat, but not where a new chord begins
        bool chord_starts = false;
        for (const Chord& c : s.chords) chord_starts |= std::fabs(c.beat - sb) < 1e-9;
        if (!cur || cur->mark == mark_suspended || (cur->mark == mark_passing && !chord_starts)) continue;
        const double t = s.ms(sb);
        std::vector<std::pair<int, const char*>> under;
        if (const Chord* c = chord_at(s, sb)) {
            if (c->bass) under.push_back({c->bass, "bass"});
            for (int x : c->tones) if (x) under.push_back({x, "chord"});
        }
        for (auto& [m, what] : under)
            if (harsh(cur->midi, m)) out.push_back({t, cur->midi, m, what});
    }
    return out;
}

}  // namespace tunes
