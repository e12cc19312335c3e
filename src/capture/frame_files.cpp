#include "capture/frame_files.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/images.h"
#include "capture/output_failure.h"

namespace {

std::string frame_path(const CaptureOptions& o, int64_t n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06" PRId64 ".%s", n, extension);
    return o.out + name;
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

}  // namespace

void frame_files_add(CaptureOptions& o, int64_t n, const RunProbe& probe, const OffscreenFrame& f) {
    bool png = o.png.given && o.png.has(n);
    for (AtPoint& a : o.at)
        if (!a.taken && a.part == probe.part && probe.clock_ms >= a.ms) png = a.taken = true;
    if (png && !write_indexed_png(frame_path(o, n, "png").c_str(), f.pixels, f.width, f.height, f.pitch, f.palette))
        output_failed(frame_path(o, n, "png"), errno);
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
        if (!write_bytes(frame_path(o, n, "idx"), idx.data(), idx.size())) output_failed(frame_path(o, n, "idx"), errno);
        else if (!write_bytes(frame_path(o, n, "pal"), pal, sizeof pal)) output_failed(frame_path(o, n, "pal"), errno);
    }
}
