// The window procedure, the cursor and the flip's retry rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/offscreen.h"
#include "shell/display.h"
#include "shell/window.h"

TEST(Window, EscapeAndDestructionRequestQuitOtherMessagesDoNot) {
    offscreen_use(OffscreenSettings{});
    create_main_window(1);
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

TEST(Window, CursorHidesAndShowsWhateverItsCountWas) {
    offscreen_use(OffscreenSettings{});
    for (int shown_before : {0, 1, 4}) {
        offscreen_state().cursor_count = shown_before;
        hide_cursor(480);
        EXPECT_EQ(offscreen_state().cursor_count, -1);
        EXPECT_EQ(offscreen_state().cursor_x, 0);
        EXPECT_EQ(offscreen_state().cursor_y, 479);
        offscreen_state().cursor_count = -5;  // hidden several times
        show_cursor();
        EXPECT_EQ(offscreen_state().cursor_count, 0);
    }
    hide_cursor(240);
    EXPECT_EQ(offscreen_state().cursor_y, 239);
}

TEST(Display, FlipRetriesWhileStillDrawingAndRestoresALostSurface) {
    struct Case { std::vector<FlipResult> results; int presented, restores, calls; } cases[] = {
        {{FlipResult::still_drawing, FlipResult::still_drawing, FlipResult::ok}, 1, 0, 3},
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
        create_main_window(1);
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
