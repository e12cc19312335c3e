// yulereel-capture: the real run sequence on the offscreen display and the offline sound, at a
// fixed frame rate, with a log of every presented frame, chosen frames as pictures, the audio as
// a WAV file and, with ffmpeg, a video.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/flash_report.h"
#include "capture/frame_hasher.h"
#include "capture/images.h"
#include "capture/output_failure.h"
#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/termination.h"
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
    "  --reduce-flashing  the reduced-flashing form of the show (as YULEREEL_REDUCE_FLASHING=1)\n"
    "  --flash-report FILE  counts general and red flashes after WCAG 2.x (2.3.1, red as in 2.2)\n"
    "                     and writes every second-long window with more than three of either\n"
    "                     kind, the stretches they make, the worst window of each kind and the\n"
    "                     time over the limit. Luminance comes from the palette in force; a flash\n"
    "                     counts where it covers a quarter of a 10-degree field, taken as a third\n"
    "                     of the frame's width and height: the frame seen as a 1024x768 screen\n"
    "                     (15 to 17 inches at 22 to 26 inches), where the field is 341x256\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Exit code: 0 when the show ran to its end (or to --quit-at) and everything was written, 1\n"
    "otherwise, 2 for a bad option. The first write that fails ends the run, with one line naming\n"
    "the file; a file left half-written is removed. SIGTERM ends the run with its files whole.\n";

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
    bool reduce_flashing = false;
    int64_t quit_at = -1;
    std::string out, sheet, wav, video, flash_report;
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
            std::exit(standard_output_written("yulereel-capture") ? 0 : 1);
        } else if (arg == "--version") {
            no_value();
            std::puts("yulereel-capture " YULEREEL_VERSION);
            std::exit(standard_output_written("yulereel-capture") ? 0 : 1);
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
        } else if (arg == "--reduce-flashing") {
            no_value();
            o.reduce_flashing = true;
        } else if (arg == "--flash-report") {
            o.flash_report = take("--flash-report");
            if (o.flash_report.empty()) bad("--flash-report needs a file name");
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
        // The arguments are UTF-8 (on Windows through the manifest's code page): say so, so the
        // path is not read in some other narrow encoding.
        std::filesystem::path out(std::u8string(o.out.begin(), o.out.end()));
        std::filesystem::create_directories(out, ec);
        if (!std::filesystem::is_directory(out)) bad("--out: cannot make the directory '" + o.out + "'");
    }
    return o;
}

// ---------------------------------------------------------------- the run

struct Capture {
    Options options;
    std::FILE* tsv = nullptr;
    std::string tsv_path;
    std::FILE* video = nullptr;  // ffmpeg's input: RGB frames
    std::string video_only, audio_file;
    ContactSheet sheet;
    FlashAnalysis flash;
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

// False with errno set by the write that failed.
bool write_bytes(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0;
    int error = errno;
    if (std::fclose(f) != 0) return false;
    errno = error;
    return ok;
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
    // The mid-gray screen shown while the show starts up belongs to no part. After a failed
    // write nothing more is written; the run is ending.
    if (run_probe.part == RunPart::none || output_has_failed()) return;
    const Options& o = c.options;
    int64_t n = c.frames++;
    ++c.per_part[int(run_probe.part)];
    if (n == 0) c.first_frame_ns = offscreen_state().now_ns;
    if (c.tsv) {
        char head[160];
        std::snprintf(head, sizeof head, "%" PRId64 "\t%s\t%d\t%d\t%d\t%d\t%016" PRIx64 "\t", n,
                      part_name(run_probe.part), run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row,
                      palette_hash(f.palette));
        // The lines of frames hashed so far are written here, on this thread.
        frame_hasher_add(head, f.pixels, f.width, f.height, f.pitch);
        output_stream_ok(c.tsv, c.tsv_path);
    }
    bool png = o.png.given && o.png.has(n);
    for (AtPoint& a : c.options.at)
        if (!a.taken && a.part == run_probe.part && run_probe.clock_ms >= a.ms) png = a.taken = true;
    if (png && !write_indexed_png(frame_path(c, n, "png").c_str(), f.pixels, f.width, f.height, f.pitch, f.palette))
        output_failed(frame_path(c, n, "png"), errno);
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
        if (!write_bytes(frame_path(c, n, "idx"), idx.data(), idx.size())) output_failed(frame_path(c, n, "idx"), errno);
        else if (!write_bytes(frame_path(c, n, "pal"), pal, sizeof pal)) output_failed(frame_path(c, n, "pal"), errno);
    }
    if (!o.sheet.empty() && n % o.fps == 0) {
        uint32_t colour = run_probe.part == RunPart::stream ? 0x203080 : run_probe.part == RunPart::fade ? 0x905020 : 0x206030;
        sheet_add(c.sheet, f.pixels, f.width, f.height, f.pitch, f.palette, colour, std::max(0, run_probe.clock_ms) / 100);
    }
    if (!o.flash_report.empty()) {
        if (n == 0) flash_start(c.flash, f.width, f.height, o.fps);
        FlashLabel label{part_name(run_probe.part), run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row};
        flash_add_frame(c.flash, f.pixels, f.pitch, f.palette, label);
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
        if (std::fwrite(c.rgb.data(), 1, c.rgb.size(), c.video) != c.rgb.size()) output_failed(o.video, errno);
    }
    if (!offline_sound_wav_ok()) output_failed(c.audio_file, offline_sound_wav_error());
    // Escape waits in the queue; the loop takes it at the start of the next frame. A failed write
    // ends the run the same way, at once.
    if (o.quit_at == n + 1 || output_has_failed()) offscreen_post({WindowMessageKind::key_down, key_escape});
}

}  // namespace

int main(int argc, char** argv) {
    // Also ignores SIGPIPE: an ffmpeg that gives up makes writes fail instead of ending this program.
    standard_streams_make_safe();
    Capture c;
    c.options = parse(argc, argv);
    const Options& o = c.options;
    // SIGTERM, SIGINT and SIGHUP end the run as Escape would, so every file is closed whole.
    termination_watch();

    if (!o.out.empty()) {
        c.tsv_path = o.out + "/frames.tsv";
        c.tsv = std::fopen(c.tsv_path.c_str(), "wb");  // the same bytes on every system
        if (!c.tsv) {
            output_failed(c.tsv_path, errno);
            return 1;
        }
        std::fputs("frame\tpart\tclock_ms\tscene\torder\trow\tpalette\thash\n", c.tsv);
        frame_hasher_start(c.tsv, 0);
    }
    c.audio_file = !o.wav.empty() ? o.wav : !o.video.empty() ? o.video + ".audio.wav" : "";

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
    int code = run_show(o.skip_stream ? "s" : "", 1, o.reduce_flashing ? 1 : 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    double cpu_seconds = double(std::clock() - cpu_began) / CLOCKS_PER_SEC;

    // The lines of the last frames, their hashes still out.
    if (c.tsv && !frame_hasher_finish()) output_stream_ok(c.tsv, c.tsv_path);
    // The WAV is complete now (the run closed the sound), or its last writes failed.
    if (!offline_sound_wav_ok()) output_failed(c.audio_file, offline_sound_wav_error());
    if (!o.sheet.empty() && !output_has_failed() && !sheet_write(c.sheet, o.sheet.c_str())) output_failed(o.sheet, errno);
    if (!o.flash_report.empty() && !output_has_failed() && !flash_write_report(c.flash, o.flash_report.c_str()))
        output_failed(o.flash_report, errno);
    if (!o.video.empty() && c.video) {
        if (output_has_failed()) {
            pipe_close(c.video);
            std::remove(c.video_only.c_str());
        } else {
            // The audio started before the pause; the first frame is shown this far into it.
            double offset = double(c.first_frame_ns - offline_sound_started_ns()) / 1e9;
            if (!finish_video(c, offset)) {
                std::fprintf(stderr, "yulereel-capture: ffmpeg could not make %s\n", o.video.c_str());
                c.write_failed = true;
            }
        }
    }
    if (!o.video.empty() && o.wav.empty()) std::remove(c.audio_file.c_str());
    bool terminated = termination_requested() != 0;
    if (terminated) std::fprintf(stderr, "yulereel-capture: ended by a termination request\n");
    int exit_code = code == 0 && !terminated && !c.write_failed && !output_has_failed() ? 0 : 1;
    if (c.tsv) {
        // The run's own code, or 1 for a run cut short here.
        if (!output_has_failed()) std::fprintf(c.tsv, "# exit %d\n", code != 0 ? code : exit_code);
        if (std::fflush(c.tsv) != 0 || std::ferror(c.tsv)) output_failed(c.tsv_path, errno);
        std::fclose(c.tsv);
        if (output_has_failed()) exit_code = 1;
    }
    output_remove_failed();
    double shown = double(c.frames) / o.fps;
    std::fprintf(stderr,
                 "yulereel-capture: %" PRId64 " frames (stream %" PRId64 ", fade %" PRId64 ", module %" PRId64
                 "), %.1f s of show at %d fps, rendered in %.1f s (%.1f s of processor time); exit %d\n",
                 c.frames, c.per_part[1], c.per_part[2], c.per_part[3], shown, o.fps, seconds, cpu_seconds, exit_code);
    return exit_code;
}
