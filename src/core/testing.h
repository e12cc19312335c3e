// Hooks for the tests to make memory run out where they choose; the show never calls these.
#pragma once
#include <cstdint>

// The allocation `countdown` calls from now fails (0 = the next one); -1 disarms.
void heap_fail_in(int countdown);

// The next arena_create, and only that one, hands out only `bytes` (0 restores the full size).
void arena_limit_for_tests(int32_t bytes);
