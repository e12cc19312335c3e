#include "capture/png_write.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

namespace {

// What the failed write said, kept across libpng's longjmp (a local set there would not be).
// The WebAssembly build runs one thread, and its linker takes no thread-local storage once bulk
// memory instructions are on.
#ifdef __EMSCRIPTEN__
int write_error = 0;
#else
thread_local int write_error = 0;
#endif

// libpng's own handler prints a bare "libpng error: ..." line; the caller reports the failure
// with its file instead, from the errno of the write that failed.
void on_png_error(png_structp png, png_const_charp) {
    write_error = errno ? errno : EIO;
    png_longjmp(png, 1);
}

bool failed(std::FILE* f, int error) {
    std::fclose(f);
    errno = error;
    return false;
}

}  // namespace

bool png_write(const char* path, const PngImage& image, const PngSettings& settings) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    write_error = 0;
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return failed(f, ENOMEM);
    }
    // libpng reports errors through longjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failed(f, write_error);
    }
    png_init_io(png, f);
    png_set_compression_level(png, settings.compression_level);
    if (settings.unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const int colour_type = image.colour == PngColour::indexed ? PNG_COLOR_TYPE_PALETTE
                            : image.colour == PngColour::gray  ? PNG_COLOR_TYPE_GRAY
                                                               : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.colour == PngColour::indexed) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels + static_cast<size_t>(y) * static_cast<size_t>(image.pitch)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f) != 0 || std::ferror(f)) return failed(f, errno ? errno : EIO);
    return std::fclose(f) == 0;
}
