// The lead the real-time sound clocks are read with: the display's estimate of when the frame
// being drawn is seen, less the user's YULEREEL_AV_OFFSET_MS.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/present_lead.h"

namespace {

int64_t eight_ms() { return 8000000; }

// The offset is read once a process, so each value is tried in a child of its own: 0 when it
// takes `expected` ms, and the lead (no display pacing) is that offset the other way.
int offset_in_child(const char* value, int expected) {
    pid_t pid = fork();
    if (pid == 0) {
        if (value) {
            setenv("YULEREEL_AV_OFFSET_MS", value, 1);
        } else {
            unsetenv("YULEREEL_AV_OFFSET_MS");
        }
        _exit(av_offset_ms() == expected && present_lead_ns() == -int64_t(expected) * 1000000 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PresentLead, TheUsersOffsetIsWholeMillisecondsWithinASecondEitherWay) {
    struct Case {
        const char* value;
        int offset;
    } cases[] = {
        {nullptr, 0}, {"", 0},       {"0", 0},     {"40", 40},     {"-120", -120}, {"1000", 1000},
        {"-1000", -1000}, {"1001", 0}, {"-1001", 0}, {"12.5", 0}, {"ms", 0},      {"40ms", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(offset_in_child(c.value, c.offset), 0) << (c.value ? c.value : "unset");
}

TEST(PresentLead, TheDisplaysLeadLessTheOffset) {
    setenv("YULEREEL_AV_OFFSET_MS", "25", 1);
    EXPECT_EQ(present_lead_ns(), -25000000);  // no display paces: the offset alone
    present_lead_source(eight_ms);
    EXPECT_EQ(present_lead_ns(), 8000000 - 25000000);
    present_lead_source(nullptr);
    EXPECT_EQ(present_lead_ns(), -25000000);
}
