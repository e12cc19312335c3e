#include "palette.h"

namespace {

void fill_ramps(Palette &p) {
    for (int k = 0; k < 16; ++k) {
        uint8_t v = uint8_t(16 * k);
        p[0 + k] = {v, v, v};
        p[16 + k] = {v, 0, 0};
        p[32 + k] = {0, v, 0};
        p[48 + k] = {0, 0, v};
        p[64 + k] = {v, v, 0};
        p[80 + k] = {0, v, v};
        p[96 + k] = {v, 0, v};
        p[112 + k] = {v, uint8_t(8 * k), 0};
    }
}

Palette make(Pal which) {
    Palette p{};
    if (which == Pal::Gray) {
        for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        return p;
    }
    fill_ramps(p);
    if (which == Pal::Ramp) {
        for (int j = 0; j < 128; ++j) p[128 + j] = {uint8_t(2 * j), uint8_t(2 * j), uint8_t(2 * j)};
    } else {
        for (int j = 0; j < 32; ++j)
            p[128 + j] = {uint8_t(8 * j), uint8_t(127 - 4 * j), uint8_t(255 - 8 * j)};
        for (int i = 160; i < 256; ++i) p[i] = {255, 0, 0};
    }
    return p;
}

} // namespace

const Palette &palette(Pal p) {
    static const Palette gray = make(Pal::Gray);
    static const Palette ramp = make(Pal::Ramp);
    static const Palette module = make(Pal::Module);
    switch (p) {
    case Pal::Gray: return gray;
    case Pal::Ramp: return ramp;
    default: return module;
    }
}
