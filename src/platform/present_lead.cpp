#include "platform/present_lead.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int64_t (*source)() = nullptr;
bool offset_read = false;
int offset_ms = 0;

}  // namespace

void present_lead_source(int64_t (*lead_ns)()) { source = lead_ns; }

void present_lead_reset() {
    source = nullptr;
    offset_read = false;
    offset_ms = 0;
}

int av_offset_ms() {
    if (offset_read) return offset_ms;
    offset_read = true;
    const char* v = std::getenv("YULEREEL_AV_OFFSET_MS");
    if (!v || !*v) return offset_ms;
    char* end = nullptr;
    errno = 0;
    long ms = std::strtol(v, &end, 10);
    if (errno || *end || ms < -1000 || ms > 1000) {
        std::fprintf(stderr, "yulereel: YULEREEL_AV_OFFSET_MS=%s ignored: a whole number of ms from -1000 to 1000\n", v);
        return offset_ms;
    }
    offset_ms = int(ms);
    return offset_ms;
}

int64_t present_lead_ns() { return (source ? source() : 0) - int64_t(av_offset_ms()) * 1000000; }
