// --video FILE.mp4: the frames piped to ffmpeg as RGB while the show runs, written to
// FILE.frames.mp4; at the end a second ffmpeg adds the rendered audio and removes that file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backends/offline/offscreen.h"

struct VideoOutput {
    std::string path;        // the finished video
    std::string video_only;  // the frames alone, until the audio is added
    int fps = 60;
    std::FILE* pipe = nullptr;  // ffmpeg's input
    std::vector<uint8_t> rgb;
};

// Starts ffmpeg on frames of the presented size. False when it cannot be started.
bool video_start(VideoOutput& video, int width, int height);
// Frame by frame, in the colours of its palette; a write that fails is recorded.
void video_add_frame(VideoOutput& video, const OffscreenFrame& frame);
// Closes the frames and muxes them with `audio_file`, its first `audio_offset_s` seconds left out.
bool video_finish(VideoOutput& video, const std::string& audio_file, double audio_offset_s);
// After a failed write: ffmpeg stopped and its file removed.
void video_abandon(VideoOutput& video);
