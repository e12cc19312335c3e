/*
 * Turns the command line into a CaptureOptions value, or ends the process on the spot. The parser
 * walks the arguments once, handing numbers, comma lists and PART:MS points to small helpers that
 * either return a checked value or lead to the one error exit. Rules that join several options are
 * tested after the walk, so options may come in any order. Creating the output directory comes
 * last, once everything else has been accepted. A caller that gets a value back can therefore rely
 * on the ranges and pairings checked here.
 */
#include "capture/capture_options.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/standard_streams.h"

namespace {

// Kept by hand beside the parser: a new option, range or default has to be changed in both places.
// It is printed with fputs, not as a format, so a percent sign in it would need no doubling.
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

// Ends the process with code 2, which the help text reserves for bad options. Because it never
// returns, callers can use a parsed number right after the check without a further branch.
[[noreturn]] void bad(const std::string& message) {
    std::fprintf(stderr, "yulereel-capture: %s (see --help)\n", message.c_str());
    std::exit(2);
}

// Accepts plain decimal digits only, so a sign, a space or a trailing letter fails. The bounds are
// inclusive, and *out is written only on success.
bool parse_int(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    // Eighteen digits always fit in 64 bits, whose largest signed value has nineteen, so stoll
    // below cannot throw for overflow.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t v = std::stoll(text);
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

// Keeps empty pieces: "3,,5" gives "3", "" and "5", and empty text gives one empty piece. The
// callers then refuse an empty piece as a bad item.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t comma = text.find(',', from);
        // With no comma left, comma is npos and the length is a huge number, which substr cuts to
        // the end of the text.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// Sorts items into three kinds: "all,every:10,7" sets all, adds 10 to every and 7 to numbers.
// Setting given records that the option was used, which the later check for --out relies on.
FrameList parse_list(const char* option, const std::string& text) {
    FrameList list;
    list.given = true;
    for (const std::string& item : split(text)) {
        int64_t v;
        if (item == "all") {
            // A step below 1 fails here and falls through to the plain number test, where the
            // letters make it fail too, so "every:0" ends in the error.
            list.all = true;
        } else if (item.rfind("every:", 0) == 0 && parse_int(item.substr(6), 1, INT32_MAX, &v)) {
            list.every.push_back(v);
        } else if (parse_int(item, 0, INT32_MAX, &v)) {
            list.numbers.push_back(v);
        } else {
            bad(std::string(option) + ": '" + item + "' is not a frame number, 'all' or 'every:K'");
        }
    }
    // Only the single numbers are put in ascending order; duplicates stay.
    std::sort(list.numbers.begin(), list.numbers.end());
    return list;
}

// Reads items such as "fade:1500" into a part and a clock time, in the order given.
std::vector<AtPoint> parse_at(const std::string& text) {
    std::vector<AtPoint> points;
    for (const std::string& item : split(text)) {
        size_t colon = item.find(':');
        std::string part = item.substr(0, colon);
        int64_t ms;
        RunPart p = part == "stream" ? RunPart::stream : part == "fade" ? RunPart::fade : part == "module" ? RunPart::module : RunPart::none;
        // The colon test must come first: with no colon, colon + 1 wraps to 0 and the whole item
        // would be read as the time.
        if (colon == std::string::npos || p == RunPart::none || !parse_int(item.substr(colon + 1), 0, INT32_MAX, &ms))
            bad("--at: '" + item + "' is not PART:MS with PART stream, fade or module");
        points.push_back({p, int(ms), false});
    }
    return points;
}

// Looks through PATH for an executable entry named ffmpeg without running it. Empty PATH entries
// are skipped, so the current directory is not searched on their account.
bool ffmpeg_installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t from = 0;
    // The bound includes the size itself, so a PATH ending in a colon gives one last empty entry
    // and then stops.
    while (from <= dirs.size()) {
        size_t colon = dirs.find(':', from);
        std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (!dir.empty() && access((dir + "/ffmpeg").c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return false;
}

}  // namespace

CaptureOptions capture_options_parse(int argc, char** argv, const char* version) {
    CaptureOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool has_value = false;
        size_t eq = arg.find('=');
        // Splits "--fps=30" at the first equals sign, so a value may hold further ones. Short
        // options are not split.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        // Gives the text after the equals sign if there was one, else the next argument, stepping
        // the loop's own index past it. That next argument is taken even if it starts with dashes.
        auto take = [&](const char* name) {
            if (has_value) return value;
            if (i + 1 >= argc) bad(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };
        // Refuses forms such as "--skip-stream=1" instead of silently dropping the value.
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
            std::printf("yulereel-capture %s\n", version);
            std::exit(standard_output_written("yulereel-capture") ? 0 : 1);
        } else if (arg == "--mode") {
            std::string m = take("--mode");
            if (m != "hi" && m != "lo") bad("--mode is hi or lo, not '" + m + "'");
            o.hi_res = m == "hi";
        } else if (arg == "--fps") {
            std::string f = take("--fps");
            // Zero must stay out: the capture divides by this rate to get the frame step and takes
            // frame numbers modulo it. At 60 the step is 16666667 ns.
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
            // Zero is allowed and makes the capture post Escape before the show starts; for N
            // above zero it is posted while frame N - 1 is handled, counting from 0.
            o.quit_at = v;
        } else if (arg == "--out") {
            o.out = take("--out");
            if (o.out.empty()) bad("--out needs a directory");
        } else if (arg == "--png") {
            o.png = parse_list("--png", take("--png"));
        } else if (arg == "--at") {
            std::vector<AtPoint> more = parse_at(take("--at"));
            // Repeated --at options add up, whereas a second --png or --raw replaces the first
            // list.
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
            // Quotes the argument as typed, since arg may have lost its value part by now.
            bad("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if ((o.png.given || o.raw.given || !o.at.empty()) && o.out.empty()) bad("--png, --at and --raw need --out DIR");
    // Tested before the directory is made, so a missing ffmpeg stops the run without leaving a new
    // directory behind.
    if (!o.video.empty() && !ffmpeg_installed()) bad("--video needs ffmpeg, which is not installed");
    if (!o.out.empty()) {
        std::error_code ec;
        // The arguments are UTF-8 (on Windows through the manifest's code page): say so, so the
        // path is not read in some other narrow encoding.
        std::filesystem::path out(std::u8string(o.out.begin(), o.out.end()));
        // The error code keeps a failure from throwing; the directory test on the next line
        // decides the outcome, so one that already exists is fine.
        std::filesystem::create_directories(out, ec);
        if (!std::filesystem::is_directory(out)) bad("--out: cannot make the directory '" + o.out + "'");
    }
    return o;
}
