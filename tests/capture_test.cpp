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

#include "shell/timeline.h"

namespace {

const std::string program = YULEREEL_BINARY_DIR "/yulereel-capture";
const std::string scratch = YULEREEL_BINARY_DIR "/capture_test";

struct Result {
    int code;
    std::string err;
};

// Runs the capture tool with `args` (shell words) in a fresh directory `dir` under the scratch
// folder; `env` is put before the command.
Result capture(const std::string& dir, const std::string& args, const std::string& env = "") {
    std::filesystem::remove_all(scratch + "/" + dir);
    std::filesystem::create_directories(scratch + "/" + dir);
    std::string err = scratch + "/" + dir + ".err";
    std::string cmd = "cd '" + scratch + "/" + dir + "' && " + env + " '" + program + "' " + args + " >/dev/null 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Line {
    int64_t frame;
    std::string part;
    int clock, scene, order, row;
    std::string palette, hash;
};

struct Log {
    std::vector<Line> lines;
    std::string last;  // the closing line
};

Log read_log(const std::string& path) {
    Log log;
    std::istringstream in(read_text(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "frame\tpart\tclock_ms\tscene\torder\trow\tpalette\thash");
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            log.last = line;
            continue;
        }
        EXPECT_TRUE(log.last.empty()) << "a frame after the closing line";
        std::istringstream f(line);
        Line l;
        f >> l.frame >> l.part >> l.clock >> l.scene >> l.order >> l.row >> l.palette >> l.hash;
        EXPECT_FALSE(f.fail()) << line;
        log.lines.push_back(l);
    }
    return log;
}

uint64_t fnv(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::string hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// The story every whole run tells, however many effects exist: the parts in order, the scenes
// from 0 one at a time up to where the stream part ends, the clocks rising within a part, the
// fade ending on black, and the module part ending on its first frame of order 10, row 63.
void check_story(const Log& log, int hi_res, bool skip_stream, bool pixel_doubled = false) {
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.last, "# exit 0");
    const char* order[] = {"stream", "fade", "module"};
    int part = 0;
    for (size_t i = 0; i < log.lines.size(); ++i) {
        const Line& l = log.lines[i];
        ASSERT_EQ(l.frame, int64_t(i));
        while (part < 3 && l.part != order[part]) ++part;
        ASSERT_LT(part, 3) << "frame " << i << " is " << l.part << " out of order";
        bool same_part = i > 0 && log.lines[i - 1].part == l.part;
        if (same_part) {
            EXPECT_GE(l.clock, log.lines[i - 1].clock) << "frame " << i;
        }
        if (l.part == "stream") {
            int previous = same_part ? log.lines[i - 1].scene : 0;
            EXPECT_TRUE(l.scene == previous || l.scene == previous + 1) << "frame " << i;
            EXPECT_EQ(l.order, -1);
        } else {
            EXPECT_EQ(l.scene, -1) << "frame " << i;
        }
        if (l.part == "module") {
            EXPECT_GE(l.order, 0);
            EXPECT_GE(l.row, 0);
            bool end = l.order == 10 && l.row == 63;
            EXPECT_EQ(end, i + 1 == log.lines.size()) << "frame " << i;
        } else {
            EXPECT_EQ(l.row, -1);
        }
    }
    EXPECT_EQ(log.lines.back().part, "module");

    // The fade ends on a presented frame of zeros.
    const Line* last_fade = nullptr;
    for (const Line& l : log.lines)
        if (l.part == "fade") last_fade = &l;
    EXPECT_EQ(last_fade == nullptr, skip_stream);
    if (last_fade) {
        size_t bytes = hi_res || pixel_doubled ? 640 * 480 : 320 * 240;
        EXPECT_EQ(last_fade->hash, hex(fnv(std::string(bytes, '\0'))));
    }

    // The stream part runs until the stream has played or the timeline reaches a scene without
    // layers (the end marker, or a scene whose effects have not joined yet).
    std::vector<int> scenes;
    for (const Line& l : log.lines)
        if (l.part == "stream") scenes.push_back(l.scene);
    if (skip_stream) {
        EXPECT_TRUE(scenes.empty());
        return;
    }
    const SceneListEntry* list = scene_list(hi_res);
    int empty = 0;
    while (list[empty].layer_count != 0) ++empty;
    if (empty == 0) {
        EXPECT_TRUE(scenes.empty());
    } else if (empty < scene_count - 1) {
        ASSERT_FALSE(scenes.empty());
        EXPECT_EQ(scenes.back(), empty);
    } else {
        ASSERT_FALSE(scenes.empty());
        EXPECT_EQ(scenes.back(), scene_count - 2);  // every scene, up to the last
    }
}

}  // namespace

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
