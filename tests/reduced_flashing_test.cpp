// The reduced-flashing form in whole runs of the capture tool: the flash report finds the default
// form's flashing stretches and nothing over the limit in the reduced form, and the two forms
// show the same frames everywhere else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture_run.h"

using namespace capture_run;

namespace {

// Where the reduced form draws otherwise: the stream's scenes 3 to 5 (the glow balls passing the
// camera, the white fades at the starts of 3 and 4, the palette flashes of 5), the three noise
// scenes of the tube flight, and the module's card orders.
bool in_flashing_stretch(const Line& l) {
    if (l.part == "stream") return (l.scene >= 3 && l.scene <= 5) || l.scene == 9 || l.scene == 11 || l.scene == 13;
    if (l.part == "module") return l.order == 3 || l.order == 5 || l.order == 10;
    return false;
}

// What one of those stretches is called in a failure, and the key to count its changed frames.
std::string stretch_of(const Line& l) {
    if (l.part == "stream") return "scene " + std::to_string(l.scene);
    return "order " + std::to_string(l.order);
}

struct Report {
    struct Stretch {
        std::string from_part, to_part;
        double from_s, to_s;
    };
    std::vector<Stretch> stretches;
    int windows_over = -1;
    std::string text;
};

Report read_report(const std::string& path) {
    Report r;
    r.text = read_text(path);
    std::istringstream in(r.text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
        if (f.size() >= 7 && f[0] == "stretch" && f[1] != "from_part")
            r.stretches.push_back({f[1], f[4], std::stod(f[2]), std::stod(f[5])});
        if (f.size() >= 3 && f[0] == "over the limit") r.windows_over = std::stoi(f[2]);
    }
    return r;
}

bool covers(const Report& r, const std::string& part, double s) {
    for (const Report::Stretch& st : r.stretches)
        if (st.from_part == part && st.to_part == part && st.from_s <= s && s <= st.to_s) return true;
    return false;
}

}  // namespace

// At 60 frames a second the default form flashes over the limit in scene 5, in the tube's noise
// bursts and behind the cards; in low-res only the closing card shows enough of its field.
TEST(ReducedFlashing, TheReportFindsTheDefaultFormsStretches) {
    struct Point {
        const char* part;
        double s;
        bool hi, lo;
    } points[] = {
        {"stream", 93.9, true, true},   // the palette flashes of scene 5
        {"stream", 98.4, true, true},   // the noise bursts
        {"module", 27.0, true, false},  // the title card (order 3)
        {"module", 42.0, true, false},  // the credits card (order 5)
        {"module", 80.0, true, true},   // the closing card (order 10)
        {"stream", 10.0, false, false},
        {"module", 60.0, false, false},
    };
    for (const char* mode : {"hi", "lo"}) {
        const std::string dir = std::string("flash_default_") + mode;
        Result run = capture(dir, std::string("--mode ") + mode + " --flash-report report.txt");
        ASSERT_EQ(run.code, 0) << run.err;
        Report r = read_report(scratch + "/" + dir + "/report.txt");
        EXPECT_GT(r.windows_over, 0);
        for (const Point& p : points)
            EXPECT_EQ(covers(r, p.part, p.s), mode[0] == 'h' ? p.hi : p.lo)
                << mode << ": " << p.part << " " << p.s << " s\n" << r.text.substr(r.text.find("stretch\tfrom"));
    }
}

TEST(ReducedFlashing, NoSecondOfTheReducedFormIsOverTheLimit) {
    struct Case {
        const char* name;
        const char* args;
    } cases[] = {
        {"hi_60", "--mode hi --fps 60"},
        {"lo_30", "--mode lo --fps 30"},
        {"lo_144", "--mode lo --fps 144"},
        {"hi_60_s", "--mode hi --fps 60 --skip-stream"},
    };
    for (const Case& c : cases) {
        const std::string dir = std::string("flash_reduced_") + c.name;
        Result run = capture(dir, std::string(c.args) + " --reduce-flashing --flash-report report.txt");
        ASSERT_EQ(run.code, 0) << run.err;
        Report r = read_report(scratch + "/" + dir + "/report.txt");
        EXPECT_EQ(r.windows_over, 0) << c.name << "\n" << r.text.substr(r.text.find("stretch\tfrom"));
    }
}

// Frame by frame, palette and picture: equal outside the stretches, and inside each of them the
// reduced form changes something (so the setting reaches every effect).
TEST(ReducedFlashing, OutsideTheFlashingStretchesBothFormsShowTheSameFrames) {
    for (const char* mode : {"hi", "lo"}) {
        const std::string base = std::string("forms_") + mode;
        Result def = capture(base + "_default", std::string("--mode ") + mode + " --fps 60 --out o");
        Result red = capture(base + "_reduced", std::string("--mode ") + mode + " --fps 60 --reduce-flashing --out o");
        ASSERT_EQ(def.code, 0) << def.err;
        ASSERT_EQ(red.code, 0) << red.err;
        Log a = read_log(scratch + "/" + base + "_default/o/frames.tsv");
        Log b = read_log(scratch + "/" + base + "_reduced/o/frames.tsv");
        ASSERT_EQ(a.lines.size(), b.lines.size()) << mode;
        EXPECT_EQ(b.last, "# exit 0");
        std::vector<std::string> changed;
        int outside = 0;
        for (size_t i = 0; i < a.lines.size(); ++i) {
            const Line& x = a.lines[i];
            const Line& y = b.lines[i];
            ASSERT_EQ(x.part, y.part) << mode << " frame " << i;
            ASSERT_EQ(x.clock, y.clock) << mode << " frame " << i;
            ASSERT_EQ(x.scene, y.scene) << mode << " frame " << i;
            ASSERT_EQ(x.order, y.order) << mode << " frame " << i;
            ASSERT_EQ(x.row, y.row) << mode << " frame " << i;
            bool same = x.palette == y.palette && x.hash == y.hash;
            if (!in_flashing_stretch(x)) {
                ++outside;
                EXPECT_TRUE(same) << mode << " frame " << i << ": " << x.part << " " << x.clock << " ms";
            } else if (!same && (changed.empty() || changed.back() != stretch_of(x))) {
                changed.push_back(stretch_of(x));
            }
        }
        EXPECT_GT(outside, int(a.lines.size()) / 2) << mode;
        const std::vector<std::string> expected = {"scene 3", "scene 4", "scene 5", "scene 9", "scene 11",
                                                   "scene 13", "order 3", "order 5", "order 10"};
        EXPECT_EQ(changed, expected) << mode;
    }
}
