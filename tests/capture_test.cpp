// yulereel-capture, run as a program: its options' errors, and whole runs in each mode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "capture_run.h"

using namespace capture_run;

TEST(Capture, BadOptionsGiveOneLineAndExitCodeTwo) {
    struct Case {
        const char* args;
        const char* env;
    } cases[] = {
        {"--fps 0", ""},
        {"--fps 1001", ""},
        {"--fps sixty", ""},
        {"--fps", ""},
        {"--mode mid", ""},
        {"--mode", ""},
        {"--quit-at -1", ""},
        {"--quit-at 1.5", ""},
        {"--png 3", ""},
        {"--raw all", ""},
        {"--at stream:100", ""},
        {"--out o --png 1,two", ""},
        {"--out o --png every:0", ""},
        {"--out o --raw every:x", ""},
        {"--out o --at stream", ""},
        {"--out o --at intro:100", ""},
        {"--out o --at module:-5", ""},
        {"--skip-stream=yes", ""},
        {"--reduce-flashing=1", ""},
        {"--flash-report", ""},
        {"--flash-report ''", ""},
        {"--frobnicate", ""},
        {"s", ""},
        {"--sheet ''", ""},
        {"--video out.mp4", "PATH=/nonexistent"},
    };
    for (const Case& c : cases) {
        Result r = capture("bad", c.args, c.env);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("yulereel-capture: ", 0), 0u) << c.args << ": " << r.err;
        // Refused before any work.
        EXPECT_FALSE(std::filesystem::exists(scratch + "/bad/o/frames.tsv")) << c.args;
    }
    Result help = capture("help", "--help");
    EXPECT_EQ(help.code, 0);
}

TEST(Capture, QuitAtEndsTheRunAfterThatFrameWithItsPicturesAndAudio) {
    Result r = capture("quit", "--out o --quit-at 6 --png 0,every:4 --at stream:50 --raw 5 --wav a.wav --sheet s.png");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string dir = scratch + "/quit/";
    Log log = read_log(dir + "o/frames.tsv");
    ASSERT_EQ(log.lines.size(), 7u);
    EXPECT_EQ(log.last, "# exit 0");
    for (const Line& l : log.lines) EXPECT_EQ(l.part, "stream");
    // Frame 3 is the first whose stream clock (16.67 ms a frame) is at or past 50 ms.
    for (int n : {0, 3, 4})
        EXPECT_EQ(read_text(dir + "o/frame_00000" + std::to_string(n) + ".png").substr(1, 3), "PNG") << n;
    for (int n : {1, 2, 5, 6}) EXPECT_FALSE(std::filesystem::exists(dir + "o/frame_00000" + std::to_string(n) + ".png")) << n;
    std::string idx = read_text(dir + "o/frame_000005.idx"), pal = read_text(dir + "o/frame_000005.pal");
    EXPECT_EQ(idx.size(), 640u * 480u);
    EXPECT_EQ(pal.size(), 768u);
    EXPECT_EQ(hex(fnv(idx)), log.lines[5].hash);
    EXPECT_EQ(hex(fnv(pal)), log.lines[5].palette);
    std::string wav = read_text(dir + "a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(read_text(dir + "s.png").substr(1, 3), "PNG");

    // Escape before the first frame: that frame is the only one, here of the module part.
    r = capture("quit0", "--skip-stream --out o --quit-at 0");
    ASSERT_EQ(r.code, 0) << r.err;
    log = read_log(scratch + "/quit0/o/frames.tsv");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].part, "module");
    EXPECT_EQ(log.last, "# exit 0");
}

// Whole runs at 10 frames a second (a module row lasts 120 ms, so every row is seen) keep the
// tests short.
TEST(Capture, WholeRunInHighResTellsTheStoryTheSameTwice) {
    Result a = capture("hi_a", "--fps 10 --out o");
    Result b = capture("hi_b", "--fps 10 --out o");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    std::string tsv = read_text(scratch + "/hi_a/o/frames.tsv");
    EXPECT_EQ(tsv, read_text(scratch + "/hi_b/o/frames.tsv"));
    check_story(read_log(scratch + "/hi_a/o/frames.tsv"), 1, false);
}

TEST(Capture, WholeRunsInLowResAndPixelDoubledTellTheSameStory) {
    Result lo = capture("lo", "--fps 10 --mode lo --out o");
    Result doubled = capture("doubled", "--fps 10 --mode lo --refuse-lowres --out o");
    ASSERT_EQ(lo.code, 0) << lo.err;
    ASSERT_EQ(doubled.code, 0) << doubled.err;
    Log a = read_log(scratch + "/lo/o/frames.tsv"), b = read_log(scratch + "/doubled/o/frames.tsv");
    check_story(a, 0, false);
    check_story(b, 0, false, true);
    // The same frames, shown at twice the size.
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) {
        EXPECT_EQ(a.lines[i].clock, b.lines[i].clock);
        EXPECT_EQ(a.lines[i].palette, b.lines[i].palette);
    }
}

TEST(Capture, SkippingTheStreamStartsWithTheModule) {
    Result r = capture("skip", "--fps 10 --skip-stream --out o");
    ASSERT_EQ(r.code, 0) << r.err;
    check_story(read_log(scratch + "/skip/o/frames.tsv"), 1, true);
}

TEST(Capture, VideoMuxesFramesAndAudioWhenFfmpegIsThere) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    Result r = capture("video", "--quit-at 29 --video v.mp4");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string mp4 = read_text(scratch + "/video/v.mp4");
    ASSERT_GT(mp4.size(), 12u);
    EXPECT_EQ(mp4.substr(4, 4), "ftyp");
    // Only the video is left behind: the frames and audio it was made from are gone.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch + "/video")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
