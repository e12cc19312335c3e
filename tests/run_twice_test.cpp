// The whole show run again in the same process, as the capture tool renders it: the offscreen
// display and the offline music, 30 frames a second. Every effect must start its second run
// from the state its first started from, so the runs present the same frames, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "core/flashing.h"
#include "shell/run.h"

namespace {

struct Seen {
    RunPart part;
    int clock_ms, scene, order, row;
    uint64_t frame, palette;
    bool operator==(const Seen&) const = default;
};

void observe(const OffscreenFrame& f, void* user) {
    static_cast<std::vector<Seen>*>(user)->push_back({run_probe.part, run_probe.clock_ms, run_probe.scene,
                                                       run_probe.order, run_probe.row, offscreen_frame_hash(f),
                                                       palette_hash(f.palette)});
}

std::vector<Seen> whole_run(bool hi, bool reduced) {
    std::vector<Seen> seen;
    seen.reserve(6000);
    OffscreenSettings video;
    video.box_answer = hi ? BoxAnswer::yes : BoxAnswer::no;
    video.frame_step_ns = 33333333;
    video.on_frame = observe;
    video.user = &seen;
    offscreen_use(video);
    offline_sound_use(OfflineSoundSettings{});
    EXPECT_EQ(run_show("", reduced ? 1 : 0), 0);
    flashing_form.reduced = 0;  // the run leaves its form set; the layers' tests expect the default
    return seen;
}

// The first frame where two runs part, or -1.
long first_difference(const std::vector<Seen>& a, const std::vector<Seen>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(a[i] == b[i])) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

}  // namespace

// The modes in turn, so that neither starts from what the other left behind either; then the
// reduced-flashing form, whose layers keep state of their own, after the default one.
TEST(WholeShowTwice, ASecondRunInTheProcessPresentsEveryFrameOfTheFirst) {
    struct Case { bool hi, reduced; } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    std::vector<Seen> first[4];
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 4; ++c) {
            std::vector<Seen> seen = whole_run(cases[c].hi, cases[c].reduced);
            if (pass == 0) {
                // Every part of the show was seen, not a run that ended early.
                bool parts[3] = {};
                for (const Seen& s : seen) {
                    if (s.part == RunPart::stream) parts[0] = true;
                    if (s.part == RunPart::fade) parts[1] = true;
                    if (s.part == RunPart::module) parts[2] = true;
                }
                EXPECT_TRUE(parts[0] && parts[1] && parts[2]) << c;
                first[c] = std::move(seen);
                continue;
            }
            long at = first_difference(first[c], seen);
            ASSERT_EQ(at, -1) << "hi " << cases[c].hi << " reduced " << cases[c].reduced << ": frame " << at
                              << " of " << first[c].size() << " (then " << seen.size() << ")";
        }
}
