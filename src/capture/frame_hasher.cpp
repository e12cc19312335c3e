#include "capture/frame_hasher.h"

#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "backends/offline/offscreen.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define YULEREEL_HASH_INLINE 1
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {

enum class SlotState { free, waiting, hashing, done };

struct Slot {
    SlotState state = SlotState::free;
    std::string head;
    std::vector<uint8_t> pixels;  // width x height, no padding
    int width = 0, height = 0;
    uint64_t hash = 0;
};

std::FILE* out = nullptr;
bool write_ok = true;
std::vector<Slot> ring;
size_t next_add = 0;    // where the drawing thread puts the next frame
size_t next_write = 0;  // the oldest frame whose line is not written
size_t next_take = 0;   // the next frame for a worker

uint64_t hash_of(const Slot& s) {
    OffscreenFrame f{s.pixels.data(), s.width, s.height, s.width, nullptr, 0};
    return offscreen_frame_hash(f);
}

void write_line(Slot& s) {
    if (std::fprintf(out, "%s%016" PRIx64 "\n", s.head.c_str(), s.hash) < 0) write_ok = false;
    s.state = SlotState::free;
}

#ifndef YULEREEL_HASH_INLINE
std::mutex lock;
std::condition_variable work_ready, hash_done;
bool stopping = false;
std::vector<std::thread> workers;

void work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        work_ready.wait(held, [] { return stopping || ring[next_take].state == SlotState::waiting; });
        if (ring[next_take].state != SlotState::waiting) return;  // stopping, nothing left
        Slot& s = ring[next_take];
        next_take = (next_take + 1) % ring.size();
        s.state = SlotState::hashing;
        held.unlock();
        const uint64_t h = hash_of(s);
        held.lock();
        s.hash = h;
        s.state = SlotState::done;
        hash_done.notify_all();
    }
}

// Writes the lines of the frames hashed so far, oldest first; with `all`, waits for every one.
void write_done(std::unique_lock<std::mutex>& held, bool all) {
    for (;;) {
        Slot& s = ring[next_write];
        if (s.state == SlotState::free) return;
        if (s.state != SlotState::done) {
            if (!all) return;
            hash_done.wait(held, [&] { return s.state == SlotState::done; });
        }
        write_line(s);
        next_write = (next_write + 1) % ring.size();
    }
}
#endif

}  // namespace

void frame_hasher_start(std::FILE* file, int worker_count) {
    out = file;
    write_ok = true;
#ifdef YULEREEL_HASH_INLINE
    (void)worker_count;
    ring.assign(1, Slot{});
#else
    if (worker_count < 1) {
        // A frame hashes in about twice the time the show takes to draw one: three workers
        // keep up, where the machine has the cores.
        const unsigned cores = std::thread::hardware_concurrency();
        worker_count = cores > 4 ? 3 : cores > 1 ? int(cores) - 1 : 1;
    }
    // Room for every worker's frame and as many waiting.
    ring.assign(size_t(worker_count) * 2 + 1, Slot{});
    stopping = false;
    for (int i = 0; i < worker_count; ++i) workers.emplace_back(work);
#endif
    next_add = next_write = next_take = 0;
}

void frame_hasher_add(const char* head, const uint8_t* pixels, int width, int height, int pitch) {
#ifdef YULEREEL_HASH_INLINE
    Slot& s = ring[0];
#else
    std::unique_lock<std::mutex> held(lock);
    write_done(held, false);
    Slot& s = ring[next_add];
    if (s.state != SlotState::free) {  // the oldest still out: its line comes first
        hash_done.wait(held, [&] { return s.state == SlotState::done; });
        write_done(held, false);
    }
    held.unlock();
#endif
    s.head = head;
    s.width = width;
    s.height = height;
    s.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&s.pixels[size_t(y) * size_t(width)], pixels + size_t(y) * size_t(pitch), size_t(width));
#ifdef YULEREEL_HASH_INLINE
    s.hash = hash_of(s);
    write_line(s);
#else
    held.lock();
    s.state = SlotState::waiting;
    next_add = (next_add + 1) % ring.size();
    work_ready.notify_one();
#endif
}

bool frame_hasher_finish() {
#ifndef YULEREEL_HASH_INLINE
    {
        std::unique_lock<std::mutex> held(lock);
        write_done(held, true);
        stopping = true;
        work_ready.notify_all();
    }
    for (std::thread& t : workers) t.join();
    workers.clear();
#endif
    ring.clear();
    ring.shrink_to_fit();
    return write_ok;
}
