#include "wav.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"

namespace wav {

namespace {
void put16(FILE* f, unsigned v) { unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)}; fwrite(b, 1, 2, f); }
void put32(FILE* f, uint32_t v) { put16(f, v & 0xFFFF); put16(f, v >> 16); }
}  // namespace

bool write16(const std::string& path, const std::vector<float>& L, const std::vector<float>& R, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t n = uint32_t(L.size());
    fwrite("RIFF", 1, 4, f); put32(f, 36 + n * 4); fwrite("WAVE", 1, 4, f);
    fwrite("fmt ", 1, 4, f); put32(f, 16); put16(f, 1); put16(f, 2); put32(f, uint32_t(rate));
    put32(f, uint32_t(rate) * 4); put16(f, 4); put16(f, 16);
    fwrite("data", 1, 4, f); put32(f, n * 4);
    uint64_t s = 0x2545F4914F6CDD1Dull;
    auto rnd = [&]() { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return double(s >> 11) / 9007199254740992.0; };
    std::vector<unsigned char> buf(size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            double x = (c ? R[i] : L[i]) * 32767.0 + (rnd() - rnd());
            long v = std::lround(x);
            if (v > 32767) v = 32767;
            if (v < -32768) v = -32768;
            buf[size_t(i) * 4 + c * 2] = uint8_t(v & 255);
            buf[size_t(i) * 4 + c * 2 + 1] = uint8_t((v >> 8) & 255);
        }
    }
    fwrite(buf.data(), 1, buf.size(), f);
    return std::fclose(f) == 0;
}

bool read16(const std::string& path, std::vector<float>& L, std::vector<float>& R, int& rate) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> b;
    unsigned char tmp[65536];
    size_t k;
    while ((k = fread(tmp, 1, sizeof tmp, f)) > 0) b.insert(b.end(), tmp, tmp + k);
    std::fclose(f);
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4)) return false;
    size_t p = 12;
    int ch = 0, bits = 0;
    auto u16 = [&](size_t q) { return unsigned(b[q] | (b[q + 1] << 8)); };
    auto u32 = [&](size_t q) { return read_u32(&b[q]); };
    while (p + 8 <= b.size()) {
        uint32_t sz = u32(p + 4);
        if (!std::memcmp(&b[p], "fmt ", 4)) { ch = int(u16(p + 10)); rate = int(u32(p + 12)); bits = int(u16(p + 22)); }
        if (!std::memcmp(&b[p], "data", 4)) {
            if (bits == 32 && ch >= 1) {  // IEEE float, as openmpt123 renders
                size_t avail = std::min<size_t>(sz, b.size() - p - 8);
                size_t n = avail / (4 * ch);
                L.resize(n); R.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    float l, r;
                    std::memcpy(&l, &b[p + 8 + i * 4 * ch], 4);
                    std::memcpy(&r, &b[p + 8 + i * 4 * ch + (ch > 1 ? 4 : 0)], 4);
                    L[i] = l; R[i] = r;
                }
                return true;
            }
            if (bits != 16 || ch < 1) return false;
            size_t avail = std::min<size_t>(sz, b.size() - p - 8);
            size_t n = avail / (2 * ch);
            L.resize(n); R.resize(n);
            for (size_t i = 0; i < n; ++i) {
                size_t q = p + 8 + i * 2 * ch;
                L[i] = float(int16_t(u16(q)) / 32768.0);
                R[i] = ch > 1 ? float(int16_t(u16(q + 2)) / 32768.0) : L[i];
            }
            return true;
        }
        p += 8 + sz + (sz & 1);
    }
    return false;
}

}  // namespace wav
