// yulereel-capture: the real run sequence on the offscreen display and the offline sound, at a
// fixed frame rate, with a log of every presented frame, chosen frames as pictures, the audio as
// a WAV file and, with ffmpeg, a video.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/frame_hasher.h"
#include "capture/images.h"
#include "platform/offline_sound.h"
#include "platform/offscreen.h"
#include "platform/platform.h"
#include "shell/run.h"

namespace {

const char usage_text[] =
    "usage: yulereel-capture [options]\n"
    "Renders the whole show offline, frame by frame, at a fixed frame rate: the real run sequence\n"
    "on a display in memory and the music rendered in step with it.\n"
    "\n"
    "  --mode hi|lo       the answer to the mode question (default hi)\n"
    "  --fps N            frames a second; each frame advances the clocks by 1000/N ms (default 60)\n"
    "  --skip-stream      skip the stream part, as the show's 's' does\n"
    "  --refuse-lowres    refuse the 320x240 mode, so low-res runs pixel-doubled\n"
    "  --quit-at N        Escape arrives before frame N\n"
    "  --out DIR          write DIR/frames.tsv, one line a presented frame:\n"
    "                     frame part clock_ms scene order row palette hash, then '# exit N'\n"
    "  --png LIST         DIR/frame_NNNNNN.png of the frames in LIST: numbers, 'all' or 'every:K',\n"
    "                     comma-separated\n"
    "  --at PART:MS,...   also a PNG of the first frame of PART (stream, fade, module) whose clock\n"
    "                     is at or past MS\n"
    "  --raw LIST         DIR/frame_NNNNNN.idx (palette indices) and .pal (768 bytes r, g, b)\n"
    "  --sheet FILE.png   a contact sheet: one thumbnail a second of show, labelled with the part's\n"
    "                     clock in seconds (blue: stream, orange: fade, green: module)\n"
    "  --wav FILE         the rendered audio, 44100 Hz stereo 16-bit\n"
    "  --video FILE.mp4   the frames and the audio as H.264 (yuv420p) and AAC; needs ffmpeg\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Exit code: 0 when the show ran to its end (or to --quit-at) and everything was written, 1\n"
    "otherwise, 2 for a bad option.\n";

// Frames chosen by a LIST: numbers, 'all', 'every:K'.
struct FrameList {
    bool given = false;
    bool all = false;
    std::vector<int64_t> numbers;
    std::vector<int64_t> every;
    bool has(int64_t n) const {
        if (all) return true;
        for (int64_t k : every)
            if (n % k == 0) return true;
        return std::binary_search(numbers.begin(), numbers.end(), n);
    }
};

struct AtPoint {
    RunPart part;
    int ms;
    bool taken;
};

struct Options {
    bool hi_res = true;
    int fps = 60;
    bool skip_stream = false;
    bool refuse_lowres = false;
    int64_t quit_at = -1;
    std::string out, sheet, wav, video;
    FrameList png, raw;
    std::vector<AtPoint> at;
};

[[noreturn]] void bad(const std::string& message) {
    std::fprintf(stderr, "yulereel-capture: %s (see --help)\n", message.c_str());
    std::exit(2);
}

bool parse_int(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t v = std::stoll(text);
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

FrameList parse_list(const char* option, const std::string& text) {
    FrameList list;
    list.given = true;
    for (const std::string& item : split(text)) {
        int64_t v;
        if (item == "all") {
            list.all = true;
        } else if (item.rfind("every:", 0) == 0 && parse_int(item.substr(6), 1, INT32_MAX, &v)) {
            list.every.push_back(v);
        } else if (parse_int(item, 0, INT32_MAX, &v)) {
            list.numbers.push_back(v);
        } else {
            bad(std::string(option) + ": '" + item + "' is not a frame number, 'all' or 'every:K'");
        }
    }
    std::sort(list.numbers.begin(), list.numbers.end());
    return list;
}

std::vector<AtPoint> parse_at(const std::string& text) {
    std::vector<AtPoint> points;
    for (const std::string& item : split(text)) {
        size_t colon = item.find(':');
        std::string part = item.substr(0, colon);
        int64_t ms;
        RunPart p = part == "stream" ? RunPart::stream : part == "fade" ? RunPart::fade : part == "module" ? RunPart::module : RunPart::none;
        if (colon == std::string::npos || p == RunPart::none || !parse_int(item.substr(colon + 1), 0, INT32_MAX, &ms))
            bad("--at: '" + item + "' is not PART:MS with PART stream, fade or module");
        points.push_back({p, int(ms), false});
    }
    return points;
}

bool ffmpeg_installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t colon = dirs.find(':', from);
        std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!dir.empty() && access((dir + "/ffmpeg").c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return false;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool has_value = false;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        auto take = [&](const char* name) {
            if (has_value) return value;
            if (i + 1 >= argc) bad(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };
        auto no_value = [&] {
            if (has_value) bad(arg + " takes no value");
        };
        int64_t v;
        if (arg == "-h" || arg == "--help") {
            no_value();
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            no_value();
            std::puts("yulereel-capture " YULEREEL_VERSION);
            std::exit(0);
        } else if (arg == "--mode") {
            std::string m = take("--mode");
            if (m != "hi" && m != "lo") bad("--mode is hi or lo, not '" + m + "'");
            o.hi_res = m == "hi";
        } else if (arg == "--fps") {
            std::string f = take("--fps");
            if (!parse_int(f, 1, 1000, &v)) bad("--fps needs a whole number from 1 to 1000, not '" + f + "'");
            o.fps = int(v);
        } else if (arg == "--skip-stream") {
            no_value();
            o.skip_stream = true;
        } else if (arg == "--refuse-lowres") {
            no_value();
            o.refuse_lowres = true;
        } else if (arg == "--quit-at") {
            std::string q = take("--quit-at");
            if (!parse_int(q, 0, INT32_MAX, &v)) bad("--quit-at needs a frame number, not '" + q + "'");
            o.quit_at = v;
        } else if (arg == "--out") {
            o.out = take("--out");
            if (o.out.empty()) bad("--out needs a directory");
        } else if (arg == "--png") {
            o.png = parse_list("--png", take("--png"));
        } else if (arg == "--at") {
            std::vector<AtPoint> more = parse_at(take("--at"));
            o.at.insert(o.at.end(), more.begin(), more.end());
        } else if (arg == "--raw") {
            o.raw = parse_list("--raw", take("--raw"));
        } else if (arg == "--sheet") {
            o.sheet = take("--sheet");
            if (o.sheet.empty()) bad("--sheet needs a file name");
        } else if (arg == "--wav") {
            o.wav = take("--wav");
            if (o.wav.empty()) bad("--wav needs a file name");
        } else if (arg == "--video") {
            o.video = take("--video");
            if (o.video.empty()) bad("--video needs a file name");
        } else {
            bad("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if ((o.png.given || o.raw.given || !o.at.empty()) && o.out.empty()) bad("--png, --at and --raw need --out DIR");
    if (!o.video.empty() && !ffmpeg_installed()) bad("--video needs ffmpeg, which is not installed");
    if (!o.out.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        if (!std::filesystem::is_directory(o.out)) bad("--out: cannot make the directory '" + o.out + "'");
    }
    return o;
}

// ---------------------------------------------------------------- the run

struct Capture {
    Options options;
    std::FILE* tsv = nullptr;
    std::FILE* video = nullptr;  // ffmpeg's input: RGB frames
    std::string video_only, audio_file;
    ContactSheet sheet;
    std::vector<uint8_t> rgb;
    int64_t frames = 0;
    int64_t per_part[4] = {0, 0, 0, 0};
    uint64_t first_frame_ns = 0;
    bool write_failed = false;
};

const char* part_name(RunPart p) {
    return p == RunPart::stream ? "stream" : p == RunPart::fade ? "fade" : p == RunPart::module ? "module" : "none";
}

std::string frame_path(const Capture& c, int64_t n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06" PRId64 ".%s", n, extension);
    return c.options.out + name;
}

bool write_bytes(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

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

// Starts ffmpeg on frames of the presented size; the audio is added once it is all rendered.
bool start_video(Capture& c, int width, int height) {
    c.video_only = c.options.video + ".frames.mp4";
    std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) +
                      "x" + std::to_string(height) + " -framerate " + std::to_string(c.options.fps) +
                      " -i - -an -vf scale=640:480:flags=neighbor -c:v libx264 -preset veryfast -crf 18"
                      " -pix_fmt yuv420p " + shell_quoted(c.video_only);
    c.video = pipe_open(cmd.c_str());
    return c.video != nullptr;
}

bool finish_video(Capture& c, double audio_offset_s) {
    bool ok = pipe_close(c.video) == 0;
    c.video = nullptr;
    if (ok) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%.6f", audio_offset_s);
        std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i " + shell_quoted(c.video_only) + " -ss " + offset +
                          " -i " + shell_quoted(c.audio_file) + " -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -shortest " +
                          shell_quoted(c.options.video);
        ok = std::system(cmd.c_str()) == 0;
    }
    std::remove(c.video_only.c_str());
    return ok;
}

void on_frame(const OffscreenFrame& f, void* user) {
    Capture& c = *static_cast<Capture*>(user);
    // The mid-gray screen shown while the show starts up belongs to no part.
    if (run_probe.part == RunPart::none) return;
    const Options& o = c.options;
    int64_t n = c.frames++;
    ++c.per_part[int(run_probe.part)];
    if (n == 0) c.first_frame_ns = offscreen_state().now_ns;
    if (c.tsv) {
        char head[160];
        std::snprintf(head, sizeof head, "%" PRId64 "\t%s\t%d\t%d\t%d\t%d\t%016" PRIx64 "\t", n,
                      part_name(run_probe.part), run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row,
                      palette_hash(f.palette));
        frame_hasher_add(head, f.pixels, f.width, f.height, f.pitch);
    }
    bool png = o.png.given && o.png.has(n);
    for (AtPoint& a : c.options.at)
        if (!a.taken && a.part == run_probe.part && run_probe.clock_ms >= a.ms) png = a.taken = true;
    if (png && !write_indexed_png(frame_path(c, n, "png").c_str(), f.pixels, f.width, f.height, f.pitch, f.palette))
        c.write_failed = true;
    if (o.raw.given && o.raw.has(n)) {
        std::vector<uint8_t> idx(size_t(f.width) * size_t(f.height));
        for (int y = 0; y < f.height; ++y)
            std::memcpy(&idx[size_t(y) * size_t(f.width)], f.pixels + size_t(y) * size_t(f.pitch), size_t(f.width));
        uint8_t pal[768];
        for (int i = 0; i < 256; ++i) {
            pal[3 * i] = f.palette[i].red;
            pal[3 * i + 1] = f.palette[i].green;
            pal[3 * i + 2] = f.palette[i].blue;
        }
        if (!write_bytes(frame_path(c, n, "idx"), idx.data(), idx.size()) ||
            !write_bytes(frame_path(c, n, "pal"), pal, sizeof pal))
            c.write_failed = true;
    }
    if (!o.sheet.empty() && n % o.fps == 0) {
        uint32_t colour = run_probe.part == RunPart::stream ? 0x203080 : run_probe.part == RunPart::fade ? 0x905020 : 0x206030;
        sheet_add(c.sheet, f.pixels, f.width, f.height, f.pitch, f.palette, colour, std::max(0, run_probe.clock_ms) / 100);
    }
    if (n == 0 && !o.video.empty() && !start_video(c, f.width, f.height)) {
        std::fprintf(stderr, "yulereel-capture: cannot start ffmpeg\n");
        c.write_failed = true;
    }
    if (c.video) {
        c.rgb.resize(size_t(f.width) * size_t(f.height) * 3);
        for (int y = 0; y < f.height; ++y) {
            const uint8_t* row = f.pixels + size_t(y) * size_t(f.pitch);
            uint8_t* out = &c.rgb[size_t(y) * size_t(f.width) * 3];
            for (int x = 0; x < f.width; ++x) {
                const PaletteEntry& e = f.palette[row[x]];
                out[3 * x] = e.red;
                out[3 * x + 1] = e.green;
                out[3 * x + 2] = e.blue;
            }
        }
        if (std::fwrite(c.rgb.data(), 1, c.rgb.size(), c.video) != c.rgb.size()) c.write_failed = true;
    }
    // Escape waits in the queue; the loop takes it at the start of the next frame.
    if (o.quit_at == n + 1) offscreen_post({WindowMessageKind::key_down, key_escape});
}

}  // namespace

int main(int argc, char** argv) {
    Capture c;
    c.options = parse(argc, argv);
    const Options& o = c.options;

    if (!o.out.empty()) {
        c.tsv = std::fopen((o.out + "/frames.tsv").c_str(), "wb");  // the same bytes on every system
        if (!c.tsv) {
            std::fprintf(stderr, "yulereel-capture: cannot write %s/frames.tsv\n", o.out.c_str());
            return 1;
        }
        std::fputs("frame\tpart\tclock_ms\tscene\torder\trow\tpalette\thash\n", c.tsv);
        frame_hasher_start(c.tsv, 0);
    }
    c.audio_file = !o.wav.empty() ? o.wav : !o.video.empty() ? o.video + ".audio.wav" : "";
    // An ffmpeg that gives up makes writes fail instead of ending this program.
#ifdef SIGPIPE
    if (!o.video.empty()) std::signal(SIGPIPE, SIG_IGN);
#endif

    OffscreenSettings video;
    video.box_answer = o.hi_res ? BoxAnswer::yes : BoxAnswer::no;
    video.refuse_320x240 = o.refuse_lowres;
    video.frame_step_ns = uint64_t(std::llround(1e9 / o.fps));
    video.on_frame = on_frame;
    video.user = &c;
    offscreen_use(video);
    OfflineSoundSettings audio;
    audio.wav_path = c.audio_file.empty() ? nullptr : c.audio_file.c_str();
    offline_sound_use(audio);
    if (o.quit_at == 0) offscreen_post({WindowMessageKind::key_down, key_escape});

    auto began = std::chrono::steady_clock::now();
    std::clock_t cpu_began = std::clock();
    int code = run_show(o.skip_stream ? "s" : "", 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    double cpu_seconds = double(std::clock() - cpu_began) / CLOCKS_PER_SEC;

    bool ok = code == 0 && !c.write_failed && offline_sound_wav_ok();
    if (c.tsv) {
        ok = frame_hasher_finish() && ok;
        std::fprintf(c.tsv, "# exit %d\n", code);
        ok = std::fclose(c.tsv) == 0 && ok;
    }
    if (!o.sheet.empty() && !sheet_write(c.sheet, o.sheet.c_str())) {
        std::fprintf(stderr, "yulereel-capture: cannot write %s\n", o.sheet.c_str());
        ok = false;
    }
    if (!o.video.empty() && c.video) {
        // The audio started before the pause; the first frame is shown this far into it.
        double offset = double(c.first_frame_ns - offline_sound_started_ns()) / 1e9;
        if (!finish_video(c, offset)) {
            std::fprintf(stderr, "yulereel-capture: ffmpeg could not make %s\n", o.video.c_str());
            ok = false;
        }
    }
    if (!o.video.empty() && o.wav.empty()) std::remove(c.audio_file.c_str());
    if (c.write_failed) std::fprintf(stderr, "yulereel-capture: some frames could not be written\n");
    double shown = double(c.frames) / o.fps;
    std::fprintf(stderr,
                 "yulereel-capture: %" PRId64 " frames (stream %" PRId64 ", fade %" PRId64 ", module %" PRId64
                 "), %.1f s of show at %d fps, rendered in %.1f s (%.1f s of processor time); exit %d\n",
                 c.frames, c.per_part[1], c.per_part[2], c.per_part[3], shown, o.fps, seconds, cpu_seconds, code);
    return ok ? 0 : 1;
}
