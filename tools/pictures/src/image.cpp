#include "image.h"

#include <png.h>

#include <cstdio>

namespace {

struct File {
    FILE *f;
    explicit File(FILE *f) : f(f) {}
    ~File() { if (f) fclose(f); }
};

bool write_png(const std::string &path, int w, int h, int color_type, const Palette *pal,
               const uint8_t *data, int bytes_per_px) {
    File file(fopen(path.c_str(), "wb"));
    if (!file.f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.f);
    // Fixed settings keep the files identical from run to run.
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, color_type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (pal) {
        png_color entries[256];
        for (int i = 0; i < 256; ++i) entries[i] = {(*pal)[i].r, (*pal)[i].g, (*pal)[i].b};
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(data + size_t(y) * w * bytes_per_px));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_indexed_png(const std::string &path, const Picture &pic) {
    return write_png(path, pic.w, pic.h, PNG_COLOR_TYPE_PALETTE, &palette(pic.pal), pic.px.data(), 1);
}

bool write_rgb_png(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb) {
    return write_png(path, w, h, PNG_COLOR_TYPE_RGB, nullptr, rgb.data(), 3);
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
