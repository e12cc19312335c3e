#include "image.h"

#include <png.h>

#include <cstdio>

#include "capture/png_write.h"

namespace {

struct File {
    FILE *f;
    explicit File(FILE *f) : f(f) {}
    ~File() { if (f) fclose(f); }
};

// Fixed settings keep the files identical from run to run.
constexpr PngSettings picture_png = {9, false};

} // namespace

bool write_indexed_png(const std::string &path, const Picture &pic) {
    const Palette &pal = palette(pic.pal);
    uint8_t colours[256 * 3];
    for (int i = 0; i < 256; ++i) {
        colours[3 * i] = pal[i].r;
        colours[3 * i + 1] = pal[i].g;
        colours[3 * i + 2] = pal[i].b;
    }
    return png_write(path.c_str(), {pic.w, pic.h, PngColour::indexed, pic.px.data(), pic.w, colours}, picture_png);
}

bool write_rgb_png(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
    return png_write(path.c_str(), {w, h, PngColour::rgb, rgb.data(), 3 * w, nullptr}, picture_png);
}

bool read_indexed_png(const std::string &path, int &w, int &h, std::vector<uint8_t> &px) {
    File file(fopen(path.c_str(), "rb"));
    if (!file.f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    px.assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) png_read_row(png, px.data() + size_t(y) * w, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Picture mirrored(const Picture &src, int index, const std::string &name) {
    Picture p = src;
    p.index = index;
    p.name = name;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.at(x, y) = src.at(src.w - 1 - x, y);
    return p;
}
