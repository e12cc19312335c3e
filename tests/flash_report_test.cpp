// The capture tool's flash analysis on synthetic frame sequences with known answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/flash_report.h"

namespace {

// Small frames keep the tests quick: a 10-degree field is 64x48 of them, a quarter 768 pixels.
constexpr int width = 192, height = 144, fps = 60;

PaletteEntry gray(int v) { return PaletteEntry{uint8_t(v), uint8_t(v), uint8_t(v), 0}; }

// Index 0 is the dark state and 1 the bright one; `bright(n)` says which frame n shows, over the
// pixels `inside` takes (the rest stay dark).
struct Sequence {
    PaletteEntry dark, light;
    std::function<bool(int)> bright;
    std::function<bool(int, int)> inside = [](int, int) { return true; };
    int frames = 3 * fps;
};

struct Counts {
    int general = 0, red = 0;  // the most transitions in any window
    int over = 0;              // windows over the limit
};

Counts analyse(const Sequence& s, FlashAnalysis* keep = nullptr) {
    FlashAnalysis a;
    flash_start(a, width, height, fps);
    PaletteEntry palette[256] = {};
    palette[0] = s.dark;
    palette[1] = s.light;
    std::vector<uint8_t> frame(size_t(width) * height);
    for (int n = 0; n < s.frames; ++n) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame[size_t(y) * width + x] = s.bright(n) && s.inside(x, y);
        flash_add_frame(a, frame.data(), width, palette, {"stream", n * 1000 / fps, 0, -1, -1});
    }
    Counts c;
    for (const FlashWindow& w : flash_windows(a)) {
        c.general = std::max(c.general, w.general_transitions);
        c.red = std::max(c.red, w.red_transitions);
        c.over += flash_window_over(w);
    }
    if (keep) *keep = a;
    return c;
}

// A square wave of `per_second` flashes: two transitions each.
std::function<bool(int)> square_wave(int per_second) {
    return [per_second](int n) { return (2 * per_second * n / fps) % 2 == 1; };
}

// The lightest gray whose luminance lies less than `swing` above gray `from`.
int gray_below_swing(int from, double swing) {
    int g = from;
    while (g < 255 && flash_luminance(gray(g + 1)) - flash_luminance(gray(from)) < swing) ++g;
    return g;
}

}  // namespace

TEST(FlashReport, LuminanceAndSaturatedRedFollowSrgb) {
    EXPECT_DOUBLE_EQ(flash_luminance(gray(0)), 0.0);
    EXPECT_DOUBLE_EQ(flash_luminance(gray(255)), 1.0);
    EXPECT_NEAR(flash_luminance(gray(128)), 0.2159, 1e-4);
    EXPECT_NEAR(flash_luminance({255, 0, 0, 0}), 0.2126, 1e-7);
    EXPECT_TRUE(flash_saturated_red({255, 0, 0, 0}));
    EXPECT_TRUE(flash_saturated_red({255, 90, 90, 0}));    // linear ratio 0.83
    EXPECT_FALSE(flash_saturated_red({255, 100, 100, 0}));  // 0.797
    EXPECT_FALSE(flash_saturated_red({16, 0, 0, 0}));       // seen as black
}

TEST(FlashReport, FullFieldSquareWavesCountTheirFlashes) {
    struct Case {
        int per_second, transitions;
        bool over;
    } cases[] = {{2, 4, false}, {3, 6, false}, {4, 8, true}, {8, 16, true}};
    for (const Case& c : cases) {
        Counts n = analyse({gray(0), gray(255), square_wave(c.per_second)});
        EXPECT_EQ(n.general, c.transitions) << c.per_second << " a second";
        EXPECT_EQ(n.red, 0) << c.per_second << " a second";
        EXPECT_EQ(n.over > 0, c.over) << c.per_second << " a second";
    }
}

TEST(FlashReport, SwingsUnderATenthOrAboveTheDarkLimitAreNoFlashes) {
    const int under = gray_below_swing(128, 0.1);
    const double swing = flash_luminance(gray(under)) - flash_luminance(gray(128));
    ASSERT_GE(swing, 0.09);
    ASSERT_LT(swing, 0.1);
    EXPECT_EQ(analyse({gray(128), gray(under), square_wave(8)}).general, 0) << "a 9 % swing";
    EXPECT_EQ(analyse({gray(128), gray(under + 1), square_wave(8)}).general, 16) << "a 10 % swing";

    // 235 is 0.83, white 1.0: a swing of 0.17 whose darker state is above 0.80.
    ASSERT_GT(flash_luminance(gray(235)), 0.8);
    EXPECT_EQ(analyse({gray(235), gray(255), square_wave(8)}).general, 0);
    ASSERT_LT(flash_luminance(gray(225)), 0.8);
    EXPECT_EQ(analyse({gray(225), gray(255), square_wave(8)}).general, 16);
}

TEST(FlashReport, AFastFlashCountsOnlyOverAQuarterOfATenDegreeField) {
    // The field is 64x48: a quarter is 768 pixels. A 27x27 square (729) is under it, a 28x28
    // square (784) over it, wherever it stands.
    for (int side : {27, 28}) {
        Sequence s{gray(0), gray(255), square_wave(8)};
        s.inside = [side](int x, int y) { return x >= 101 && x < 101 + side && y >= 7 && y < 7 + side; };
        Counts n = analyse(s);
        EXPECT_EQ(n.general, side == 27 ? 0 : 16) << side;
        EXPECT_EQ(n.over > 0, side == 28) << side;
    }
    // Spread thin over the whole frame: every eighth row, an eighth of any field.
    Sequence rows{gray(0), gray(255), square_wave(8)};
    rows.inside = [](int, int y) { return y % 8 == 0; };
    EXPECT_EQ(analyse(rows).general, 0);
}

TEST(FlashReport, ARedFlashThatIsNoGeneralFlash) {
    // Red and gray 128 differ in luminance by 0.003, in u'v' by 0.26.
    Counts n = analyse({gray(128), {255, 0, 0, 0}, square_wave(5)});
    EXPECT_EQ(n.general, 0);
    EXPECT_EQ(n.red, 10);
    EXPECT_GT(n.over, 0);
    // Bright red to dark red keeps the hue: a general flash, no red one.
    Counts same_hue = analyse({{96, 0, 0, 0}, {255, 0, 0, 0}, square_wave(5)});
    EXPECT_EQ(same_hue.general, 10);
    EXPECT_EQ(same_hue.red, 0);
}

TEST(FlashReport, GradualChangesAddUpAndEachFrameTakesOneTransition) {
    // A ramp of small steps from black to gray 150 and back, twice a second: each way a
    // transition, though no single step reaches 0.1.
    FlashAnalysis a;
    flash_start(a, width, height, fps);
    std::vector<uint8_t> frame(size_t(width) * height, 0);
    for (int n = 0; n < 2 * fps; ++n) {
        int phase = n % 30;  // 15 frames up, 15 down
        PaletteEntry palette[256] = {gray(phase < 15 ? 10 * phase : 10 * (30 - phase))};
        flash_add_frame(a, frame.data(), width, palette, {"stream", 0, 0, -1, -1});
    }
    int most = 0;
    for (const FlashWindow& w : flash_windows(a)) most = std::max(most, w.general_transitions);
    EXPECT_EQ(most, 4);
}

TEST(FlashReport, TheReportListsTheWindowsTheStretchAndTheTimeOverTheLimit) {
    // Two seconds calm, one of 8 flashes, two calm.
    Sequence s{gray(0), gray(255), [](int n) { return n >= 2 * fps && n < 3 * fps && (n / 4) % 2 == 1; }};
    s.frames = 5 * fps;
    FlashAnalysis a;
    analyse(s, &a);
    const std::string path = testing::TempDir() + "flash_report_test.txt";
    ASSERT_TRUE(flash_write_report(a, path.c_str()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    int windows = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        windows += line.rfind("window\t", 0) == 0 && line.size() > 7 && line[7] >= '0' && line[7] <= '9';
    // The transitions are frames 124, 128, ... 176: the windows from frame 89 (the first to hold
    // seven of them) to frame 152 (the last) are over the limit.
    EXPECT_EQ(windows, 64);
    EXPECT_NE(report.find("stretch\tstream\t"), std::string::npos) << report;
    EXPECT_EQ(report.find("stretch\tstream\t", report.find("stretch\tstream\t") + 1), std::string::npos)
        << "one stretch";
    EXPECT_NE(report.find("worst general\t"), std::string::npos);
    char total[64];
    std::snprintf(total, sizeof total, "over the limit\t%.3f s of 5.000 s\t%d windows", (windows + fps - 1.0) / fps,
                  windows);
    EXPECT_NE(report.find(total), std::string::npos) << report;
    std::remove(path.c_str());
}
