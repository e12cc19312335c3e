#include "capture/output_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::vector<std::string> failed_paths;

}  // namespace

void output_failed(const std::string& path, int error) {
    if (failed_paths.empty())
        std::fprintf(stderr, "yulereel-capture: cannot write %s: %s\n", path.c_str(),
                     std::strerror(error ? error : EIO));
    for (const std::string& p : failed_paths)
        if (p == path) return;
    failed_paths.push_back(path);
}

bool output_stream_ok(std::FILE* f, const std::string& path) {
    if (!std::ferror(f)) return true;
    output_failed(path, errno);
    return false;
}

bool output_has_failed() { return !failed_paths.empty(); }

void output_remove_failed() {
    // Only files: a device or a pipe named as the output stays (a WAV sent to /dev/full).
    for (const std::string& p : failed_paths) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) std::filesystem::remove(p, ec);
    }
}
