// Picture minus sound as a user meets it: the real show on Xvfb playing into a private
// PulseAudio server's null sink, screen and the sink's monitor recorded by one ffmpeg process.
// The recording chain's own offset is calibrated first in the same recording (a flash and a click
// at the same instant, from yulereel-sync-stimulus); then the show's sharp picture events (card
// flashes, palette flash edges, cuts), found in an offline render of the same section at 1000
// frames a second, are looked up in the recording, where the offline render's audio, aligned to
// the recorded sound, says when each event's moment of the music was heard.
// YULEREEL_SYNC_BINARY runs another build of the show (an older one, for comparison).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "platform/platform.h"
#include "shell/run.h"
#include "pulse_server.h"
#include "xserver.h"

namespace fs = std::filesystem;

namespace {

const int rate = 44100;
const int grab_fps = 250;
const int grab_w = 32, grab_h = 24;  // the screen averaged down to 10x10-pixel cells
// Luminance of the whole screen (0) and of its 4x4 tiles (1 to 16): an edge of the noise or of a
// palette flash is often sharp in part of the picture only.
const int regions = 17;
using Lumas = std::array<float, regions>;

int region_of(int x, int y, int w, int h) { return 1 + (y * 4 / h) * 4 + x * 4 / w; }

std::string show_binary() {
    const char* v = std::getenv("YULEREEL_SYNC_BINARY");
    return v && *v ? v : YULEREEL_BINARY;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// ---------------------------------------------------------------- the offline reference

struct RefFrame {
    int part;  // RunPart
    int clock_ms;
    int order, row;
    int64_t heard;  // output frames heard when the frame's clocks were read
    Lumas luma;
};

struct Reference {
    std::vector<RefFrame> frames;
    std::vector<float> audio;  // mono (left + right) / 2 of the whole render
};

struct RefRun {
    Reference* ref;
    int part;
    int until_ms;
    bool escaped;
};

Lumas frame_luma(const OffscreenFrame& f) {
    float table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = float(0.299 * f.palette[i].red + 0.587 * f.palette[i].green + 0.114 * f.palette[i].blue);
    double sum[regions] = {};
    int n[regions] = {};
    for (int y = 0; y < f.height; y += 2)
        for (int x = 0; x < f.width; x += 2) {
            float v = table[f.pixels[y * f.pitch + x]];
            int r = region_of(x, y, f.width, f.height);
            sum[0] += v;
            sum[r] += v;
            ++n[0];
            ++n[r];
        }
    Lumas out;
    for (int r = 0; r < regions; ++r) out[size_t(r)] = float(sum[r] / n[r]);
    return out;
}

// Renders the section offline (1 ms a frame) in a child process, as the show's static state
// wants one run a process, and keeps every frame's luminance and the audio.
Reference render_reference(bool skip_stream, int until_ms, int fps, const std::string& scratch) {
    std::string name = scratch + "/ref" + std::to_string(fps);
    std::string frames_path = name + ".frames", audio_path = name + ".audio";
    pid_t pid = fork();
    if (pid == 0) {
        Reference ref;
        RefRun run{&ref, skip_stream ? int(RunPart::module) : int(RunPart::stream), until_ms, false};
        OffscreenSettings video;
        video.box_answer = BoxAnswer::no;
        video.frame_step_ns = uint64_t(std::llround(1e9 / fps));
        video.user = &run;
        video.on_frame = [](const OffscreenFrame& f, void* user) {
            RefRun& r = *static_cast<RefRun*>(user);
            uint64_t elapsed = offscreen_state().now_ns - offline_sound_started_ns();
            int64_t heard = int64_t((unsigned __int128)elapsed * rate / 1000000000u);
            r.ref->frames.push_back({int(run_probe.part), run_probe.clock_ms, run_probe.order, run_probe.row, heard, frame_luma(f)});
            if (!r.escaped && int(run_probe.part) == r.part && run_probe.clock_ms >= r.until_ms) {
                offscreen_post({WindowMessageKind::key_down, key_escape});
                r.escaped = true;
            }
        };
        offscreen_use(video);
        OfflineSoundSettings audio;
        audio.user = &ref;
        audio.on_audio = [](const float* s, int n, void* user) {
            auto& a = static_cast<Reference*>(user)->audio;
            // Clipped as the server's 16-bit sink clips it.
            auto clip = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
            for (int i = 0; i < n; ++i) a.push_back(0.5f * (clip(s[2 * i]) + clip(s[2 * i + 1])));
        };
        offline_sound_use(audio);
        int code = run_show(skip_stream ? "s" : "");
        std::ofstream(frames_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(ref.frames.data()), std::streamsize(ref.frames.size() * sizeof(RefFrame)));
        std::ofstream(audio_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(ref.audio.data()), std::streamsize(ref.audio.size() * sizeof(float)));
        _exit(code == 0 ? 0 : 1);
    }
    EXPECT_EQ(wait_exit(pid), 0);
    Reference ref;
    std::string f = read_text(frames_path), a = read_text(audio_path);
    ref.frames.resize(f.size() / sizeof(RefFrame));
    std::memcpy(ref.frames.data(), f.data(), ref.frames.size() * sizeof(RefFrame));
    ref.audio.resize(a.size() / sizeof(float));
    std::memcpy(ref.audio.data(), a.data(), ref.audio.size() * sizeof(float));
    return ref;
}

// The stream part's layers draw from the clock: an edge there is a step of a region's luminance
// from one millisecond to the next, the region steady for 20 ms before it and past the step's
// first tenth for 8 ms after and changing little in the millisecond after it, which the recording
// can time to the grabber's frame whatever the phase of the show's frame that first shows it.
struct Event {
    double audio_pos;  // where in the offline audio its moment is heard (output frames)
    int region;
    float before, after;
    int clock_ms;
};

std::vector<Event> find_events(const Reference& ref, int part, int until_ms) {
    std::vector<Event> events;
    const auto& fr = ref.frames;
    const int quiet = 20, hold = 8;
    double last_at = -1e18;
    for (size_t i = quiet + 1; i + quiet < fr.size(); ++i) {
        if (fr[i].part != part || fr[i - quiet - 1].part != part || fr[i + quiet].part != part) continue;
        if (fr[i].clock_ms > until_ms - 500) break;
        // The region with the largest such step.
        int best = -1;
        float best_step = 0;
        for (int g = 0; g < regions; ++g) {
            size_t r = size_t(g);
            float before = fr[i - 1].luma[r], step = fr[i].luma[r] - before;
            if (std::fabs(step) < 6 || std::fabs(step) <= std::fabs(best_step)) continue;
            bool steady = true;
            for (size_t j = i - quiet; j < i && steady; ++j) steady = std::fabs(fr[j].luma[r] - before) < 0.05f * std::fabs(step);
            for (size_t j = i; j <= i + hold && steady; ++j) steady = (fr[j].luma[r] - before) / step > 0.1f;
            // A step, not the start of a ramp, which the show's frames would sample anywhere (some
            // ramps hold each level for two milliseconds).
            for (size_t j = i + 1; j <= i + 4 && steady; ++j) steady = std::fabs(fr[j].luma[r] - fr[i].luma[r]) < 0.25f * std::fabs(step);
            if (!steady) continue;
            best = g;
            best_step = step;
        }
        if (best < 0) continue;
        double pos = 0.5 * double(fr[i - 1].heard + fr[i].heard);
        if (pos - last_at < 0.08 * rate) continue;
        last_at = pos;
        size_t r = size_t(best);
        events.push_back({pos, best, fr[i - 1].luma[r], fr[i].luma[r], fr[i].clock_ms});
    }
    return events;
}

// The module part's effects step once a frame (a card flash fades over fifteen frames, whatever
// their length), so its pictures are those of a run at the show's 60 frames a second; the moment
// of each edge there is the start of the row it comes with, taken to the millisecond from a run
// at 1000 frames a second. An edge is a step between two frames where a new row begins, the two
// frames before it alike and the next frame still past a quarter of the step.
std::vector<Event> find_row_events(const Reference& at60, const Reference& at1000, int until_ms) {
    const int part = int(RunPart::module);
    std::vector<std::pair<int, double>> row_starts;  // order * 256 + row, output frame
    const auto& fine = at1000.frames;
    for (size_t i = 1; i < fine.size(); ++i)
        if (fine[i].part == part && (fine[i - 1].part != part || fine[i].order != fine[i - 1].order || fine[i].row != fine[i - 1].row))
            row_starts.emplace_back(fine[i].order * 256 + fine[i].row, 0.5 * double(fine[i - 1].heard + fine[i].heard));
    std::vector<Event> events;
    const auto& fr = at60.frames;
    for (size_t i = 3; i + 1 < fr.size(); ++i) {
        if (fr[i].part != part || fr[i - 3].part != part || fr[i + 1].part != part) continue;
        if (fr[i].clock_ms > until_ms - 500) break;
        if (fr[i].order == fr[i - 1].order && fr[i].row == fr[i - 1].row) continue;
        int best = -1;
        float best_step = 0;
        for (int g = 0; g < regions; ++g) {
            size_t r = size_t(g);
            float before = fr[i - 1].luma[r], step = fr[i].luma[r] - before;
            if (std::fabs(step) < 6 || std::fabs(step) <= std::fabs(best_step)) continue;
            bool steady = std::fabs(fr[i - 2].luma[r] - before) < 0.05f * std::fabs(step) &&
                          std::fabs(fr[i - 3].luma[r] - before) < 0.05f * std::fabs(step) &&
                          (fr[i + 1].luma[r] - before) / step > 0.25f;
            if (!steady) continue;
            best = g;
            best_step = step;
        }
        if (best < 0) continue;
        int key = fr[i].order * 256 + fr[i].row;
        double pos = -1;
        for (const auto& [k, at] : row_starts)
            if (k == key) pos = at;  // the last start of that row before this frame
        if (pos < 0 || pos > double(fr[i].heard)) continue;
        size_t r = size_t(best);
        events.push_back({pos, best, fr[i - 1].luma[r], fr[i].luma[r], fr[i].clock_ms});
    }
    return events;
}

// ---------------------------------------------------------------- the recording

struct Recording {
    std::vector<double> frame_time;  // s, the grabber's time of each frame
    std::vector<Lumas> luma;
    double audio_start = 0;  // s, same time base
    double audio_step = 1.0 / rate;  // s a sample
    std::vector<float> audio;  // mono
};

std::string capture_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

Recording read_recording(const std::string& file) {
    Recording r;
    std::istringstream times(capture_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                            quoted(file)));
    for (std::string line; std::getline(times, line);)
        if (!line.empty()) r.frame_time.push_back(std::atof(line.c_str()));
    std::string video = capture_output("ffmpeg -v error -i " + quoted(file) + " -map 0:v -fps_mode passthrough -f rawvideo -");
    size_t frame_bytes = size_t(grab_w * grab_h * 3);
    size_t frames = std::min(video.size() / frame_bytes, r.frame_time.size());
    r.frame_time.resize(frames);
    for (size_t k = 0; k < frames; ++k) {
        const auto* p = reinterpret_cast<const uint8_t*>(video.data() + k * frame_bytes);
        double sum[regions] = {};
        for (int y = 0; y < grab_h; ++y)
            for (int x = 0; x < grab_w; ++x) {
                const uint8_t* q = p + 3 * (y * grab_w + x);
                double v = 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
                sum[0] += v;
                sum[region_of(x, y, grab_w, grab_h)] += v;
            }
        Lumas l;
        l[0] = float(sum[0] / (grab_w * grab_h));
        for (int g = 1; g < regions; ++g) l[size_t(g)] = float(sum[g] / (grab_w * grab_h / 16));
        r.luma.push_back(l);
    }
    // The grabber stamps each packet with the time it was read less the server's latency, through
    // a filter that takes seconds to settle; the samples themselves come at the sink's steady
    // rate, which the real-time clock's corrections can make differ from it by a fraction of a
    // per mille. So sample i is at audio_start + i * audio_step: a straight line fitted to the
    // settled packets' stamps.
    std::istringstream packets(capture_output("ffprobe -v error -select_streams a:0 -show_entries "
                                              "packet=pts_time,duration_time -of csv=p=0 " + quoted(file)));
    std::vector<std::pair<double, double>> stamps;  // samples before the packet, its stamp
    double samples = 0;
    for (std::string line; std::getline(packets, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
        if (samples > 8.0 * rate) stamps.emplace_back(samples, pts);
        samples += std::round(duration * rate);
    }
    if (stamps.size() > 10) {
        double x0 = stamps[0].first, y0 = stamps[0].second, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [x, y] : stamps) {
            sx += x - x0;
            sy += y - y0;
            sxx += (x - x0) * (x - x0);
            sxy += (x - x0) * (y - y0);
        }
        double n = double(stamps.size());
        r.audio_step = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        r.audio_start = y0 + (sy - r.audio_step * sx) / n - r.audio_step * x0;
    }
    std::string pcm = capture_output("ffmpeg -v error -i " + quoted(file) + " -map 0:a -f s16le -ac 2 -");
    size_t n = pcm.size() / 4;
    r.audio.resize(n);
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    for (size_t i = 0; i < n; ++i) r.audio[i] = float((s[2 * i] + s[2 * i + 1]) / 65536.0);
    return r;
}

// ffmpeg recording screen and monitor until stop().
struct Recorder {
    pid_t pid = -1;
    std::string file;
    // grab: the part of the screen that shows the picture, "WxH" at x, y.
    Recorder(const XServer& x, const PulseServer& pulse, const std::string& out, const std::string& log,
             const std::string& grab = "320x240", int at_x = 0, int at_y = 0)
        : file(out) {
        pid = spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-thread_queue_size", "4096", "-f", "x11grab",
                     "-draw_mouse", "0", "-framerate", std::to_string(grab_fps), "-video_size", grab, "-i",
                     x.name + "+" + std::to_string(at_x) + "," + std::to_string(at_y),
                     "-thread_queue_size", "4096", "-f", "pulse", "-sample_rate", "44100", "-channels", "2",
                     "-fragment_size", "1764", "-i", "show.monitor", "-map", "0:v", "-vf",
                     "scale=" + std::to_string(grab_w) + ":" + std::to_string(grab_h) + ":flags=area,format=rgb24",
                     "-c:v", "rawvideo", "-fps_mode", "passthrough", "-map", "1:a", "-c:a", "pcm_s16le", "-copyts", "-f",
                     "nut", out},
                    pulse.env(), log);
        // ffmpeg has both inputs open once the file has grown past its header.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (fs::exists(out) && fs::file_size(out) > 100000) break;
        }
    }
    int stop() {
        kill(pid, SIGINT);
        return wait_exit(pid);
    }
};

// ---------------------------------------------------------------- analysis

struct Figures {
    int n = 0;
    double mean = 0, sd = 0, min = 0, max = 0, within12 = 0, within_frame = 0;
};

Figures figures_of(const std::vector<double>& ms) {
    Figures f;
    f.n = int(ms.size());
    if (ms.empty()) return f;
    for (double v : ms) f.mean += v;
    f.mean /= f.n;
    for (double v : ms) f.sd += (v - f.mean) * (v - f.mean);
    f.sd = std::sqrt(f.sd / f.n);
    f.min = *std::min_element(ms.begin(), ms.end());
    f.max = *std::max_element(ms.begin(), ms.end());
    for (double v : ms) {
        f.within12 += std::fabs(v) <= 12;
        f.within_frame += std::fabs(v) <= 1000.0 / 60;
    }
    f.within12 = 100 * f.within12 / f.n;
    f.within_frame = 100 * f.within_frame / f.n;
    return f;
}

std::string describe(const Figures& f) {
    char line[200];
    std::snprintf(line, sizeof line, "%d events, mean %+.1f ms, sd %.1f, %+.1f to %+.1f, %.0f%% within 12 ms, %.0f%% within a frame",
                  f.n, f.mean, f.sd, f.min, f.max, f.within12, f.within_frame);
    return line;
}

// The chain's offset: flash onset minus click onset, over the stimulus at the recording's start.
std::vector<double> chain_offsets(const Recording& r, double until) {
    std::vector<double> clicks, flashes, out;
    int quiet = 0;
    for (size_t i = 0; i < r.audio.size(); ++i) {
        double t = r.audio_start + double(i) * r.audio_step;
        if (t > until) break;
        if (std::fabs(r.audio[i]) > 0.1f && quiet > rate / 10) clicks.push_back(t);
        quiet = std::fabs(r.audio[i]) > 0.01f ? 0 : quiet + 1;
    }
    for (size_t k = 1; k < r.luma.size() && r.frame_time[k] < until; ++k)
        if (r.luma[k][0] > 128 && r.luma[k - 1][0] <= 128) flashes.push_back(r.frame_time[k]);
    for (double c : clicks) {
        double best = 1e9;
        for (double f : flashes)
            if (std::fabs(f - c) < std::fabs(best)) best = f - c;
        if (std::fabs(best) < 0.1) out.push_back(best * 1000);
    }
    return out;
}

// The recording's audio sample matching offline sample 0 near `pos` (offline frames): first by
// the loudness envelopes at 100 a second, then sample by sample.
int64_t align(const std::vector<float>& off, const std::vector<float>& rec, int64_t pos, int64_t rec_from,
              int64_t rec_to = INT64_MAX) {
    const int hop = rate / 100;
    auto envelope = [&](const std::vector<float>& a, int64_t from, int64_t count) {
        std::vector<double> e;
        for (int64_t k = 0; k < count; ++k) {
            double s = 0;
            for (int64_t i = from + k * hop; i < from + (k + 1) * hop && i < int64_t(a.size()); ++i) s += std::fabs(a[size_t(i)]);
            e.push_back(s);
        }
        return e;
    };
    std::vector<double> eo = envelope(off, pos, 300);
    std::vector<double> er = envelope(rec, rec_from, (std::min<int64_t>(int64_t(rec.size()), rec_to) - rec_from) / hop);
    double best = -1;
    int64_t best_k = 0;
    for (size_t k = 0; k + eo.size() <= er.size(); ++k) {
        double dot = 0, nr = 0;
        for (size_t i = 0; i < eo.size(); ++i) {
            dot += eo[i] * er[k + i];
            nr += er[k + i] * er[k + i];
        }
        double c = nr > 0 ? dot / std::sqrt(nr) : 0;
        if (c > best) {
            best = c;
            best_k = int64_t(k);
        }
    }
    int64_t coarse = rec_from + best_k * hop - pos;  // rec index = off index + lag
    double best_fine = -1e300;
    int64_t lag = coarse;
    const int64_t span = rate;
    for (int64_t d = -2 * hop; d <= 2 * hop; ++d) {
        double dot = 0;
        for (int64_t i = pos; i < pos + span; ++i) {
            int64_t j = i + coarse + d;
            if (j < 0 || j >= int64_t(rec.size())) continue;
            dot += double(off[size_t(i)]) * rec[size_t(j)];
        }
        if (dot > best_fine) {
            best_fine = dot;
            lag = coarse + d;
        }
    }
    return lag;
}

double correlation(const std::vector<float>& off, const std::vector<float>& rec, int64_t from, int64_t to, int64_t lag) {
    double dot = 0, no = 0, nr = 0;
    for (int64_t i = from; i < to; ++i) {
        int64_t j = i + lag;
        if (j < 0 || j >= int64_t(rec.size()) || i >= int64_t(off.size())) break;
        dot += double(off[size_t(i)]) * rec[size_t(j)];
        no += double(off[size_t(i)]) * off[size_t(i)];
        nr += double(rec[size_t(j)]) * rec[size_t(j)];
    }
    return no > 0 && nr > 0 ? dot / std::sqrt(no * nr) : 0;
}

struct Section {
    const char* name;
    bool skip_stream;
    int until_ms;  // of the part's clock
};

// One recording: a section at a latency; with move_at_ms (of the part's clock), the show's stream
// is moved then to a second output whose latency is longer (by some 100 ms: from 58 to up to
// 169 ms), and only what comes after is judged.
struct Case {
    std::string name;
    const Section* section;
    std::vector<std::string> env;
    int move_at_ms = 0;
    int asked_ms = 0;  // the picture offset asked for (YULEREEL_AV_OFFSET_MS), which is taken off
    std::string page = {};  // the web page's query, played in Chromium in place of the native show
    bool windows = false;   // the Windows build under Wine in place of the native show
};

// The Windows build's show (YULEREEL_SYNC_WINDOWS_EXE, tests/windows/check sets it) and what its
// cases lack here, or empty.
std::string windows_exe() {
    const char* v = std::getenv("YULEREEL_SYNC_WINDOWS_EXE");
    return v && *v ? v : "";
}
std::string windows_missing() {
    if (windows_exe().empty()) return "YULEREEL_SYNC_WINDOWS_EXE names no yulereel.exe";
    if (!fs::exists(windows_exe())) return windows_exe() + " does not exist";
    if (std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") != 0)
        return "Wine is not installed";
    return "";
}

// Wine's settings for a case's prefix: its PulseAudio driver (a client of the case's server, as
// the native show is) and no debug output.
std::vector<std::string> wine_env(const std::string& prefix) {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

// A Wine prefix set up once for the Windows cases; each copies it, so each has a Wine server of
// its own and ends its own show.
void make_wine_template(const std::string& prefix) {
    if (fs::exists(prefix + "/.ready")) return;
    fs::remove_all(prefix);
    std::string env;
    for (const std::string& e : wine_env(prefix)) env += e + " ";
    // No X server or sound server for the set-up: none is asked for yet.
    int made = std::system((env + "DISPLAY= wineboot -i >/dev/null 2>&1; " + env +
                            "wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Audio /t REG_SZ /d pulse /f >/dev/null 2>&1 && " +
                            env + "wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 && " +
                            env + "wineserver -w").c_str());
    EXPECT_EQ(made, 0) << "setting up the Wine prefix " << prefix;
    if (made == 0) std::ofstream(prefix + "/.ready") << "\n";
}

// The built site and what plays it (tests/web/sync-play.mjs with its playwright-core).
std::string site_dir() {
    const char* v = std::getenv("YULEREEL_SYNC_SITE");
    return v && *v ? v : std::string(YULEREEL_SOURCE_DIR) + "/build-web/site";
}
const std::string page_player = std::string(YULEREEL_SOURCE_DIR) + "/tests/web/sync-play.mjs";

// What the page's cases lack here, or empty.
std::string page_missing() {
    if (access("/usr/bin/chromium", X_OK) != 0) return "Chromium (/usr/bin/chromium) is not installed";
    if (!fs::exists(site_dir() + "/yulereel.wasm.gz")) return "the site is not built (make web, or YULEREEL_SYNC_SITE)";
    if (!fs::exists(std::string(YULEREEL_SOURCE_DIR) + "/tests/web/node_modules/playwright-core"))
        return "tests/web/node_modules is not installed (npm ci in tests/web)";
    if (std::system("node --version >/dev/null 2>&1") != 0) return "node is not installed";
    return "";
}

// What is judged after a move: from this long after it, once the picture has caught up.
const int settle_ms = 2000;
// The page's picture grows once the keys' help has left the bar, 6 s after it first shows; the
// part's clock is past this then.
const int page_settled_ms = 5000;

struct Prepared {
    Reference ref;
    std::vector<Event> events;
    int64_t part_start = -1;
};

// The offline render of a section and its sharp events.
Prepared prepare(const Section& s, const std::string& scratch) {
    Prepared p;
    fs::create_directories(scratch);
    p.ref = render_reference(s.skip_stream, s.until_ms, 1000, scratch);
    int part = s.skip_stream ? int(RunPart::module) : int(RunPart::stream);
    if (s.skip_stream) {
        Reference at60 = render_reference(true, s.until_ms, 60, scratch);
        p.events = find_row_events(at60, p.ref, s.until_ms);
    } else {
        p.events = find_events(p.ref, part, s.until_ms);
    }
    // The stream part has eight such edges (most of its changes are fades and ramps).
    EXPECT_GE(p.events.size(), 8u) << s.name;
    for (const RefFrame& f : p.ref.frames)
        if (f.part == part && p.part_start < 0) p.part_start = f.heard - int64_t(f.clock_ms) * rate / 1000;
    return p;
}

// The page in Chromium, in an X server and a sound server of its own: where the page lays the
// picture out is asked first (a run that ends once the layout has settled), then only that part
// of the screen is recorded, through the stimulus and the page played until the section ends.
void record_page(const Case& c, const std::string& scratch) {
    XServer x("660x260x24", false);
    PulseServer pulse;
    EXPECT_FALSE(x.name.empty()) << c.name;
    EXPECT_TRUE(pulse.ready) << c.name;
    if (x.name.empty() || !pulse.ready) return;
    if (c.move_at_ms) {
        // The same second output as the native show's (see record).
        EXPECT_EQ(pulse.run("pactl load-module module-tunnel-sink server=unix:" + pulse.dir +
                            "/pulse/native sink=show sink_name=longer >/dev/null"), 0);
    }
    std::vector<std::string> env = pulse.env();
    env.push_back("DISPLAY=" + x.name);
    env.insert(env.end(), c.env.begin(), c.env.end());
    const char* part = c.section->skip_stream ? "module" : "stream";
    std::string layout_log = scratch + "/layout.txt", show_log = scratch + "/show.txt";
    EXPECT_EQ(wait_exit(spawn({"node", page_player, site_dir(), c.page, part, "0"}, env, layout_log)), 0) << c.name;
    int px = 0, py = 0, pw = 0, ph = 0;
    std::string text = read_text(layout_log);
    size_t at = text.find("picture ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "picture %d %d %d %d", &px, &py, &pw, &ph);
    EXPECT_GT(pw, 100) << c.name << ": where the picture lies: " << text;
    if (pw <= 100) return;
    std::string file = scratch + "/recording.nut", log = scratch + "/log.txt";
    Recorder rec(x, pulse, file, log, std::to_string(pw) + "x" + std::to_string(ph), px, py);
    EXPECT_EQ(wait_exit(spawn({YULEREEL_STIMULUS, "20"}, env, log)), 0) << c.name;
    double stimulus_end = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::ofstream(scratch + "/stimulus_end") << std::fixed << stimulus_end << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(wait_exit(spawn({"node", page_player, site_dir(), c.page, part, std::to_string(c.section->until_ms),
                               std::to_string(c.move_at_ms)},
                              env, show_log)),
              0)
        << c.name << read_text(show_log);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int ended = rec.stop();
    EXPECT_TRUE(ended == 0 || ended == 255) << ended << read_text(log);
}

// The live run, in a private X server and sound server of its own: the stimulus, then the show,
// screen and sound recorded throughout. YULEREEL_SYNC_REUSE=1 keeps a recording a previous run
// left (for work on the analysis).
void record(const Case& c, const std::string& scratch) {
    std::string file = scratch + "/recording.nut", show_log = scratch + "/show.txt";
    const char* reuse = std::getenv("YULEREEL_SYNC_REUSE");
    if (reuse && *reuse == '1' && fs::exists(file)) return;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (!c.page.empty()) return record_page(c, scratch);
    XServer x("320x240x24", false);
    PulseServer pulse;
    EXPECT_FALSE(x.name.empty()) << c.name;
    EXPECT_TRUE(pulse.ready) << c.name;
    if (x.name.empty() || !pulse.ready) return;
    if (c.move_at_ms) {
        // A tunnel back into the same server: a stream of its own, a tenth of a second long, into
        // the recorded sink, which its sink reports, as a network speaker would.
        EXPECT_EQ(pulse.run("pactl load-module module-tunnel-sink server=unix:" + pulse.dir +
                            "/pulse/native sink=show sink_name=longer >/dev/null"), 0);
    }
    std::string log = scratch + "/log.txt";
    std::vector<std::string> env = pulse.env();
    env.push_back("DISPLAY=" + x.name);
    std::vector<std::string> wine;
    if (c.windows) {
        // The case's own copy of the prepared prefix, its Wine server kept running from before
        // the recording, so that the show starts as quickly as a second run on Windows would.
        std::string prefix = scratch + "/wine";
        wine = wine_env(prefix);
        // Hard links for the 700 MB of the Windows folder, which Wine only reads; the files at
        // the top, which it writes (the registry, where its server lives), copied.
        std::string from = std::string(YULEREEL_BINARY_DIR) + "/sync_test/wine-template";
        EXPECT_EQ(std::system(("cp -al '" + from + "' '" + prefix + "' && find '" + from + "' -maxdepth 1 -type f " +
                               "-exec cp --remove-destination -a {} '" + prefix + "'/ ';'").c_str()), 0);
        std::vector<std::string> wenv = env;
        wenv.insert(wenv.end(), wine.begin(), wine.end());
        wait_exit(spawn({"wineserver", "-p"}, wenv, log));
        EXPECT_EQ(wait_exit(spawn({"wine", "cmd", "/c", "exit"}, wenv, log)), 0) << c.name;
    }
    Recorder rec(x, pulse, file, log);

    pid_t stim = spawn({YULEREEL_STIMULUS, "20"}, env, log);
    EXPECT_EQ(wait_exit(stim), 0) << c.name;
    // On the grabber's clock (the system's real time).
    double stimulus_end = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::ofstream(scratch + "/stimulus_end") << std::fixed << stimulus_end << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<std::string> run_env = env;
    run_env.insert(run_env.end(), {"YULEREEL_MODE=lo", "YULEREEL_STATS=1"});
    run_env.insert(run_env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> argv = {show_binary(), c.section->skip_stream ? "s" : ""};
    if (c.windows) {
        run_env.insert(run_env.end(), wine.begin(), wine.end());
        argv = {"wine", windows_exe(), c.section->skip_stream ? "s" : ""};
    }
    pid_t show = spawn(argv, run_env, show_log);
    // The pause, the preparations and the section, then a termination request.
    auto began = std::chrono::steady_clock::now();
    if (c.move_at_ms) {
        std::this_thread::sleep_until(began + std::chrono::milliseconds(2500 + c.move_at_ms));
        // The show's stream among the tunnel's own.
        std::string prefix;
        for (const std::string& e : pulse.env()) prefix += e + " ";
        std::istringstream inputs(capture_output(prefix + "pactl list sink-inputs"));
        std::string index, current;
        for (std::string line; std::getline(inputs, line);) {
            if (line.rfind("Sink Input #", 0) == 0) current = line.substr(12);
            if (line.find("application.name = \"yulereel\"") != std::string::npos) index = current;
        }
        EXPECT_FALSE(index.empty()) << c.name;
        EXPECT_EQ(pulse.run("pactl move-sink-input " + index + " longer"), 0) << c.name;
    }
    if (c.windows) {
        std::this_thread::sleep_until(began + std::chrono::milliseconds(2500 + c.section->until_ms / 2));
        std::string prefix;
        for (const std::string& e : pulse.env()) prefix += e + " ";
        std::ofstream(scratch + "/sink-input.txt") << capture_output(prefix + "pactl list sink-inputs | grep -E 'Sink Input|application.name|Latency'");
    }
    // Wine takes up to a second more to start the show.
    std::this_thread::sleep_until(began + std::chrono::milliseconds(2500 + (c.windows ? 1500 : 0) + c.section->until_ms));
    if (c.windows) {
        // Windows' own request (a close message to the show's windows), as a session's end sends.
        std::string image = fs::path(windows_exe()).filename().string();
        EXPECT_EQ(wait_exit(spawn({"wine", "taskkill", "/im", image}, run_env, log)), 0) << c.name;
    } else {
        kill(show, SIGTERM);
    }
    EXPECT_EQ(wait_exit(show), 0) << c.name;
    if (c.windows) {
        wait_exit(spawn({"wineserver", "-k"}, run_env, log));
        fs::remove_all(scratch + "/wine");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int ended = rec.stop();
    EXPECT_TRUE(ended == 0 || ended == 255) << ended << read_text(log);  // 255: stopped by the signal
}

struct Result {
    Figures chain, show;
    double corr = 0;
    double moved_ms = 0;  // how much later the music was heard after the move
    std::string stats;
};

// Picture minus sound and the music's likeness, from a recording and the offline render.
Result analyse(const Case& c, const Prepared& p, const std::string& scratch) {
    Result res;
    const Section& s = *c.section;
    const Reference& ref = p.ref;
    std::string file = scratch + "/recording.nut";
    res.stats = read_text(scratch + "/show.txt");
    double stim_end = std::atof(read_text(scratch + "/stimulus_end").c_str());
    Recording r = read_recording(file);
    EXPECT_GT(r.luma.size(), 1000u) << c.name;
    EXPECT_GT(r.audio.size(), size_t(rate * 10)) << c.name;
    if (r.luma.size() < 1000 || r.audio.size() < size_t(rate * 10)) return res;

    // The stimulus is over before the show's window appears.
    std::vector<double> chain = chain_offsets(r, stim_end + 0.2);
    res.chain = figures_of(chain);
    EXPECT_GE(res.chain.n, 15) << c.name << ": clicks and flashes matched";
    if (chain.empty()) return res;

    // Where the offline audio lies in the recording: aligned on the part's first seconds of sound.
    auto loud_from = [&](int64_t at) {
        while (at < int64_t(ref.audio.size()) && std::fabs(ref.audio[size_t(at)]) < 0.01f) ++at;
        return at;
    };
    int64_t rec_from = int64_t((stim_end + 0.5 - r.audio_start) / r.audio_step);
    int64_t lag = align(ref.audio, r.audio, loud_from(p.part_start), std::max<int64_t>(rec_from, 0));
    // What is judged: the whole section, or what follows the move, aligned again there (the
    // music comes later by the latency added, and nothing of it may be lost).
    int judged_from_ms = 0;
    int64_t judged_from = p.part_start;
    if (c.move_at_ms) {
        judged_from_ms = c.move_at_ms + settle_ms;
        judged_from = p.part_start + int64_t(judged_from_ms) * rate / 1000;
        int64_t at = loud_from(judged_from);
        int64_t moved = align(ref.audio, r.audio, at, at + lag - rate / 2, at + lag + 5 * rate);
        res.moved_ms = double(moved - lag) * 1000.0 / rate;
        lag = moved;
    }
    // Up to the termination request, which ends the sound mid-block (what the server still held
    // then is never played: half a second before the recorded sound ends).
    int64_t part_end = p.part_start + int64_t(s.until_ms - 200) * rate / 1000;
    int64_t last = int64_t(r.audio.size()) - 1;
    while (last > 0 && std::fabs(r.audio[size_t(last)]) < 1e-3f) --last;
    part_end = std::min(part_end, last - lag - rate / 2);
    res.corr = correlation(ref.audio, r.audio, judged_from, part_end, lag);

    std::vector<Event> events;
    for (const Event& e : p.events)
        if (e.clock_ms >= judged_from_ms && (c.page.empty() || e.clock_ms >= page_settled_ms)) events.push_back(e);

    // A show frame appears at once, between two of the grabber's frames: a jump of the step's
    // sign (half of it may land in the next frame when the grab catches the present mid-way).
    // Card flashes come a row apart, so an event could be taken for its neighbour: the events
    // with nothing in the 300 ms before them give the offset first (the earliest jump near each
    // is its own), then every event is looked for within 50 ms of that.
    auto onset = [&](const Event& e, double from, double to, bool earliest) {
        float step = e.after - e.before, sign = step > 0 ? 1.0f : -1.0f;
        // The grabber's times are seconds of the real-time clock, so nothing found is -1.
        double best = -1, centre = 0.5 * (from + to);
        for (size_t k = 1; k + 1 < r.luma.size(); ++k) {
            double t = r.frame_time[k];
            if (t < from) continue;
            if (t > to) break;
            size_t g = size_t(e.region);
            bool jump = (r.luma[k][g] - r.luma[k - 1][g]) * sign >= 0.1f * std::fabs(step) &&
                        (r.luma[k + 1][g] - r.luma[k - 1][g]) * sign >= 0.25f * std::fabs(step);
            if (!jump) continue;
            if (earliest) return t;
            if (best < 0 || std::fabs(t - centre) < std::fabs(best - centre)) best = t;
        }
        return best;
    };
    auto expected_at = [&](const Event& e) {
        return r.audio_start + (e.audio_pos + double(lag)) * r.audio_step + res.chain.mean / 1000;
    };
    std::vector<double> first;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && events[i].audio_pos - events[i - 1].audio_pos < 0.3 * rate) continue;
        double expected = expected_at(events[i]);
        double t = onset(events[i], expected - 0.25, expected + 0.25, true);
        if (t > 0) first.push_back(t - expected);
    }
    EXPECT_GE(first.size(), 3u) << c.name << ": events with a quiet picture before them";
    if (first.empty()) first.push_back(0);
    std::nth_element(first.begin(), first.begin() + first.size() / 2, first.end());
    double rough = first[first.size() / 2];
    std::vector<double> errors;
    // Every event and what was found, for a look by eye.
    std::ofstream table(scratch + "/events.tsv");
    table << "clock_ms\tregion\tbefore\tafter\theard_s\tpicture_minus_sound_ms\n";
    for (const Event& e : events) {
        double expected = expected_at(e);
        double t = onset(e, expected + rough - 0.05, expected + rough + 0.05, false);
        if (t > 0) errors.push_back((t - expected) * 1000 - c.asked_ms);
        table << e.clock_ms << '\t' << e.region << '\t' << e.before << '\t' << e.after << '\t'
              << expected - res.chain.mean / 1000 - r.frame_time[0] << '\t';
        if (t > 0) table << (t - expected) * 1000 - c.asked_ms;
        table << '\n';
    }
    res.show = figures_of(errors);
    EXPECT_GE(res.show.n, int(events.size() * 9 / 10)) << c.name << ": events found in the recording of " << events.size();
    return res;
}


const Section module_section{"module", true, 40000}, stream_section{"stream", false, 110500};

// Records the cases side by side, each with an X server and a sound server of its own, then
// judges each. optional: the page's or the Windows build's cases (skipped, not failed, where
// YULEREEL_SYNC_ONLY picks none).
void measure(const std::vector<Case>& cases, bool optional) {
    const Section& module = module_section;
    const Section& stream = stream_section;
    const std::string root = std::string(YULEREEL_BINARY_DIR) + "/sync_test";
    auto scratch_of = [&](const Case& c) {
        std::string name;
        for (char ch : c.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        return root + "/" + name;
    };
    // YULEREEL_SYNC_ONLY=text measures only the cases whose names hold it.
    const char* only = std::getenv("YULEREEL_SYNC_ONLY");
    std::vector<const Case*> chosen;
    for (const Case& c : cases)
        if (!only || c.name.find(only) != std::string::npos) chosen.push_back(&c);
    if (chosen.empty()) {
        if (optional) GTEST_SKIP() << "no case's name holds " << only;
        FAIL() << "no case's name holds " << only;
    }
    auto wanted = [&](const Section* s) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Case* c) { return c->section == s; });
    };
    if (std::any_of(chosen.begin(), chosen.end(), [](const Case* c) { return c->windows; })) {
        fs::create_directories(root);
        make_wine_template(root + "/wine-template");
    }
    // The offline renders first: they fork, which is simplest before any thread runs.
    Prepared prepared_module, prepared_stream;
    if (wanted(&module)) prepared_module = prepare(module, root + "/reference-module");
    if (wanted(&stream)) prepared_stream = prepare(stream, root + "/reference-stream");
    // The machine's load beside the figures: an underrun or a late frame on a busy machine is
    // told apart from one on an idle one.
    auto load = [] {
        std::string l = read_text("/proc/loadavg");
        return l.substr(0, l.find(' ', l.find(' ', l.find(' ') + 1) + 1));
    };
    std::string load_before = load();
    std::vector<std::thread> recordings;
    for (const Case* c : chosen) recordings.emplace_back([c, &scratch_of] { record(*c, scratch_of(*c)); });
    for (std::thread& t : recordings) t.join();
    std::printf("load average (1, 5, 15 min) before the recordings %s, after %s\n", load_before.c_str(), load().c_str());
    for (const Case* cp : chosen) {
        const Case& c = *cp;
        const Prepared& p = c.section == &module ? prepared_module : prepared_stream;
        Result r = analyse(c, p, scratch_of(c));
        std::printf("[%s] chain offset %s\n", c.name.c_str(), describe(r.chain).c_str());
        std::printf("[%s] picture minus sound%s: %s; music correlation %.4f", c.name.c_str(),
                    c.asked_ms ? " less the offset asked" : "", describe(r.show).c_str(), r.corr);
        if (c.move_at_ms) std::printf("; the move delayed the music by %.1f ms", r.moved_ms);
        std::printf("\n%s", c.page.empty() ? r.stats.c_str() : "");
        if (c.windows) {
            // What the server made of the Wine stream while it played (read at the part's middle).
            std::printf("%s", read_text(scratch_of(c) + "/sink-input.txt").c_str());
        }
        std::fflush(stdout);
        EXPECT_NEAR(r.show.mean, 0, 5) << c.name;
        // The page moved to a longer output meets 95 % in most runs, and 94 % in about one in
        // four (a mean of +3 ms, Chromium's way to the screen, with a wider spread after the
        // move): held here to 90 %, so a run that lost the latency's change still fails.
        EXPECT_GE(r.show.within12, !c.page.empty() && c.move_at_ms ? 90 : 95) << c.name;
        EXPECT_GE(r.corr, 0.9995) << c.name;
        EXPECT_LT(r.chain.sd, 3) << c.name << ": the chain's own offset should be steady";
        if (!c.page.empty() || c.windows) continue;
        // The show's own client of the server played, and (but for the move, which the server
        // makes with a gap) never ran dry.
        EXPECT_NE(r.stats.find("sound through pulse, latency"), std::string::npos) << c.name;
        if (!c.move_at_ms) {
            EXPECT_NE(r.stats.find(" 0 underruns"), std::string::npos) << c.name;
        }
    }
}

}  // namespace

// Both parts at the server's default latency and at 200 ms, the module part moved to a longer
// output mid-way, and the module part with the user's offset (judged less what was asked). The module part's first 40 s hold some eighty card flashes; the stream part's
// sharp edges come after its first 38 s, so it plays whole. The recordings run side by side,
// each with an X server and a sound server of its own, so the whole takes as long as the
// longest (about three minutes).
TEST(SyncAsHeard, BothPartsAtEachLatencyAndAfterTheOutputChanges) {
    const Section& module = module_section;
    const Section& stream = stream_section;
    const std::vector<std::string> at200 = {"PULSE_LATENCY_MSEC=200"};
    const std::vector<Case> cases = {
        {"default latency, module part", &module, {}},
        {"default latency, stream part", &stream, {}},
        {"200ms latency, module part", &module, at200},
        {"200ms latency, stream part", &stream, at200},
        {"moved at 15 s to a longer output, module part", &module, {}, 15000},
        // The user's offset, end to end: the picture that much later.
        {"YULEREEL_AV_OFFSET_MS=40, module part", &module, {"YULEREEL_AV_OFFSET_MS=40"}, 0, 40},
    };
    measure(cases, false);
}

// The web page the same way: Chromium with a window on the X server, its sound through the
// sound server, the module part's first 40 s and the whole stream part at the server's default
// latency and with PULSE_LATENCY_MSEC=200, the module part moved to the longer output mid-way,
// and with ?av-offset=40.
TEST(SyncAsHeard, ThePageInChromiumAtEachLatencyAndAfterTheOutputChanges) {
    std::string missing = page_missing();
    if (!missing.empty()) GTEST_SKIP() << "the page's sync is not measured: " << missing;
    const Section& module = module_section;
    const Section& stream = stream_section;
    const std::vector<std::string> at200 = {"PULSE_LATENCY_MSEC=200"};
    const std::vector<Case> cases = {
        {"page, default latency, module part", &module, {}, 0, 0, "?mode=lo&s"},
        {"page, default latency, stream part", &stream, {}, 0, 0, "?mode=lo"},
        {"page, 200ms latency, module part", &module, at200, 0, 0, "?mode=lo&s"},
        {"page, 200ms latency, stream part", &stream, at200, 0, 0, "?mode=lo"},
        {"page, moved at 15 s to a longer output, module part", &module, {}, 15000, 0, "?mode=lo&s"},
        {"page, ?av-offset=40, module part", &module, {}, 0, 40, "?mode=lo&s&av-offset=40"},
    };
    measure(cases, true);
}

// The Windows build under Wine (its default output: SDL's, through Wine's PulseAudio driver into
// the same server), both parts at the server's default latency and at 200 ms. Skipped where no
// Windows build or no Wine is given; tests/windows/check runs it.
TEST(SyncAsHeard, TheWindowsBuildUnderWineAtEachLatency) {
    std::string missing = windows_missing();
    if (!missing.empty()) GTEST_SKIP() << "the Windows build's sync is not measured: " << missing;
    const Section& module = module_section;
    const Section& stream = stream_section;
    const std::vector<std::string> at200 = {"PULSE_LATENCY_MSEC=200"};
    const std::vector<Case> cases = {
        {"windows, default latency, module part", &module, {}, 0, 0, "", true},
        {"windows, default latency, stream part", &stream, {}, 0, 0, "", true},
        {"windows, 200ms latency, module part", &module, at200, 0, 0, "", true},
        {"windows, 200ms latency, stream part", &stream, at200, 0, 0, "", true},
    };
    measure(cases, true);
}
