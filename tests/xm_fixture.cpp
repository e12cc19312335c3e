#include "xm_fixture.h"

#include <cmath>
#include <cstring>

namespace {

void put8(std::vector<uint8_t>& out, int v) { out.push_back(static_cast<uint8_t>(v)); }
void put16(std::vector<uint8_t>& out, int v) {
    put8(out, v & 0xFF);
    put8(out, (v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<int>(v & 0xFFFF));
    put16(out, static_cast<int>(v >> 16));
}
void put_text(std::vector<uint8_t>& out, const char* text, size_t width) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < width; ++i) put8(out, i < n ? text[i] : 0);
}

}  // namespace

std::vector<uint8_t> make_xm(const XmFixture& fx) {
    std::vector<uint8_t> out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, "sound test", 20);
    put8(out, 0x1A);
    put_text(out, "yulereel tests", 20);
    put16(out, 0x0104);
    put32(out, 276);  // header size from this field on
    put16(out, static_cast<int>(fx.orders.size()));
    put16(out, fx.restart);
    put16(out, fx.channels);
    put16(out, static_cast<int>(fx.pattern_rows.size()));
    put16(out, 1);  // instruments
    put16(out, 1);  // linear frequency table
    put16(out, fx.speed);
    put16(out, fx.tempo);
    for (int i = 0; i < 256; ++i) put8(out, i < static_cast<int>(fx.orders.size()) ? fx.orders[i] : 0);

    // Patterns, unpacked: note, instrument, volume, effect, parameter per cell. Each channel strikes
    // a note every four rows, a different pitch per pattern, so the patterns can be told apart.
    for (size_t p = 0; p < fx.pattern_rows.size(); ++p) {
        int rows = fx.pattern_rows[p];
        put32(out, 9);
        put8(out, 0);
        put16(out, rows);
        put16(out, rows * fx.channels * 5);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < fx.channels; ++c) {
                bool strike = (r + c) % 4 == 0;
                put8(out, strike ? 37 + 12 * static_cast<int>(p % 3) + 4 * (c % 3) : 0);
                put8(out, strike ? 1 : 0);
                put8(out, strike ? 0x10 + 40 : 0);  // volume 40 of 64
                put8(out, 0);
                put8(out, 0);
            }
    }

    // One instrument with one looped 16-bit sample: a sine of 100 samples a cycle.
    const int sample_frames = 100;
    put32(out, 263);
    put_text(out, "tone", 22);
    put8(out, 0);
    put16(out, 1);
    put32(out, 40);
    for (int i = 0; i < 96; ++i) put8(out, 0);    // every key plays sample 0
    for (int i = 0; i < 96; ++i) put8(out, 0);    // envelopes, unused
    for (int i = 0; i < 14; ++i) put8(out, 0);    // envelope counts, sustain, loops, types, vibrato
    put16(out, 0);                                // fade-out
    for (int i = 0; i < 22; ++i) put8(out, 0);    // reserved
    put32(out, sample_frames * 2);                // length in bytes
    put32(out, 0);                                // loop start
    put32(out, sample_frames * 2);                // loop length
    put8(out, 64);                                // volume
    put8(out, 0);                                 // finetune
    put8(out, 0x11);                              // forward loop, 16-bit
    put8(out, 128);                               // panning
    put8(out, 0);                                 // relative note
    put8(out, 0);
    put_text(out, "sine", 22);
    int previous = 0;
    for (int i = 0; i < sample_frames; ++i) {
        int v = static_cast<int>(std::lround(12000.0 * std::sin(6.283185307179586 * i / sample_frames)));
        put16(out, (v - previous) & 0xFFFF);  // delta coded
        previous = v;
    }
    return out;
}
