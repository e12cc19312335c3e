// The sound backend of the show in a web page: the mixer renders blocks that the page schedules
// on a Web Audio context, back to back. Clocks are those of the audio being heard: the context's
// time less its output latency, mapped to the frames handed over.
#pragma once

void web_sound_use();
