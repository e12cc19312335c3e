// yulereel-capture: the real run sequence on the offscreen display and the offline sound, at a
// fixed frame rate, with a log of every presented frame, chosen frames as pictures, the audio as
// a WAV file and, with ffmpeg, a video. Each output has its own file; this one runs the show and
// hands every frame to the outputs asked for.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "backends/offline/offline_sound.h"
#include "backends/offline/offscreen.h"
#include "capture/capture_options.h"
#include "capture/flash_report.h"
#include "capture/frame_files.h"
#include "capture/frame_log.h"
#include "capture/images.h"
#include "capture/output_failure.h"
#include "capture/video_output.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "platform/termination.h"
#include "shell/run.h"

namespace {

struct Capture {
    CaptureOptions options;
    FrameLog log;
    VideoOutput video;
    std::string audio_file;
    ContactSheet sheet;
    FlashAnalysis flash;
    int64_t frames = 0;
    int64_t per_part[4] = {0, 0, 0, 0};
    uint64_t first_frame_ns = 0;
    bool write_failed = false;
};

void on_frame(const OffscreenFrame& f, void* user) {
    Capture& c = *static_cast<Capture*>(user);
    // The mid-gray screen shown while the show starts up belongs to no part. After a failed
    // write nothing more is written; the run is ending.
    if (run_probe.part == RunPart::none || output_has_failed()) return;
    const CaptureOptions& o = c.options;
    int64_t n = c.frames++;
    ++c.per_part[int(run_probe.part)];
    if (n == 0) c.first_frame_ns = offscreen_state().now_ns;
    if (c.log.file) frame_log_add(c.log, n, run_probe, f);
    frame_files_add(c.options, n, run_probe, f);
    if (!o.sheet.empty() && n % o.fps == 0) {
        uint32_t colour = run_probe.part == RunPart::stream ? 0x203080 : run_probe.part == RunPart::fade ? 0x905020 : 0x206030;
        sheet_add(c.sheet, f.pixels, f.width, f.height, f.pitch, f.palette, colour, std::max(0, run_probe.clock_ms) / 100);
    }
    if (!o.flash_report.empty()) {
        if (n == 0) flash_start(c.flash, f.width, f.height, o.fps);
        FlashLabel label{run_part_name(run_probe.part), run_probe.clock_ms, run_probe.scene, run_probe.order, run_probe.row};
        flash_add_frame(c.flash, f.pixels, f.pitch, f.palette, label);
    }
    if (n == 0 && !o.video.empty() && !video_start(c.video, f.width, f.height)) {
        std::fprintf(stderr, "yulereel-capture: cannot start ffmpeg\n");
        c.write_failed = true;
    }
    if (c.video.pipe) video_add_frame(c.video, f);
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
    c.options = capture_options_parse(argc, argv, YULEREEL_VERSION);
    const CaptureOptions& o = c.options;
    // SIGTERM, SIGINT and SIGHUP end the run as Escape would, so every file is closed whole.
    termination_watch();

    if (!o.out.empty() && !frame_log_open(c.log, o.out)) return 1;
    c.video.path = o.video;
    c.video.fps = o.fps;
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
    int code = run_show(o.skip_stream ? "s" : "", o.reduce_flashing ? 1 : 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    double cpu_seconds = double(std::clock() - cpu_began) / CLOCKS_PER_SEC;

    // The lines of the last frames, their hashes still out.
    if (c.log.file) frame_log_flush_hashes(c.log);
    // The WAV is complete now (the run closed the sound), or its last writes failed.
    if (!offline_sound_wav_ok()) output_failed(c.audio_file, offline_sound_wav_error());
    if (!o.sheet.empty() && !output_has_failed() && !sheet_write(c.sheet, o.sheet.c_str())) output_failed(o.sheet, errno);
    if (!o.flash_report.empty() && !output_has_failed() && !flash_write_report(c.flash, o.flash_report.c_str()))
        output_failed(o.flash_report, errno);
    if (!o.video.empty() && c.video.pipe) {
        if (output_has_failed()) {
            video_abandon(c.video);
        } else {
            // The audio started before the pause; the first frame is shown this far into it.
            double offset = double(c.first_frame_ns - offline_sound_started_ns()) / 1e9;
            if (!video_finish(c.video, c.audio_file, offset)) {
                std::fprintf(stderr, "yulereel-capture: ffmpeg could not make %s\n", o.video.c_str());
                c.write_failed = true;
            }
        }
    }
    if (!o.video.empty() && o.wav.empty()) std::remove(c.audio_file.c_str());
    bool terminated = termination_requested() != 0;
    if (terminated) std::fprintf(stderr, "yulereel-capture: ended by a termination request\n");
    int exit_code = code == 0 && !terminated && !c.write_failed && !output_has_failed() ? 0 : 1;
    if (c.log.file) {
        // The run's own code, or 1 for a run cut short here.
        frame_log_close(c.log, code != 0 ? code : exit_code);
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
