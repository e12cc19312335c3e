// Optional counts of the presented frames and of where the processor time went, printed when the
// show ends: the show's own work (from one present to the next) and presentation are timed apart
// on the show's thread; the whole process (sound and driver threads included) over the same span;
// on Linux the X server's processor time over that span where it can be read, and the process's
// peak memory.
#pragma once
#include <cstdio>

void frame_stats_enable();
// Around each present of the run loops (a dropped frame has no end); nothing is recorded until
// enabled.
void frame_stats_present_begin();
void frame_stats_present_end();
// One line on `out`; nothing when not enabled or when no frame was presented.
void frame_stats_print(std::FILE* out);
