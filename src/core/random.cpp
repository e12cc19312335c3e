#include "core/random.h"

// The state a program starts with; each run starts from it again (show_reseed_for_run).
static constexpr uint32_t first_state = 1;
static uint32_t random_state = first_state;

void show_reseed_for_run() { random_state = first_state; }

void show_srand(uint32_t seed) { random_state = seed; }

int show_rand() {
    random_state = random_state * 214013u + 2531011u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}
