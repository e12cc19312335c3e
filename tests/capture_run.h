// Runs yulereel-capture as a program and reads what it wrote: shared by the capture and the
// whole-show tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "shell/timeline.h"

namespace capture_run {

inline const std::string program = YULEREEL_BINARY_DIR "/yulereel-capture";
inline const std::string scratch = test_scratch_root() + "/capture_test";

struct Result {
    int code;
    std::string err;
};

// Runs the capture tool with `args` (shell words) in a fresh directory `dir` under the scratch
// folder; `env` is put before the command.
inline Result capture(const std::string& dir, const std::string& args, const std::string& env = "") {
    std::filesystem::remove_all(scratch + "/" + dir);
    std::filesystem::create_directories(scratch + "/" + dir);
    std::string err = scratch + "/" + dir + ".err";
    std::string cmd = "cd '" + scratch + "/" + dir + "' && " + env + " '" + program + "' " + args + " >/dev/null 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

inline std::string read_text(const std::string& path) {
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

inline Log read_log(const std::string& path) {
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

inline uint64_t fnv(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

inline std::string hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// The story every whole run tells, however many effects exist: the parts in order, the scenes
// from 0 one at a time up to where the stream part ends, the clocks rising within a part, the
// fade ending on black, and the module part ending on its first frame of order 10, row 63.
inline void check_story(const Log& log, int hi_res, bool skip_stream, bool pixel_doubled = false) {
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

}  // namespace capture_run
