#include "palette.h"

#include "core/palettes.h"

namespace {

// The show's own palettes (core/palettes.cpp), so a picture is drawn in exactly its colours.
Palette from_show(const PaletteEntry *entries) {
    Palette p{};
    for (int i = 0; i < 256; ++i) p[i] = {entries[i].red, entries[i].green, entries[i].blue};
    return p;
}

Palette make(Pal which) {
    static const bool built = (build_palettes(), true);
    (void)built;
    return from_show(which == Pal::gray ? gray_palette : which == Pal::ramp ? ramp_palette : module_palette);
}

} // namespace

const Palette &palette(Pal p) {
    static const Palette gray = make(Pal::gray);
    static const Palette ramp = make(Pal::ramp);
    static const Palette module = make(Pal::module);
    switch (p) {
    case Pal::gray: return gray;
    case Pal::ramp: return ramp;
    default: return module;
    }
}
