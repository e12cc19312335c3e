#include "capture/frame_log.h"

#include <cerrno>
#include <cinttypes>

#include "capture/frame_hasher.h"
#include "capture/output_failure.h"

const char* run_part_name(RunPart p) {
    return p == RunPart::stream ? "stream" : p == RunPart::fade ? "fade" : p == RunPart::module ? "module" : "none";
}

bool frame_log_open(FrameLog& log, const std::string& dir) {
    log.path = dir + "/frames.tsv";
    log.file = std::fopen(log.path.c_str(), "wb");  // the same bytes on every system
    if (!log.file) {
        output_failed(log.path, errno);
        return false;
    }
    std::fputs("frame\tpart\tclock_ms\tscene\torder\trow\tpalette\thash\n", log.file);
    frame_hasher_start(log.file, 0);
    return true;
}

void frame_log_add(FrameLog& log, int64_t n, const RunProbe& probe, const OffscreenFrame& f) {
    char head[160];
    std::snprintf(head, sizeof head, "%" PRId64 "\t%s\t%d\t%d\t%d\t%d\t%016" PRIx64 "\t", n, run_part_name(probe.part),
                  probe.clock_ms, probe.scene, probe.order, probe.row, palette_hash(f.palette));
    // The lines of frames hashed so far are written here, on this thread.
    frame_hasher_add(head, f.pixels, f.width, f.height, f.pitch);
    output_stream_ok(log.file, log.path);
}

void frame_log_flush_hashes(FrameLog& log) {
    if (!frame_hasher_finish()) output_stream_ok(log.file, log.path);
}

void frame_log_close(FrameLog& log, int exit_code) {
    if (!output_has_failed()) std::fprintf(log.file, "# exit %d\n", exit_code);
    if (std::fflush(log.file) != 0 || std::ferror(log.file)) output_failed(log.path, errno);
    std::fclose(log.file);
    log.file = nullptr;
}
