// The lead the real-time sound clocks are read with: the display's estimate of when the frame
// being drawn is seen, less the user's YULEREEL_AV_OFFSET_MS, both as the display in use has them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backends/offline/offscreen.h"
#include "platform/present_lead.h"

namespace {

int64_t eight_ms() { return 8000000; }

// A display of its own, opened through the video front end.
struct Display {
    Display() {
        offscreen_use(OffscreenSettings{});
        video->window_create("present lead", 0, 0, 320, 240);
        opened = video->display_open(320, 240);
    }
    ~Display() {
        video->display_close();
        video->window_destroy();
    }
    int opened;
};

void set_offset(const char* value) {
    if (value) {
        setenv("YULEREEL_AV_OFFSET_MS", value, 1);
    } else {
        unsetenv("YULEREEL_AV_OFFSET_MS");
    }
}

}  // namespace

// Each display reads the offset afresh as it opens, so one process tries every value; the lead
// (the offscreen display does not pace) is the offset the other way.
TEST(PresentLead, TheUsersOffsetIsWholeMillisecondsWithinASecondEitherWay) {
    struct Case {
        const char* value;
        int offset;
    } cases[] = {
        {nullptr, 0}, {"", 0},       {"0", 0},     {"40", 40},     {"-120", -120}, {"1000", 1000},
        {"-1000", -1000}, {"1001", 0}, {"-1001", 0}, {"12.5", 0}, {"ms", 0},      {"40ms", 0},
    };
    for (const Case& c : cases) {
        set_offset(c.value);
        Display d;
        ASSERT_EQ(d.opened, 1);
        EXPECT_EQ(av_offset_ms(), c.offset) << (c.value ? c.value : "unset");
        EXPECT_EQ(present_lead_ns(), -int64_t(c.offset) * 1000000) << (c.value ? c.value : "unset");
    }
}

TEST(PresentLead, TheDisplaysLeadLessTheOffsetUntilTheDisplayCloses) {
    set_offset("25");
    {
        Display d;
        EXPECT_EQ(present_lead_ns(), -25000000);  // no display paces: the offset alone
        present_lead_source(eight_ms);
        EXPECT_EQ(present_lead_ns(), 8000000 - 25000000);
        set_offset("40");  // read once a display: not yet
        EXPECT_EQ(present_lead_ns(), 8000000 - 25000000);
    }
    // Closed: its pacing goes with it, and the next use reads the offset anew.
    EXPECT_EQ(present_lead_ns(), -40000000);
    Display again;
    EXPECT_EQ(present_lead_ns(), -40000000);
    unsetenv("YULEREEL_AV_OFFSET_MS");
}
