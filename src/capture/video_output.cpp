#include "capture/video_output.h"

#include <cerrno>
#include <cstdlib>

#include "capture/output_failure.h"

namespace {

#ifdef _WIN32
// cmd.exe: double quotes, and a path holds no double quote.
std::string shell_quoted(const std::string& s) { return "\"" + s + "\""; }
FILE* pipe_open(const char* cmd) { return _popen(cmd, "wb"); }
int pipe_close(FILE* f) { return _pclose(f); }
#else
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}
FILE* pipe_open(const char* cmd) { return popen(cmd, "w"); }
int pipe_close(FILE* f) { return pclose(f); }
#endif

}  // namespace

bool video_start(VideoOutput& v, int width, int height) {
    v.video_only = v.path + ".frames.mp4";
    std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) +
                      "x" + std::to_string(height) + " -framerate " + std::to_string(v.fps) +
                      " -i - -an -vf scale=640:480:flags=neighbor -c:v libx264 -preset veryfast -crf 18"
                      " -pix_fmt yuv420p " + shell_quoted(v.video_only);
    v.pipe = pipe_open(cmd.c_str());
    return v.pipe != nullptr;
}

void video_add_frame(VideoOutput& v, const OffscreenFrame& f) {
    v.rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.pixels + size_t(y) * size_t(f.pitch);
        uint8_t* out = &v.rgb[size_t(y) * size_t(f.width) * 3];
        for (int x = 0; x < f.width; ++x) {
            const PaletteEntry& e = f.palette[row[x]];
            out[3 * x] = e.red;
            out[3 * x + 1] = e.green;
            out[3 * x + 2] = e.blue;
        }
    }
    if (std::fwrite(v.rgb.data(), 1, v.rgb.size(), v.pipe) != v.rgb.size()) output_failed(v.path, errno);
}

bool video_finish(VideoOutput& v, const std::string& audio_file, double audio_offset_s) {
    bool ok = pipe_close(v.pipe) == 0;
    v.pipe = nullptr;
    if (ok) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%.6f", audio_offset_s);
        std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i " + shell_quoted(v.video_only) + " -ss " + offset +
                          " -i " + shell_quoted(audio_file) + " -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -shortest " +
                          shell_quoted(v.path);
        ok = std::system(cmd.c_str()) == 0;
    }
    std::remove(v.video_only.c_str());
    return ok;
}

void video_abandon(VideoOutput& v) {
    pipe_close(v.pipe);
    v.pipe = nullptr;
    std::remove(v.video_only.c_str());
}
