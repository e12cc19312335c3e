// A small ring through which one thread publishes records to another without a lock: the writer
// never waits, and a reader sees each slot either whole or not at all (a sequence number per slot
// tells a slot that was overwritten while it was read). Old records are overwritten; readers
// only ever need the latest few.
#pragma once
#include <atomic>
#include <cstdint>

template <int Slots, int Words>
struct PublishRing {
    struct Slot {
        std::atomic<uint64_t> sequence{0};
        std::atomic<int64_t> word[Words];
    };
    Slot slots[Slots];
    std::atomic<uint64_t> written{0};

    void reset() {
        for (Slot& s : slots) s.sequence.store(0, std::memory_order_relaxed);
        written.store(0, std::memory_order_release);
    }

    // Writer side only.
    void push(const int64_t (&record)[Words]) {
        uint64_t index = written.load(std::memory_order_relaxed);
        Slot& s = slots[index % Slots];
        s.sequence.store(2 * index + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < Words; ++i) s.word[i].store(record[i], std::memory_order_relaxed);
        s.sequence.store(2 * index + 2, std::memory_order_release);
        written.store(index + 1, std::memory_order_release);
    }

    uint64_t count() const { return written.load(std::memory_order_acquire); }

    // Record number `index`; false when it has been overwritten or is being written.
    bool read(uint64_t index, int64_t (&record)[Words]) const {
        const Slot& s = slots[index % Slots];
        uint64_t before = s.sequence.load(std::memory_order_acquire);
        for (int i = 0; i < Words; ++i) record[i] = s.word[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        uint64_t after = s.sequence.load(std::memory_order_relaxed);
        return before == after && before == 2 * index + 2;
    }
};
