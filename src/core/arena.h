// One zero-filled block carved at start-up for all long-lived effect state; never freed piecemeal.
#pragma once
#include <cstdint>

constexpr int32_t arena_size = 8 * 1024 * 1024;

struct Arena {
    uint8_t* base;
    uint8_t* next;
    int32_t remaining;
    // Counts every arena made or destroyed: what was built in an older one is gone with it.
    uint32_t generation;
};

extern Arena arena;

int arena_create();
// Null, and nothing taken, when the block does not fit; a negative size never fits.
void* arena_alloc(int32_t size);
// Records holding pointers or doubles need 8-byte alignment on a 64-bit machine, more than the
// arena's 4-byte steps give: this takes 4 bytes first when the next block would start on an odd
// word. Null, and nothing taken, when the block does not fit.
void* arena_alloc_aligned(int32_t size);
int arena_destroy();
// count x each for a request, or -1 (which no request fits) when either is negative or the
// product passes INT32_MAX: sizes read from asset headers go through this before arena_alloc.
int32_t arena_bytes(int32_t count, int32_t each);
