#include "backends/offline/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

struct WavFile {
    std::FILE* file;
    int rate;
    uint64_t data_bytes;
    bool ok;
    int error;  // errno of the first write that failed
};

static void note_failure(WavFile* w) {
    if (w->ok) w->error = errno ? errno : EIO;
    w->ok = false;
}

static void put16(uint8_t*& p, uint32_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}
static void put32(uint8_t*& p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

static bool write_header(WavFile* w) {
    uint32_t data = uint32_t(std::min<uint64_t>(w->data_bytes, 0xFFFFFFFFu - 36));
    uint8_t header[44];
    uint8_t* p = header;
    for (char c : {'R', 'I', 'F', 'F'}) *p++ = uint8_t(c);
    put32(p, 36 + data);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) *p++ = uint8_t(c);
    put32(p, 16);
    put16(p, 1);  // PCM
    put16(p, 2);
    put32(p, uint32_t(w->rate));
    put32(p, uint32_t(w->rate) * 4);
    put16(p, 4);
    put16(p, 16);
    for (char c : {'d', 'a', 't', 'a'}) *p++ = uint8_t(c);
    put32(p, data);
    return std::fseek(w->file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, w->file) == 44;
}

WavFile* wav_create(const char* path, int rate) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return nullptr;
    WavFile* w = new WavFile{f, rate, 0, true, 0};
    if (!write_header(w)) note_failure(w);
    return w;
}

int wav_write(WavFile* w, const float* samples, int frames) {
    int16_t out[2 * 1024];
    for (int done = 0; done < frames;) {
        int n = std::min(frames - done, 1024);
        for (int i = 0; i < 2 * n; ++i) {
            double v = std::clamp(double(samples[2 * done + i]), -1.0, 1.0) * 32767.0;
            out[i] = int16_t(std::nearbyint(v));
        }
        if (std::fwrite(out, sizeof(int16_t), size_t(2 * n), w->file) != size_t(2 * n)) note_failure(w);
        w->data_bytes += uint64_t(n) * 4;
        done += n;
    }
    if (!w->ok) errno = w->error;
    return w->ok ? 1 : 0;
}

int wav_finish(WavFile* w) {
    if (w->ok && !write_header(w)) note_failure(w);
    if (std::fclose(w->file) != 0) note_failure(w);
    bool ok = w->ok;
    int error = w->error;
    delete w;
    if (!ok) errno = error;
    return ok ? 1 : 0;
}
