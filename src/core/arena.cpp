#include "core/arena.h"

#include <cstring>

#include "core/heap.h"
#include "core/testing.h"

Arena arena = {nullptr, nullptr, 0, 0};
static int32_t test_limit = 0;

void arena_limit_for_tests(int32_t bytes) { test_limit = bytes; }

int arena_create() {
    uint8_t* block = static_cast<uint8_t*>(heap_alloc(arena_size));
    if (!block) return 0;
    std::memset(block, 0, arena_size);
    arena.base = block;
    arena.next = block;
    ++arena.generation;
    arena.remaining = test_limit > 0 && test_limit < arena_size ? test_limit : arena_size;
    test_limit = 0;  // one arena only: a later run gets the full size
    return 1;
}

void* arena_alloc(int32_t size) {
    // Checked before rounding: a negative size or one within 3 of INT32_MAX would wrap.
    if (size < 0 || size > arena.remaining) return nullptr;
    int32_t rounded = (size + 3) & ~3;
    if (rounded > arena.remaining) return nullptr;
    void* block = arena.next;
    arena.next += rounded;
    arena.remaining -= rounded;
    return block;
}

void* arena_alloc_aligned(int32_t size) {
    int32_t gap = (reinterpret_cast<uintptr_t>(arena.next) & 7) ? 4 : 0;
    if (size < 0 || size > arena.remaining - gap || ((size + 3) & ~3) > arena.remaining - gap) return nullptr;
    if (gap) arena_alloc(gap);
    return arena_alloc(size);
}

int arena_destroy() {
    heap_free(arena.base);
    arena.base = nullptr;
    arena.next = nullptr;
    arena.remaining = 0;
    ++arena.generation;
    return 1;
}

int32_t arena_bytes(int32_t count, int32_t each) {
    if (count < 0 || each < 0) return -1;
    int64_t bytes = int64_t(count) * each;
    return bytes > INT32_MAX ? -1 : int32_t(bytes);
}
