// The fade loop between the stream and the module part, in the real run sequence.
#include <gtest/gtest.h>

#include <vector>

#include "core/layer.h"
#include "core/palettes.h"
#include "harness.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/small_layers.h"
#include "shell/display.h"
#include "shell/testing.h"
#include "shell/timeline.h"

namespace {

SceneListEntry list_hi[scene_count], list_lo[scene_count];

// The show's starts; every scene clears, except the cloud scene at the end.
void use_cloud_lists() {
    const SceneListEntry* show = scene_list(1);
    for (int i = 0; i < scene_count - 1; ++i) {
        list_hi[i] = {show[i].start_ms, 1, {clear_layer_hi}};
        list_lo[i] = {show[i].start_ms, 1, {clear_layer_lo}};
    }
    list_hi[18].layers[0] = cloud_titles_layer_hi;
    list_lo[18].layers[0] = cloud_titles_layer_lo;
    list_hi[19] = list_lo[19] = {end_marker_ms, 0, {}};
    scene_lists_replace_for_tests(list_hi, list_lo);
}

// Stream times one a frame (then the stream has played out); the module ends at once. A message
// can be posted after frame `post_after` of part `post_in`.
void script(Harness& h, std::vector<int> times, RunPart post_in = RunPart::none, int post_after = 0) {
    h.first_clocks.stream_ms = times[0];
    h.first_clocks.order = 10;
    h.first_clocks.row = 63;
    h.script = [times, post_in, post_after](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::stream) {
            c.playing = n < static_cast<int>(times.size());
            if (c.playing) c.stream_ms = times[n];
        }
        if (part == post_in && n == post_after) offscreen_post({WindowMessageKind::key_down, key_escape});
    };
}

// 19 frames climb to the cloud scene one scene a frame, then it scrolls for a while.
std::vector<int> to_the_cloud() {
    std::vector<int> t(19, 100159);
    for (int i = 0; i < 30; ++i) t.push_back(100200 + 16 * i);
    return t;
}

uint64_t zero_hash(int width, int height) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < width * height; ++i) h *= 1099511628211ull;  // (h ^ 0) * prime
    return h;
}

// The fade keeps its state for the whole process, so each mode runs in a test of its own.
void fade_after_the_cloud(BoxAnswer answer, bool refuse_lo, int width, int height) {
    Harness h;
    use_cloud_lists();
    h.video.box_answer = answer;
    h.video.refuse_320x240 = refuse_lo;
    script(h, to_the_cloud());
    ASSERT_EQ(h.run(""), 0);
    std::vector<FrameRecord> fade;
    for (const FrameRecord& f : h.frames)
        if (f.part == RunPart::fade) fade.push_back(f);
    ASSERT_GE(fade.size(), 2u);
    EXPECT_EQ(h.frames[h.frames.size() - fade.size() - 2].scene, 18);  // the last stream frame
    // Elapsed tick time from 0; done once elapsed x 0.12 passes 128, about 1067 ms.
    EXPECT_EQ(fade[0].clock_ms, 0);
    for (size_t i = 1; i < fade.size(); ++i) EXPECT_GT(fade[i].clock_ms, fade[i - 1].clock_ms);
    EXPECT_LE(fade[fade.size() - 2].clock_ms * 0.120000000048, 128.0);
    EXPECT_GT(fade.back().clock_ms * 0.120000000048, 128.0);
    EXPECT_NE(fade[fade.size() - 2].hash, zero_hash(width, height));
    EXPECT_EQ(fade.back().hash, zero_hash(width, height));  // all black, and presented
    for (const FrameRecord& f : fade) {
        EXPECT_EQ(f.palette_255.red, 254);  // the ramp palette the cloud scene set
        EXPECT_EQ(f.palette_0.red, 0);
    }
    const FrameRecord& first_module = h.frames[h.frames.size() - 1];
    EXPECT_EQ(first_module.part, RunPart::module);
    EXPECT_EQ(first_module.palette_255.red, 255);
    EXPECT_EQ(first_module.palette_255.green, 0);
}

}  // namespace

TEST(FadeLoop, SinksTheCloudToBlackThenTheModulePartStartsHighRes) {
    fade_after_the_cloud(BoxAnswer::yes, false, 640, 480);
}

TEST(FadeLoop, SinksTheCloudToBlackThenTheModulePartStartsLowRes) {
    fade_after_the_cloud(BoxAnswer::no, false, 320, 240);
}

TEST(FadeLoop, SinksTheCloudToBlackThenTheModulePartStartsPixelDoubled) {
    fade_after_the_cloud(BoxAnswer::no, true, 640, 480);
}

TEST(FadeLoop, IsSkippedWithTheStreamOrAfterEscape) {
    struct Case { const char* command_line; RunPart post_in; int post_after; int fade_frames, module_frames; } cases[] = {
        {"s", RunPart::none, 0, 0, 1},
        {"", RunPart::stream, 25, 0, 0},  // Escape in the cloud scene: no fade
        {"", RunPart::fade, 3, 4, 0},     // Escape in the fade ends it after that frame
    };
    for (const Case& c : cases) {
        Harness h;
        use_cloud_lists();
        script(h, to_the_cloud(), c.post_in, c.post_after);
        ASSERT_EQ(h.run(c.command_line), 0);
        EXPECT_EQ(h.count(RunPart::fade), c.fade_frames) << c.command_line << " " << c.post_after;
        EXPECT_EQ(h.count(RunPart::module), c.module_frames) << c.command_line << " " << c.post_after;
    }
}

namespace {

// A flash: every entry yellow, as a palette flash of scene 5 leaves it for the tube flight.
template <LayerFn clear>
int yellow_flash_layer(int, int, int, float, uint8_t* frame) {
    PaletteEntry yellow[256];
    for (PaletteEntry& e : yellow) e = PaletteEntry{255, 255, 0, 0};
    set_palette_entries(yellow);
    return clear(0, 0, 0, 0.0f, frame);
}

}  // namespace

// A stream that stops before the cloud scene (its channel ends, as when the sound device goes
// away) still fades to black: the fade sets the ramp palette the cloud scene would have set, so
// its floor index 128 is black from its first frame, not gray or a flash colour.
TEST(FadeLoop, SetsTheRampPaletteWhenTheStreamStoppedBeforeTheCloudScene) {
    // The fade keeps its state for the whole process: one case a mode.
    struct Case { int last_scene; const char* palette_before; BoxAnswer mode; int width, height; } cases[] = {
        {3, "gray", BoxAnswer::yes, 640, 480},
        {8, "a flash", BoxAnswer::no, 320, 240},
    };
    for (const Case& c : cases) {
        Harness h;
        h.video.box_answer = c.mode;
        use_cloud_lists();
        list_hi[5].layers[0] = yellow_flash_layer<clear_layer_hi>;
        list_lo[5].layers[0] = yellow_flash_layer<clear_layer_lo>;
        const SceneListEntry* show = scene_list(1);
        std::vector<int> times;
        for (int i = 0; i <= c.last_scene; ++i) times.push_back(static_cast<int>(show[i].start_ms));
        for (int i = 1; i <= 5; ++i) times.push_back(static_cast<int>(show[c.last_scene].start_ms) + 16 * i);
        script(h, times);
        std::vector<PaletteEntry> floor;
        h.look = [&floor](const OffscreenFrame& f) {
            if (run_probe.part == RunPart::fade) floor.push_back(f.palette[128]);
        };
        ASSERT_EQ(h.run(""), 0);
        std::vector<FrameRecord> fade;
        for (const FrameRecord& f : h.frames)
            if (f.part == RunPart::fade) fade.push_back(f);
        ASSERT_GE(fade.size(), 2u) << c.palette_before;
        EXPECT_EQ(h.frames[h.frames.size() - fade.size() - 2].scene, c.last_scene);
        for (size_t i = 0; i < fade.size(); ++i) {
            EXPECT_EQ(floor[i].red + floor[i].green + floor[i].blue, 0) << c.palette_before << ", fade frame " << i;
            EXPECT_EQ(fade[i].palette_255.red, 254) << c.palette_before << ", fade frame " << i;
            EXPECT_EQ(fade[i].palette_0.red + fade[i].palette_0.green + fade[i].palette_0.blue, 0);
        }
        EXPECT_EQ(fade.back().hash, zero_hash(c.width, c.height));
    }
}
