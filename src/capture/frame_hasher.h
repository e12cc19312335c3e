// The lines of frames.tsv with each frame's hash taken off the drawing thread: a frame is copied
// into a slot of a small ring and hashed (FNV-1a 64, as offscreen_frame_hash) by worker threads,
// several frames at once, while the show draws the next; the lines are written in the frames'
// order as their hashes come in. Where there are no threads (WebAssembly without them) the hash is
// taken at once.
#pragma once
#include <cstdint>
#include <cstdio>

// Starts `workers` worker threads (0: as many as pay on this machine) for lines to `out`.
void frame_hasher_start(std::FILE* out, int workers);
// One frame: its line is `head` (everything before the picture's hash, a tab included), the
// frame's hash and a newline. Blocks only while every slot is still being hashed.
void frame_hasher_add(const char* head, const uint8_t* pixels, int width, int height, int pitch);
// Waits for the hashes still out, writes their lines and stops the workers. False when a line
// could not be written.
bool frame_hasher_finish();
