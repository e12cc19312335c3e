// The window procedure, the cursor and the flip's retry rules.
#include <gtest/gtest.h>

#include <vector>

#include "backends/offline/offscreen.h"
#include "shell/display.h"
#include "shell/window.h"

TEST(Window, EscapeAndDestructionRequestQuitOtherMessagesDoNot) {
    offscreen_use(OffscreenSettings{});
    create_main_window();
    const WindowMessage harmless[] = {
        {WindowMessageKind::key_down, key_other}, {WindowMessageKind::paint, key_other},
        {WindowMessageKind::other, key_other}, {WindowMessageKind::none, key_escape},
    };
    for (const WindowMessage& m : harmless) window_procedure(m);
    EXPECT_EQ(quit_requested, 0);
    window_procedure({WindowMessageKind::key_down, key_escape});
    EXPECT_EQ(quit_requested, 1);
    window_procedure({WindowMessageKind::key_down, key_escape});
    EXPECT_EQ(quit_requested, 1);
    quit_requested = 0;
    destroy_main_window();  // the show's own destruction reaches the procedure too
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(main_window_exists(), 0);
}

TEST(Window, PumpTakesOneMessageAtATime) {
    offscreen_use(OffscreenSettings{});
    quit_requested = 0;  // whatever ran before in this process
    offscreen_post({WindowMessageKind::other, key_other});
    offscreen_post({WindowMessageKind::key_down, key_escape});
    EXPECT_EQ(pump_one_message(), 1);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(pump_one_message(), 1);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(pump_one_message(), 0);
}

// Events the show ignores (kind none, as a device reports a mouse move) do not take a frame's
// one message: the next that matters is taken in the same pump.
TEST(Window, PumpSkipsEventsTheShowIgnores) {
    offscreen_use(OffscreenSettings{});
    quit_requested = 0;
    for (int i = 0; i < 3; ++i) offscreen_post({WindowMessageKind::none, key_escape});
    offscreen_post({WindowMessageKind::key_down, key_escape});
    offscreen_post({WindowMessageKind::none, key_other});
    EXPECT_EQ(pump_one_message(), 1);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(pump_one_message(), 0);  // only ignored events were left
    EXPECT_TRUE(offscreen_state().messages.empty());
}

// The count is the front end's; the device is told whether the pointer shows.
TEST(Window, CursorHidesAndShowsWhateverItsCountWas) {
    for (int shown_before : {0, 1, 4}) {
        offscreen_use(OffscreenSettings{});
        for (int i = 0; i < shown_before; ++i) video->cursor_show(1);
        hide_cursor(480);
        EXPECT_FALSE(offscreen_state().cursor_shown);
        EXPECT_EQ(offscreen_state().cursor_x, 0);
        EXPECT_EQ(offscreen_state().cursor_y, 479);
        EXPECT_EQ(video->cursor_show(0), -2);  // hidden at -1, once more
        for (int i = 0; i < 3; ++i) video->cursor_show(0);  // hidden several times: -5
        show_cursor();
        EXPECT_TRUE(offscreen_state().cursor_shown);
        EXPECT_EQ(video->cursor_show(0), -1);  // shown at 0
    }
    hide_cursor(240);
    EXPECT_EQ(offscreen_state().cursor_y, 239);
    // A new device starts from the count of a fresh window, whatever the last run left.
    offscreen_use(OffscreenSettings{});
    EXPECT_EQ(video->cursor_show(1), 1);
}

TEST(Display, FlipPresentsOnceAndRestoresALostSurface) {
    struct Case { std::vector<FlipResult> results; int presented, restores, calls; } cases[] = {
        {{FlipResult::ok}, 1, 0, 1},
        {{FlipResult::surface_lost}, 0, 1, 1},
        {{FlipResult::failed}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        OffscreenSettings s;
        s.user = const_cast<std::vector<FlipResult>*>(&c.results);
        s.flip_result = [](uint64_t n, void* user) -> FlipResult {
            auto& r = *static_cast<std::vector<FlipResult>*>(user);
            // The first flip is the display's opening screen.
            return n == 0 || n - 1 >= r.size() ? FlipResult::ok : r[n - 1];
        };
        offscreen_use(s);
        create_main_window();
        ASSERT_EQ(display_open(320, 240), 1);
        uint64_t flips = offscreen_state().flips;
        std::vector<uint8_t> frame(320 * 240, 3);
        present_frame(frame.data(), mode_lo, 0);
        EXPECT_EQ(offscreen_state().flips - flips, uint64_t(c.presented));
        EXPECT_EQ(offscreen_state().restores, c.restores);
        EXPECT_EQ(offscreen_state().flip_calls - 1, uint64_t(c.calls));
        display_release();
        destroy_main_window();
    }
}
