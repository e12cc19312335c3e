// Optional counts of the presented frames and of where the processor time went, printed when the
// show ends: the show's own work (from one present to the next) and presentation are timed apart
// on the show's thread; the whole process (sound and driver threads included) over the same span;
// on Linux the X server's processor time over that span where it can be read, and the process's
// peak memory; and how long after the start-up pause the first frame was on its way to the screen.
#pragma once
#include <cstdio>

void frame_stats_enable();
// Around each present of the run loops (a dropped frame has no end); nothing is recorded until
// enabled.
void frame_stats_present_begin();
void frame_stats_present_end();
// The start-up pause of `ms` begins now, with its screen shown; the first present's end is timed
// from the pause's end.
void frame_stats_pause_begin(int ms);
// One line on `out`; nothing when not enabled or when no frame was presented.
void frame_stats_print(std::FILE* out);
