// The text scroller: glyphs from the embedded font, the line advance and the reveal from both ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "scenes/module/scroller.h"

namespace {

const char charset[] = "abcdefghijklmnopqrstuvwxyz().:,?!@_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/\\ ";

// Ink of the embedded font at column x, row r, read straight from its bits.
bool font_ink(int x, int r) {
    const uint8_t* f = asset_font();
    int bit = r * 664 + x;
    return (f[8 + bit / 8] >> (7 - bit % 8)) & 1;
}

struct Prepared {
    Prepared() {
        arena_create();
        scroller_prepare();
    }
    ~Prepared() { arena_destroy(); }
};

std::string text() { return std::string(scroller_text()); }

// The line a reveal of `steps` steps of `fresh` over `old` leaves in the buffer.
std::string revealed(const std::string& old, const std::string& fresh, int steps) {
    std::string s = old;
    for (int i = 0; i < steps && i < 17; ++i) s[i] = fresh[i], s[33 - i] = fresh[33 - i];
    return s;
}

const std::string blanks(34, ' ');
std::string line(int n) { return scroll_lines[n]; }

}  // namespace

TEST(ScrollerFont, TheEmbeddedFontIs664By14Bits) {
    const uint8_t* f = asset_font();
    EXPECT_EQ(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24, 664);
    EXPECT_EQ(f[4] | f[5] << 8 | f[6] << 16 | f[7] << 24, 14);
    for (int n = 0; n < 28; ++n) {
        ASSERT_EQ(std::strlen(scroll_lines[n]), 34u) << n;
        for (const char* c = scroll_lines[n]; *c; ++c) ASSERT_NE(std::strchr(charset, *c), nullptr) << n;
    }
}

TEST(ScrollerPrepare, CutsOneGlyphPerCharacterButTheBlank) {
    ASSERT_EQ(arena_create(), 1);
    int32_t before = arena.remaining;
    ASSERT_EQ(scroller_prepare(), 1);
    // Line buffer, expanded font, the table (with at most one alignment step) and 73 glyphs.
    int32_t used = before - arena.remaining;
    int32_t expected = 36 + 664 * 14 + 128 * static_cast<int32_t>(sizeof(void*)) + 73 * 128;
    EXPECT_TRUE(used == expected || used == expected + 4) << used;
    EXPECT_EQ(text(), blanks);
    EXPECT_EQ(scroller_line_index(), 0);
    EXPECT_EQ(scroller_reveal_count(), 0);

    for (int j = 0; j < 73; ++j) {
        const uint8_t* g = scroller_glyph(static_cast<uint8_t>(charset[j]));
        ASSERT_NE(g, nullptr) << charset[j];
        int ink = 0;
        for (int r = 0; r < 14; ++r)
            for (int c = 0; c < 9; ++c) {
                ASSERT_EQ(g[r * 9 + c], font_ink(9 * j + c, r) ? 0xFF : 0x00) << charset[j] << " " << r << "," << c;
                ink += g[r * 9 + c] != 0;
            }
        EXPECT_GT(ink, 0) << charset[j];  // every glyph of the set is drawn
    }
    int with_glyph = 0;
    for (int code = 0; code < 128; ++code) with_glyph += scroller_glyph(code) != nullptr;
    EXPECT_EQ(with_glyph, 73);
    for (int code : {0, int(' '), int('#'), int('-'), int('~'), 127, 200}) EXPECT_EQ(scroller_glyph(code), nullptr) << code;
    arena_destroy();
}

TEST(ScrollerPrepare, FailsWhenTheArenaRunsOut) {
    for (int32_t room : {0, 36, 36 + 9296, 36 + 9296 + 1024, 36 + 9296 + 1024 + 72 * 128}) {
        ASSERT_EQ(arena_create(), 1);
        arena_alloc(arena.remaining - room);
        EXPECT_EQ(scroller_prepare(), 0) << room;
        arena_destroy();
    }
}

TEST(ScrollerFrame, AdvancesTheLineOnlyOnANewTriggerRow) {
    Prepared p;
    std::vector<uint8_t> frame(320 * 240);
    // (row, line index after the frame); frames of 0 ms reveal nothing.
    const int script[][2] = {
        {0, 0},  {14, 0}, {15, 1}, {15, 1}, {16, 1}, {15, 2}, {30, 2}, {32, 2},  // 31 never seen
        {47, 3}, {47, 3}, {62, 3}, {63, 4}, {0, 4},  {31, 5}, {63, 6},
    };
    for (const auto& s : script) {
        scroller_frame(frame.data(), s[0], 0, mode_lo);
        EXPECT_EQ(scroller_line_index(), s[1]) << "row " << s[0];
    }
    EXPECT_EQ(text(), blanks);
}

TEST(ScrollerFrame, RevealsTwoCharactersAStepAndAtMostOneStepAFrame) {
    Prepared p;
    std::vector<uint8_t> frame(320 * 240);
    // Before the first advance the buffer fills with entry 0, over blanks.
    struct Step { int delta, reveal; } steps[] = {
        {20, 0}, {20, 0}, {20, 1},  // 60 > 50: one step, 10 left
        {40, 1},                    // 50 is not more than 50
        {1, 2},                     // 51
        {500, 3}, {0, 4}, {0, 5}, {0, 6},  // 501 in store: one step a frame
    };
    int n = 0;
    for (const Step& s : steps) {
        scroller_frame(frame.data(), 1, s.delta, mode_lo);
        EXPECT_EQ(scroller_reveal_count(), s.reveal) << n;
        EXPECT_EQ(text(), revealed(blanks, line(0), s.reveal)) << n;
        ++n;
    }
    for (int k = 7; k <= 25; ++k) scroller_frame(frame.data(), 1, 100, mode_lo);
    EXPECT_EQ(scroller_reveal_count(), 25);  // counts on past 17 without effect
    EXPECT_EQ(text(), line(0));

    // The next line closes in over this one; the untouched middle still shows the old one.
    scroller_frame(frame.data(), 15, 60, mode_lo);
    EXPECT_EQ(scroller_reveal_count(), 1);
    scroller_frame(frame.data(), 15, 60, mode_lo);
    scroller_frame(frame.data(), 15, 60, mode_lo);
    EXPECT_EQ(text(), revealed(line(0), line(1), 3));
}

TEST(ScrollerFrame, TheClosingLineStandsFromEntryTwentySeven) {
    Prepared p;
    std::vector<uint8_t> frame(320 * 240);
    int row = 0;
    auto advance_and_reveal = [&](int expected_index) {
        // Rows 0..15 of the next quarter pattern: one advance, then enough frames for 17 steps.
        for (int k = 0; k < 16; ++k) scroller_frame(frame.data(), (row + k) % 64, 0, mode_lo);
        row = (row + 16) % 64;
        EXPECT_EQ(scroller_line_index(), expected_index);
        for (int k = 0; k < 17; ++k) scroller_frame(frame.data(), (row + 63) % 64, 51, mode_lo);
    };
    for (int n = 1; n <= 27; ++n) {
        advance_and_reveal(n);
        EXPECT_EQ(text(), line(n)) << n;
    }
    advance_and_reveal(28);
    EXPECT_EQ(text(), line(27));
    advance_and_reveal(0);  // a module that played on would wrap to the first line
    EXPECT_EQ(text(), line(0));
}

TEST(TextDraw, DrawsInkOnlyInOneColourSingleOrDoubled) {
    Prepared p;
    const char sample[] = "Ho a\x80!";
    std::vector<uint8_t> lo(320 * 240, 7), hi(640 * 480, 7);
    text_draw_lo(lo.data(), 10, 20, 15, sample);
    text_draw_hi(hi.data(), 10, 20, 15, sample);
    int ink_lo = 0;
    for (int cell = 0; sample[cell]; ++cell) {
        const uint8_t* g = scroller_glyph(static_cast<uint8_t>(sample[cell]));
        for (int r = 0; r < 14; ++r)
            for (int c = 0; c < 9; ++c) {
                bool ink = g && g[r * 9 + c] == 0xFF;
                ink_lo += ink;
                int x = 10 + 9 * cell + c, y = 20 + r;
                ASSERT_EQ(lo[y * 320 + x], ink ? 15 : 7) << cell << " " << r << "," << c;
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(hi[(2 * y + k / 2) * 640 + 2 * x + k % 2], ink ? 15 : 7) << cell << " " << r << "," << c;
            }
    }
    int changed_lo = 0, changed_hi = 0;
    for (uint8_t b : lo) changed_lo += b != 7;
    for (uint8_t b : hi) changed_hi += b != 7;
    EXPECT_GT(ink_lo, 0);
    EXPECT_EQ(changed_lo, ink_lo);
    EXPECT_EQ(changed_hi, 4 * ink_lo);
}

TEST(ScrollerFrame, DrawsTheLineAtItsPlaceInBothModes) {
    Prepared p;
    std::vector<uint8_t> lo(320 * 240, 7), hi(640 * 480, 7);
    for (int k = 0; k < 17; ++k) scroller_frame(lo.data(), 0, 60, mode_lo);
    std::vector<uint8_t> want_lo(320 * 240, 7);
    text_draw_lo(want_lo.data(), 7, 220, 15, line(0).c_str());
    std::fill(lo.begin(), lo.end(), 7);
    scroller_frame(lo.data(), 0, 0, mode_lo);
    EXPECT_EQ(lo, want_lo);
    std::vector<uint8_t> want_hi(640 * 480, 7);
    text_draw_hi(want_hi.data(), 7, 220, 15, line(0).c_str());
    scroller_frame(hi.data(), 0, 0, mode_hi);
    EXPECT_EQ(hi, want_hi);
    // Everything drawn lies in the scroller's box.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (hi[y * 640 + x] != 7) {
                ASSERT_TRUE(y >= 440 && y <= 467 && x >= 14 && x <= 625) << x << "," << y;
                ASSERT_EQ(hi[y * 640 + x], 15);
            }
}
