// Whole runs with irregular frame times: frames of 0 and 1 ms, 250 ms frames, a 5 s stall and
// clocks that step back a few ms. The show must still tell its whole story and end.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "shell/timeline.h"

namespace {

// Milliseconds each frame advances the clocks by, in turn; negative steps go back.
const int pattern[] = {16, 0, 1, 250, 16, -3, 33, 1, 0, 16, -2, 100, 17, 1, 1, 1, 40, -4, 0, 0, 60};
const int pattern_length = static_cast<int>(std::size(pattern));
const int stall_ms = 5000;

int step(int n, int stall_at) { return n == stall_at ? stall_ms : pattern[n % pattern_length]; }

uint64_t tick_step(uint64_t flip, void*) {
    // The tick counter never goes back, but it may stand still or jump.
    return uint64_t(std::max(0, step(int(flip % 1000000), 40))) * 1000000u;
}

struct Story {
    int last_scene = -1;
    bool scenes_in_order = true;
    int fade_frames = 0;
    int module_end_frames = 0;
};

void irregular_run(Harness& h, Story& story, const char* mode) {
    h.video.box_answer = mode[0] == 'h' ? BoxAnswer::yes : BoxAnswer::no;
    h.video.refuse_320x240 = mode[0] == 'd';
    h.video.frame_step_at = tick_step;
    h.first_clocks.levels_written = 1;
    h.first_clocks.left = 0.5f;
    static int stream_ms, module_ms;
    stream_ms = module_ms = 0;
    h.script = [&story](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::stream) {
            stream_ms = std::max(0, stream_ms + step(n, 1500));
            c.stream_ms = stream_ms;
            c.playing = stream_ms < 111000;
            c.levels_written = n % 3 != 0;
            c.right = float(n % 7) / 7.0f;
        }
        if (part == RunPart::module) {
            // Once the last order plays, regular frames, so its last row is seen.
            bool last_order = module_ms >= 10 * 64 * 120;
            module_ms = std::max(0, module_ms + (last_order ? 16 : step(n, 700)));
            int row_index = module_ms / 120;
            c.module_ms = module_ms;
            c.order = row_index / 64 % 11;  // the module repeats
            c.row = row_index % 64;
        }
    };
    h.look = [&story](const OffscreenFrame&) {
        if (run_probe.part == RunPart::stream) {
            story.scenes_in_order &= run_probe.scene == story.last_scene || run_probe.scene == story.last_scene + 1;
            story.last_scene = run_probe.scene;
        }
        story.fade_frames += run_probe.part == RunPart::fade;
        story.module_end_frames += run_probe.part == RunPart::module && run_probe.order == 10 && run_probe.row == 63;
    };
    ASSERT_EQ(h.run(""), 0);
}

}  // namespace

class TimingRobustness : public ::testing::TestWithParam<const char*> {};

TEST_P(TimingRobustness, TheWholeShowRunsToItsEnd) {
    Harness h;
    Story story;
    irregular_run(h, story, GetParam());
    EXPECT_TRUE(story.scenes_in_order);
    EXPECT_EQ(story.last_scene, scene_count - 2);
    EXPECT_GT(story.fade_frames, 0);
    EXPECT_EQ(story.module_end_frames, 1);
    EXPECT_EQ(h.frames.back().part, RunPart::module);
}

INSTANTIATE_TEST_SUITE_P(Modes, TimingRobustness, ::testing::Values("hi", "lo", "doubled"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
