// The whole show, captured offline at 30 frames a second: its story in every mode and golden
// hashes of chosen frames, kept in tests/golden/ and changed only on purpose
// (tests/golden/update rewrites them), and Escape arriving in each phase of the run.
#include <gtest/gtest.h>

#include <map>

#include "capture_run.h"

using namespace capture_run;

namespace {

const std::string golden_dir = YULEREEL_SOURCE_DIR "/tests/golden/";

std::string line_text(const Line& l) {
    return std::to_string(l.frame) + "\t" + l.part + "\t" + std::to_string(l.clock) + "\t" + std::to_string(l.scene) +
           "\t" + std::to_string(l.order) + "\t" + std::to_string(l.row) + "\t" + l.palette + "\t" + l.hash;
}

// Two frames a second, and the first frame of every scene, part and order.
std::string chosen_frames(const Log& log) {
    std::string out = "frame\tpart\tclock_ms\tscene\torder\trow\tpalette\thash\n";
    for (size_t i = 0; i < log.lines.size(); ++i) {
        const Line& l = log.lines[i];
        const Line* p = i ? &log.lines[i - 1] : nullptr;
        bool first = !p || p->part != l.part || p->scene != l.scene || p->order != l.order;
        if (first || i % 15 == 0 || i + 1 == log.lines.size()) out += line_text(l) + "\n";
    }
    return out + log.last + "\n";
}

void check_golden(const std::string& name, const Log& log) {
    std::string got = chosen_frames(log);
    std::string path = golden_dir + name + ".tsv";
    if (std::getenv("YULEREEL_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << got;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::string want = read_text(path);
    ASSERT_FALSE(want.empty()) << "no golden file " << path << " (tests/golden/update makes it)";
    if (got == want) return;
    // Name the first frame that differs rather than dumping both files.
    std::istringstream a(got), b(want);
    std::string la, lb;
    while (std::getline(a, la) && std::getline(b, lb))
        if (la != lb) break;
    ADD_FAILURE() << name << ": frames differ from the golden file\n  now:    " << la << "\n  golden: " << lb;
}

Log whole_run(const std::string& name, const std::string& args) {
    Result r = capture(name, "--fps 30 --out o " + args);
    EXPECT_EQ(r.code, 0) << r.err;
    return read_log(scratch + "/" + name + "/o/frames.tsv");
}

}  // namespace

TEST(WholeShow, HighRes) {
    Log log = whole_run("whole_hi", "--mode hi");
    check_story(log, 1, false);
    check_golden("hi_30fps", log);
}

TEST(WholeShow, LowRes) {
    Log log = whole_run("whole_lo", "--mode lo");
    check_story(log, 0, false);
    check_golden("lo_30fps", log);
}

TEST(WholeShow, LowResPixelDoubled) {
    Log log = whole_run("whole_doubled", "--mode lo --refuse-lowres");
    check_story(log, 0, false, true);
    check_golden("doubled_30fps", log);
}

TEST(WholeShow, SkippingTheStreamPart) {
    Log log = whole_run("whole_skip", "--mode hi --skip-stream");
    check_story(log, 1, true);
    check_golden("skip_hi_30fps", log);
}

// Escape before frame N ends the run after frame N, whatever phase it arrives in: the loops not
// yet started are skipped, the phases between them still run, and the exit code is 0. Arriving
// after the fade's last frame, it waits through the stream's shutdown and the palette switch,
// which take no messages, and the module part's first frame takes it.
TEST(WholeShow, EscapeInEachPhaseEndsTheRunThere) {
    Log full = whole_run("escape_full", "--mode lo");
    ASSERT_FALSE(full.lines.empty());
    std::map<std::string, int64_t> first;
    for (const Line& l : full.lines)
        if (!first.count(l.part)) first[l.part] = l.frame;
    ASSERT_TRUE(first.count("fade") && first.count("module"));
    struct Case {
        const char* phase;
        int64_t quit_at;
        const char* last_part;
    } cases[] = {
        {"pause", 0, "stream"},
        {"stream", 900, "stream"},
        {"fade", first["fade"] + 10, "fade"},
        {"palette switch", first["module"], "module"},
        {"module", first["module"] + 300, "module"},
    };
    for (const Case& c : cases) {
        Log log = whole_run("escape", "--mode lo --quit-at " + std::to_string(c.quit_at));
        ASSERT_EQ(log.lines.size(), size_t(c.quit_at + 1)) << c.phase;
        EXPECT_EQ(log.last, "# exit 0") << c.phase;
        EXPECT_EQ(log.lines.back().part, c.last_part) << c.phase;
        // Up to Escape the run is the full run, frame for frame.
        for (size_t i = 0; i < log.lines.size(); ++i)
            ASSERT_EQ(line_text(log.lines[i]), line_text(full.lines[i])) << c.phase << ", frame " << i;
    }
}
