// The run sequence on the offscreen display with scripted music clocks.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "core/arena.h"
#include "core/heap.h"
#include "core/testing.h"
#include "harness.h"
#include "platform/termination.h"
#include "shell/testing.h"
#include "shell/timeline.h"

namespace {

struct LayerCall {
    int layer, t, start, delta;
    float level;
};
std::vector<LayerCall> calls;

template <int N>
int recording_layer(int t, int start, int delta, float level, uint8_t* frame) {
    calls.push_back({N, t, start, delta, level});
    frame[0] = static_cast<uint8_t>(N);
    return 0;
}

// Scenes every 100 ms, two recording layers each, and the end marker.
SceneListEntry test_list[scene_count];
void use_test_lists() {
    for (int i = 0; i < scene_count - 1; ++i)
        test_list[i] = {static_cast<uint32_t>(100 * i), 2, {recording_layer<1>, recording_layer<2>}};
    test_list[scene_count - 1] = {end_marker_ms, 0, {}};
    scene_lists_replace_for_tests(test_list, test_list);
    calls.clear();
}

bool has(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// Stream: `times` one per frame, then the stream stops. Module: order/row advance one row a frame
// from order 0, 120 ms a row, to order 10 row 63.
void script_show(Harness& h, std::vector<int> times) {
    h.first_clocks.stream_ms = times.empty() ? 0 : times[0];
    h.first_clocks.playing = times.empty() ? 0 : 1;
    h.script = [times](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::stream) {
            c.playing = n < static_cast<int>(times.size()) ? 1 : 0;
            if (c.playing) c.stream_ms = times[n];
        }
        if (part == RunPart::module) {
            c.order = n / 64;
            c.row = n % 64;
            c.module_ms = 120 * n;
        }
    };
}

}  // namespace

TEST(RunSequence, StartsUpAndShutsDownInOrder) {
    Harness h;
    script_show(h, {});
    ASSERT_EQ(h.run(""), 0);
    const std::vector<std::string> expected = {
        "window create 320x240",
        "box do you want high res (640x480) mode ?",
        "display open 640x480",
        "cursor move 0,479",
        "sound init 44100 32 0",
        "stream open 36865 " + std::to_string(asset_stream_size()),
        "module load " + std::to_string(asset_module_size()),
        "sleep 2000",
        "stream play -1",
        "stream stop",
        "stream close",
        "module play",
        "module stop",
        "module free",
        "sound close",
        "display close",
        "window destroy",
    };
    EXPECT_EQ(trace_events(), expected);
    EXPECT_TRUE(offscreen_state().cursor_shown);
    EXPECT_EQ(offscreen_state().last_box.buttons, BoxButtons::yes_no);
    EXPECT_STREQ(offscreen_state().last_box.text,
                 "if in doubt, click 'yes', and if this demo runs too slowly, quit, and say 'no' next time ;)");
}

// The pause is counted from the gray screen: the start-up work after it shortens the sleep, and
// work that outlasts the pause leaves none. (The millisecond more covers a tick about to turn.)
TEST(RunSequence, TheStartUpWorkHappensDuringThePause) {
    struct Case {
        uint32_t work_ms;
        const char* sleep;
    } cases[] = {{0, "sleep 2000"}, {300, "sleep 1701"}, {1999, "sleep 2"}, {2000, "sleep 0"}, {5000, "sleep 0"}};
    for (const Case& c : cases) {
        Harness h;
        h.sound.open_ms = c.work_ms;
        script_show(h, {0, 20});
        ASSERT_EQ(h.run(""), 0) << c.work_ms;
        const std::vector<std::string>& t = trace_events();
        auto sleep = std::find_if(t.begin(), t.end(), [](const std::string& e) { return e.rfind("sleep ", 0) == 0; });
        ASSERT_NE(sleep, t.end()) << c.work_ms;
        EXPECT_EQ(*sleep, c.sleep) << c.work_ms;
        EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& e) { return e.rfind("sleep ", 0) == 0; }), 1);
        EXPECT_EQ(*(sleep + 1), "stream play -1") << c.work_ms;
    }
}

TEST(RunSequence, LowercaseSAnywhereSkipsTheStreamPart) {
    struct Case { const char* command_line; bool skipped; } cases[] = {
        {"", false}, {"s", true}, {"xyzs", true}, {"--fast", true}, {"S", false}, {"-HELP now", false},
    };
    for (const Case& c : cases) {
        Harness h;
        use_test_lists();
        script_show(h, {0, 20, 40});
        ASSERT_EQ(h.run(c.command_line), 0) << c.command_line;
        EXPECT_EQ(has(trace_events(), "stream play -1"), !c.skipped) << c.command_line;
        EXPECT_EQ(has(trace_events(), "stream stop"), !c.skipped) << c.command_line;
        EXPECT_TRUE(has(trace_events(), "stream close")) << c.command_line;
        EXPECT_EQ(h.count(RunPart::stream), c.skipped ? 0 : 3) << c.command_line;
        EXPECT_EQ(h.count(RunPart::module), 704) << c.command_line;
    }
}

TEST(RunSequence, LowResModeFallsBackToPixelDoubling) {
    struct Case { bool refuse; std::vector<std::string> opens; const char* cursor; int doubling; } cases[] = {
        {false, {"display open 320x240"}, "cursor move 0,239", 0},
        {true, {"display open 320x240", "display open 640x480"}, "cursor move 0,479", 1},
    };
    for (const Case& c : cases) {
        Harness h;
        h.video.box_answer = BoxAnswer::no;
        h.video.refuse_320x240 = c.refuse;
        script_show(h, {});
        ASSERT_EQ(h.run(""), 0);
        std::vector<std::string> opens;
        for (const std::string& e : trace_events())
            if (e.rfind("display open", 0) == 0) opens.push_back(e);
        EXPECT_EQ(opens, c.opens);
        EXPECT_TRUE(has(trace_events(), c.cursor));
        EXPECT_EQ(run_probe.pixel_doubling, c.doubling);
        EXPECT_EQ(run_probe.hi_res, 0);
    }
}

TEST(RunSequence, StartUpFailuresEndWithMinusOneAndCleanUp) {
    enum Cut { none, display_hi, display_lo, question, frame_buffer, arena, scene_table, sound_init, stream,
               module, preparation };
    struct Case {
        Cut cut;
        bool error_box;      // the display error box was shown
        bool display_closed; // what the display made was released, also after a failed open
        bool sound_closed;
        const char* says;    // on stderr: what really failed
    } cases[] = {
        {display_hi, true, true, false, "the display could not be opened"},
        {display_lo, true, true, false, "the display could not be opened"},
        {question, true, false, false, "the mode question could not be shown"},
        {frame_buffer, false, true, false, "out of memory for the frame buffer"},
        {arena, false, true, false, "out of memory for the arena"},
        {scene_table, false, true, false, "out of memory for the scene table"},
        {sound_init, false, true, false, "the sound output could not be started"},
        {stream, false, true, true, "the music could not be loaded"},
        {module, false, true, true, "the music could not be loaded"},
        {preparation, false, true, true, "preparation load_pictures failed"},
    };
    for (const Case& c : cases) {
        Harness h;
        script_show(h, {});
        h.video.refuse_640x480 = c.cut == display_hi || c.cut == display_lo;
        h.video.refuse_320x240 = c.cut == display_lo;
        if (c.cut == display_lo) h.video.box_answer = BoxAnswer::no;
        if (c.cut == question) h.video.box_failures = 3;
        h.sound.init_fails = c.cut == sound_init;
        h.sound.stream_fails = c.cut == stream;
        h.sound.module_fails = c.cut == module;
        heap_fail_in(c.cut == frame_buffer ? 0 : c.cut == arena ? 1 : -1);
        // Room for the scene table and no more, so the first preparation that takes memory fails.
        int32_t table = scene_count * static_cast<int32_t>(sizeof(Scene));
        for (int i = 0; i < scene_count; ++i) table += scene_list(1)[i].layer_count * static_cast<int32_t>(sizeof(LayerFn));
        arena_limit_for_tests(c.cut == scene_table ? 16 : c.cut == preparation ? table : 0);

        testing::internal::CaptureStderr();
        EXPECT_EQ(h.run(""), -1) << c.cut;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << c.cut << ": " << err;
        bool display_failed = c.cut == display_hi || c.cut == display_lo;
        EXPECT_EQ(err.find("the display could not be opened") != std::string::npos, display_failed) << c.cut << ": " << err;
        heap_fail_in(-1);
        arena_limit_for_tests(0);
        const std::vector<std::string>& t = trace_events();
        EXPECT_EQ(has(t, "box Direct Draw init failed"), c.error_box) << c.cut;
        EXPECT_EQ(has(t, "display close"), c.display_closed) << c.cut;
        EXPECT_EQ(has(t, "sound close"), c.sound_closed) << c.cut;
        EXPECT_FALSE(has(t, "sleep 2000")) << c.cut;
        EXPECT_FALSE(has(t, "window destroy")) << c.cut;
        EXPECT_TRUE(offscreen_state().cursor_shown) << c.cut;  // visible again
        EXPECT_TRUE(h.frames.size() <= 1) << c.cut;             // at most the first mid-gray screen
        if (c.error_box) {
            EXPECT_EQ(offscreen_state().last_box.buttons, BoxButtons::ok);
            EXPECT_STREQ(offscreen_state().last_box.text,
                         "For some reason direct draw didn't initialize.\n\n"
                         "Insert axe in monitor and poke yourself in the eye to continue...");
        }
    }
}

TEST(RunSequence, AModeQuestionThatFailsTwiceIsAskedAgain) {
    Harness h;
    h.video.box_failures = 2;
    h.video.box_answer = BoxAnswer::no;
    script_show(h, {});
    EXPECT_EQ(h.run(""), 0);
    EXPECT_EQ(offscreen_state().boxes_shown, 3);
    EXPECT_EQ(run_probe.hi_res, 0);
}

TEST(RunSequence, AdvancesOneSceneAFrameWithEachScenesOwnStart) {
    Harness h;
    use_test_lists();
    // 350 ms lies past the starts of scenes 1, 2 and 3: they are reached one a frame.
    script_show(h, {0, 10, 350, 350, 350, 350, 399, 400});
    ASSERT_EQ(h.run(""), 0);
    std::vector<int> starts, scenes;
    for (const LayerCall& c : calls)
        if (c.layer == 1) starts.push_back(c.start);
    for (const FrameRecord& f : h.frames)
        if (f.part == RunPart::stream) scenes.push_back(f.scene);
    EXPECT_EQ(starts, (std::vector<int>{0, 0, 100, 200, 300, 300, 300, 400}));
    EXPECT_EQ(scenes, (std::vector<int>{0, 0, 1, 2, 3, 3, 3, 4}));
    // Layers run in table order every frame.
    for (size_t i = 0; i + 1 < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].layer, 1);
        EXPECT_EQ(calls[i + 1].layer, 2);
    }
}

TEST(RunSequence, PassesTimeDeltasAndLevels) {
    Harness h;
    use_test_lists();
    h.first_clocks.stream_ms = 37;
    h.script = [](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::stream) {
            c.stream_ms = 37 + 20 * n;
            c.levels_written = n == 2;  // only the third frame gets levels
            c.left = 0.25f;
            c.right = 0.5f;
            c.playing = n < 4;
        }
        if (part == RunPart::module) c.order = 10, c.row = 63;
    };
    ASSERT_EQ(h.run(""), 0);
    std::vector<int> deltas;
    std::vector<float> levels;
    for (const LayerCall& c : calls)
        if (c.layer == 1) deltas.push_back(c.delta), levels.push_back(c.level);
    EXPECT_EQ(deltas, (std::vector<int>{37, 20, 20, 20}));
    EXPECT_EQ(levels, (std::vector<float>{0.0f, 0.0f, 0.375f, 0.375f}));
}

TEST(RunSequence, ReachingTheEndMarkerEndsTheStreamLoopAfterOneBareFrame) {
    Harness h;
    use_test_lists();
    // The stream keeps playing: the end marker alone stops the loop.
    h.script = [](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::stream) c.stream_ms = n == 0 ? 0 : 5000000, c.playing = 1;
        if (part == RunPart::module) c.order = 10, c.row = 63;
    };
    ASSERT_EQ(h.run(""), 0);
    // Scenes 0..18 with layers, then one frame of the end marker with none.
    EXPECT_EQ(h.count(RunPart::stream), 20);
    EXPECT_EQ(h.frames.back().part, RunPart::module);
    int with_layers = static_cast<int>(calls.size()) / 2;
    EXPECT_EQ(with_layers, 19);
}

TEST(RunSequence, ModuleLoopEndsAfterPresentingOrderTenRowSixtyThree) {
    Harness h;
    h.first_clocks.playing = 0;
    h.first_clocks.order = 0;
    const int script[][2] = {{0, 0}, {4, 12}, {10, 62}, {10, 63}, {10, 63}, {10, 63}};
    h.script = [&script](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::module && n < 6) c.order = script[n][0], c.row = script[n][1];
    };
    ASSERT_EQ(h.run(""), 0);
    ASSERT_EQ(h.count(RunPart::module), 4);
    EXPECT_EQ(h.frames.back().order, 10);
    EXPECT_EQ(h.frames.back().row, 63);
}

TEST(RunSequence, EscapeQueuedDuringThePauseEndsTheStreamAfterOneFrame) {
    Harness h;
    use_test_lists();
    script_show(h, {0, 20, 40, 60});
    h.queued = {{WindowMessageKind::key_down, key_escape}};
    ASSERT_EQ(h.run(""), 0);
    EXPECT_EQ(h.count(RunPart::stream), 1);
    EXPECT_EQ(h.count(RunPart::module), 0);
    for (const char* e : {"stream stop", "stream close", "module play", "module stop", "module free", "sound close"})
        EXPECT_TRUE(has(trace_events(), e)) << e;
    EXPECT_EQ(offscreen_state().palette[255].blue, 0);  // the module palette was set: 255 is red
    EXPECT_EQ(offscreen_state().palette[255].red, 255);
}

TEST(RunSequence, EscapeEndsTheRunningLoopAfterItsFrame) {
    struct Case { RunPart during; int after_frames; int stream_frames, module_frames; } cases[] = {
        {RunPart::stream, 3, 4, 0},
        {RunPart::module, 10, 8, 11},
    };
    for (const Case& c : cases) {
        Harness h;
        use_test_lists();
        script_show(h, {0, 20, 40, 60, 80, 100, 120, 140});
        auto inner = h.script;
        h.script = [&c, inner](RunPart part, int n, ScriptedClocks& clocks) {
            inner(part, n, clocks);
            if (part == c.during && n == c.after_frames) offscreen_post({WindowMessageKind::key_down, key_escape});
        };
        ASSERT_EQ(h.run(""), 0);
        EXPECT_EQ(h.count(RunPart::stream), c.stream_frames);
        EXPECT_EQ(h.count(RunPart::module), c.module_frames);
    }
}

TEST(RunSequence, OtherKeysAndMessagesDoNotEndTheShow) {
    Harness h;
    use_test_lists();
    script_show(h, {0, 20, 40});
    h.queued = {{WindowMessageKind::key_down, key_other},
                {WindowMessageKind::paint, key_other},
                {WindowMessageKind::other, key_other}};
    ASSERT_EQ(h.run(""), 0);
    EXPECT_EQ(h.count(RunPart::stream), 3);
    EXPECT_EQ(h.count(RunPart::module), 704);
}

// SIGTERM, SIGINT and SIGHUP end the show as Escape does, and promptly: during start-up the
// remaining preparations and the pause are skipped; in a loop it ends after the current frame.
// The phases between the loops and the shutdown still run, and the exit code is 0.
TEST(RunSequence, ATerminationRequestEndsTheShowLikeEscapeInEveryPhase) {
    termination_watch();
    struct Case {
        int signal;
        RunPart part;  // raised after frame `after` of this part; none: at the first screen
        int after;
        int stream_frames, module_frames;
        bool paused, faded;
    } cases[] = {
        {SIGTERM, RunPart::none, 0, 0, 0, false, false},
        {SIGINT, RunPart::stream, 3, 3, 0, true, false},
        {SIGHUP, RunPart::module, 5, 10, 5, true, true},
    };
    for (const Case& c : cases) {
        Harness h;
        use_test_lists();
        script_show(h, std::vector<int>(10, 50));
        h.look = [&c, &h](const OffscreenFrame&) {
            RunPart part = run_probe.part;
            int n = part == RunPart::none ? static_cast<int>(h.frames.size()) : h.count(part);
            if (part == c.part && n == c.after + (part == RunPart::none ? 1 : 0)) raise(c.signal);
        };
        ASSERT_EQ(h.run(""), 0) << strsignal(c.signal);
        const std::vector<std::string>& t = trace_events();
        EXPECT_EQ(h.count(RunPart::stream), c.stream_frames) << strsignal(c.signal);
        EXPECT_EQ(h.count(RunPart::fade) > 0, c.faded) << strsignal(c.signal);
        EXPECT_EQ(h.count(RunPart::module), c.module_frames) << strsignal(c.signal);
        EXPECT_EQ(has(t, "sleep 2000"), c.paused) << strsignal(c.signal);
        for (const char* e : {"stream close", "module free", "sound close", "display close", "window destroy"})
            EXPECT_TRUE(has(t, e)) << strsignal(c.signal) << ": " << e;
        EXPECT_TRUE(offscreen_state().cursor_shown);
    }
}
