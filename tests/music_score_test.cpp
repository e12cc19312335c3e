// The composer's score (tools/compose/src/tunes.h): the tunes on their grids, in tune with their
// chords, and landing where the show's pictures expect them. The committed stream is rendered
// from this table, so a wrong entry here is a wrong note or a late accent in the show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../tools/compose/src/tunes.h"

namespace {

const tunes::Section& section(const std::string& name) {
    for (const tunes::Section& s : tunes::stream())
        if (name == s.name) return s;
    ADD_FAILURE() << "no section " << name;
    return tunes::stream().front();
}

TEST(MusicScore, HarshIntervalsAreTheSemitonesInAnyOctave) {
    struct Case { int a, b; bool harsh; const char* what; };
    const Case cases[] = {
        {71, 72, true, "minor second"},      {72, 60, false, "octave"},          {71, 60, true, "major seventh"},
        {76, 63, true, "minor ninth"},       {82, 57, true, "two octaves and a semitone"},
        {64, 67, false, "minor third"},      {67, 69, false, "major second"},    {66, 76, false, "minor seventh"},
        {62, 62, false, "unison"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tunes::harsh(c.a, c.b), c.harsh) << c.what;
        EXPECT_EQ(tunes::harsh(c.b, c.a), c.harsh) << c.what << ", either way round";
    }
}

// A two-bar fixture: B over a C chord on the second bar's downbeat clashes with the bass C and
// the chord's C. Marked suspended it does not; marked passing it still does, as a new chord begins
// there, and is spared only on a strong beat without a chord change; the weak beat between is
// never looked at.
TEST(MusicScore, ClashesAreFoundOnStrongBeatsOnlyAndSparedWhenMarked) {
    tunes::Section s{"fixture", 0, 500, 2, 2000, {{0, 1, 67}, {1, 1, 71}, {2, 2, 71}}, {}};
    s.chords = {tunes::ch(0, 2, 43, tunes::v::G), tunes::ch(2, 2, 48, tunes::v::C)};
    auto found = tunes::clashes(s);
    ASSERT_EQ(found.size(), 2u);
    for (const tunes::Clash& c : found) {
        EXPECT_EQ(c.ms, 1000.0);
        EXPECT_EQ(c.tune, 71);
    }
    EXPECT_EQ(found[0].other, 48);
    EXPECT_EQ(found[1].other, 60);
    s.tune[2].mark = tunes::mark_suspended;
    EXPECT_TRUE(tunes::clashes(s).empty());
    s.tune[2].mark = tunes::mark_passing;
    EXPECT_EQ(tunes::clashes(s).size(), 2u) << "a passing note on a chord change";
    s.chords = {tunes::ch(0, 4, 48, tunes::v::C)};  // one C chord through both bars
    EXPECT_TRUE(tunes::clashes(s).empty()) << "a passing note on a strong beat inside a chord";
    s.tune[2].mark = tunes::mark_tone;
    EXPECT_EQ(tunes::clashes(s).size(), 2u);
    s.tune[1].midi = 72;  // C on the weak beat over G: not a strong beat
    s.chords = {tunes::ch(0, 2, 43, tunes::v::G), tunes::ch(2, 2, 48, tunes::v::C)};
    EXPECT_EQ(tunes::clashes(s).size(), 2u);
}

TEST(MusicScore, EveryTuneNoteIsOnItsGridAndNoneClashes) {
    for (const tunes::Section& s : tunes::stream()) {
        for (const tunes::Note& n : s.tune) {
            double q = n.beat * 4.0;
            EXPECT_LE(std::fabs(q - std::round(q)) * s.beat_ms / 4.0, 5.0) << s.name << " note at beat " << n.beat;
            EXPECT_LE(s.ms(n.beat + n.len), s.end_ms + 1.0) << s.name << ": a note outlasts its section";
        }
        for (const tunes::Clash& c : tunes::clashes(s))
            ADD_FAILURE() << s.name << " at " << c.ms << " ms: tune " << c.tune << " against the " << c.what << " " << c.other;
    }
}

// The tunes meet the show's sync points: Jingle Bells starts on the first drop, God Rest Ye's
// pickup on the second, its last "joy" has ended when the hits begin, and "Year" is the banner
// change.
TEST(MusicScore, TunesLandOnTheShowsSyncPoints) {
    const auto& jingle = section("Jingle Bells, Joy to the World");
    EXPECT_DOUBLE_EQ(jingle.ms(jingle.tune.front().beat), cue::drop1);
    const auto& god = section("God Rest Ye Merry Gentlemen");
    EXPECT_DOUBLE_EQ(god.ms(god.tune.front().beat), cue::drop2);
    const auto& last = god.tune.back();
    EXPECT_LE(god.ms(last.beat + last.len), cue::flash_starts[0]);
    EXPECT_GE(god.ms(last.beat + last.len), cue::flash_starts[0] - 10);
    const auto& wish = section("We Wish You a Merry Christmas");
    EXPECT_NEAR(wish.ms(wish.tune.back().beat), cue::banner_change, 0.5);
}

// Where one section takes over from another inside a scene (the Carol of the Bells accent, the
// breakdown after Joy to the World) the beat goes on at the same tempo and on the same grid.
TEST(MusicScore, TheBeatHoldsWhereOneSectionTakesOverFromAnother) {
    const struct { const char* before; const char* after; double at_ms; } joins[] = {
        {"Carol of the Bells", "Carol of the Bells, choir", 28000},
        {"Jingle Bells, Joy to the World", "breakdown", 62700},
    };
    for (const auto& j : joins) {
        const auto &a = section(j.before), &b = section(j.after);
        EXPECT_DOUBLE_EQ(a.beat_ms, b.beat_ms) << j.after;
        EXPECT_DOUBLE_EQ(a.end_ms, j.at_ms) << j.before;
        double bar = std::fmod(a.beat(j.at_ms), double(a.strong));
        EXPECT_NEAR(bar, 0.0, 1e-9) << j.after << " begins on a strong beat of " << j.before;
    }
    // the held last bar of the choir reaches the build-up's crash at 35000
    const auto& choir = section("Carol of the Bells, choir");
    EXPECT_NEAR(choir.ms(choir.tune.back().beat + choir.tune.back().len), 35000.0, 1e-6);
}

}  // namespace
