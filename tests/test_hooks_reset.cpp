// The test binary may run every test in one process (the shuffled whole-binary entries of
// tests/CMakeLists.txt): a test hook a test armed, and did not disarm because an assertion
// ended it early, must not change the next test. Only the hooks are put back here; the
// effects' own state is left as the tests leave it, for the runs themselves to reset.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/testing.h"
#include "gfx2d/testing.h"
#include "gfx3d/testing.h"
#include "platform/termination.h"
#include "scenes/stream/testing.h"
#include "shell/testing.h"

namespace {

struct PutHooksBack : testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        heap_fail_in(-1);
        arena_limit_for_tests(0);
        scene_lists_replace_for_tests(nullptr, nullptr);
        glow_ball_avx2_for_tests(-1);
        bump_avx2_for_tests(-1);
        displace_avx2_for_tests(-1);
        line_kernel_for_tests(LineKernel::best);
        termination_clear_for_tests();
    }
};

// gtest_main's main appends nothing of its own after this: the listener is there before the
// first test starts.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new PutHooksBack);
    return true;
}();

}  // namespace
