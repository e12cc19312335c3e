// The capture tool when its writes fail (a disk that fills up: a small tmpfs in a mount namespace
// of the test's own) or when it is told to end: the run ends at the first failure with exit code
// 1 and one line naming the file and the reason, and every file it leaves is whole.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_run.h"

namespace {

using namespace capture_run;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A WAV whose header says what the file holds.
void expect_true_wav(const std::string& path) {
    std::string b = read_text(path);
    ASSERT_GE(b.size(), 44u) << path;
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8) << path;
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44) << path;
}

bool png_whole(const std::string& path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// The frames count of the closing summary line.
int64_t summary_frames(const std::string& line) {
    return std::strtoll(line.c_str() + std::strlen("yulereel-capture: "), nullptr, 10);
}

}  // namespace

TEST(CaptureFailure, TheFirstFailedWriteOnAFullDiskEndsTheRunAndLeavesOnlyWholeFiles) {
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace for a small disk";
    struct Case {
        const char* name;
        const char* size;  // of the disk
        const char* args;
        const char* failing;  // the file the one line names (a prefix of it)
    } cases[] = {
        {"the WAV", "256k", "--wav disk/show.wav", "disk/show.wav"},
        {"frames.tsv", "64k", "--out disk", "disk/frames.tsv"},
        {"the PNGs", "512k", "--out disk --png all", "disk/frame_"},
    };
    for (const Case& c : cases) {
        // The disk lives as long as the namespace: what is left on it is copied out for a look.
        std::string in_namespace =
            std::string("mkdir disk kept && unshare -rm sh -c 'mount -t tmpfs -o size=") + c.size +
            " tmpfs disk && { \"$0\" \"$@\"; code=$?; cp -a disk/. kept/; exit $code; }'";
        auto began = std::chrono::steady_clock::now();
        Result r = capture(std::string("full_") + c.size, std::string("--mode lo --fps 30 ") + c.args, in_namespace);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::vector<std::string> err = lines_of(r.err);
        EXPECT_EQ(r.code, 1) << c.name << "\n" << r.err;
        ASSERT_EQ(err.size(), 2u) << c.name << ": one line for the failure, one summary\n" << r.err;
        EXPECT_EQ(err[0].rfind(std::string("yulereel-capture: cannot write ") + c.failing, 0), 0u) << err[0];
        EXPECT_TRUE(ends_with(err[0], ": No space left on device")) << err[0];
        EXPECT_TRUE(ends_with(err[1], "; exit 1")) << err[1];
        // At once: a whole low-res run is 5898 frames.
        EXPECT_LT(summary_frames(err[1]), 1500) << err[1];
        std::fprintf(stderr, "%s on a %s disk: exit %d after %.2f s, %s\n", c.name, c.size, r.code, took, err[0].c_str());

        std::string kept = scratch + "/full_" + c.size + "/kept";
        int pngs = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(kept)) {
            std::string name = e.path().filename().string();
            if (name == "show.wav") expect_true_wav(e.path().string());
            if (name == "frames.tsv") {
                EXPECT_TRUE(ends_with(read_text(e.path().string()), "\n# exit 1\n")) << c.name;
            }
            if (ends_with(name, ".png")) {
                ++pngs;
                EXPECT_TRUE(png_whole(e.path().string())) << name << " is not whole";
            }
        }
        std::string failing = c.failing;
        if (failing.find("frame_") == std::string::npos) {
            EXPECT_FALSE(fs::exists(kept + "/" + fs::path(failing).filename().string()))
                << c.name << ": the half-written file is still there";
        } else {
            EXPECT_GT(pngs, 0) << "no PNG before the disk filled";
        }
    }
}

// SIGTERM, SIGINT and SIGHUP end the run as Escape would: the WAV's header is true to its data,
// frames.tsv is whole, and the exit code says the run did not finish.
TEST(CaptureFailure, ATerminationRequestLeavesWholeFilesAndExitCodeOne) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::string dir = scratch + "/terminated_" + std::to_string(sig);
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid_t pid = fork();
        if (pid == 0) {
            freopen((dir + "/err").c_str(), "w", stderr);
            execl(program.c_str(), program.c_str(), "--mode", "lo", "--fps", "30", "--out", dir.c_str(), "--wav",
                  (dir + "/show.wav").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Into the show: the WAV has grown past its header.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until &&
               (!fs::exists(dir + "/show.wav") || fs::file_size(dir + "/show.wav") < 400000))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig) << " killed it";
        EXPECT_EQ(WEXITSTATUS(status), 1) << strsignal(sig);
        std::vector<std::string> err = lines_of(read_text(dir + "/err"));
        ASSERT_EQ(err.size(), 2u) << read_text(dir + "/err");
        EXPECT_EQ(err[0], "yulereel-capture: ended by a termination request");
        EXPECT_TRUE(ends_with(err[1], "; exit 1")) << err[1];
        EXPECT_LT(summary_frames(err[1]), 5898);
        expect_true_wav(dir + "/show.wav");
        EXPECT_TRUE(ends_with(read_text(dir + "/frames.tsv"), "\n# exit 1\n"));
    }
}

// A file that is not a regular file is never removed, whatever failed on it.
TEST(CaptureFailure, AFailedWriteToADeviceLeavesTheDevice) {
    Result r = capture("dev_full", "--mode lo --fps 30 --wav /dev/full");
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "yulereel-capture: cannot write /dev/full: No space left on device") << r.err;
    EXPECT_TRUE(fs::exists("/dev/full"));
}
