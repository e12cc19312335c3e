// The show's one random sequence. Every random draw goes through these two functions so that
// the same seed gives the same pictures on every platform (libc's rand differs across systems).
//
// One state for the whole program, and the frames depend on who draws in what order:
// - start-up, in the order of the preparation chain (shell/run.cpp): every fractal cloud texture
//   (sphere, cloud scene, bump surface) reseeds with its fixed seed and draws its texture; the
//   mesh scene's preparation seeds from the clock and draws the particle ring's angles; the bump
//   surface's preparation, later, reseeds with the fixed seed, so nothing after start-up depends
//   on the clock; the module effects' preparation draws the ground strip;
// - the stream part, frame by frame: particle launches on the beats (head_pipeline.cpp), the
//   palette flashes of scene 5 (three draws each), the tube's noise flashes and shake;
// - the module part: the elves' bursts and re-entries.
// A new draw anywhere shifts every later one; a new preparation must keep its place in the chain.
#pragma once
#include <cstdint>

void show_srand(uint32_t seed);
// Back to the state of a fresh program: every run starts here, so a second run in one process
// draws what the first did.
void show_reseed_for_run();
int show_rand();  // 0 .. 32767
