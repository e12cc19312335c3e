// How far ahead of now the frame being drawn will be seen, for the clocks of the sound devices
// that play in real time: a frame stands for the span it stays on screen, so its clock is read
// for the middle of that span, and the error of the frame step is centred on zero. The display
// that paces presents says when that is; the user's YULEREEL_AV_OFFSET_MS moves the picture
// later (positive) or earlier (negative) for an output that misreports its latency. Offline
// devices never ask, so captured frames do not depend on either.
#pragma once
#include <cstdint>

// The display's estimate, in nanoseconds from now; null when no display paces (then 0).
void present_lead_source(int64_t (*lead_ns)());
// No source, and the user's offset read afresh at its next use: the video front end calls it as
// a display opens and closes, so each display (and each run in one process) starts clean.
void present_lead_reset();
// The display's lead minus the user's offset (which may make it negative).
int64_t present_lead_ns();
// The user's offset in ms, from the environment as it was at the first use since the last reset;
// 0 when unset, with a line on stderr (once a reset) when it is not a whole number of
// milliseconds within +-1000.
int av_offset_ms();
