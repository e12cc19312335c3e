#include "capture/images.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/png_write.h"

namespace {

// Fast over small: a whole run can ask for every frame.
constexpr PngSettings capture_png = {.compression_level = 2, .unfiltered = false};

// Digits and a point, 3 x 5, drawn twice their size in the sheet's labels.
const char* const glyphs[11] = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001010010", "111101111101111", "111101111001111",
    "000000000000010",
};

void draw_label(std::vector<uint8_t>& rgb, int width, uint32_t background, int tenths) {
    std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    const int scale = 2, advance = 4 * scale;
    int box_w = int(text.size()) * advance + 2 * scale, box_h = 7 * scale;
    for (int y = 0; y < box_h; ++y)
        for (int x = 0; x < box_w && x < width; ++x) {
            uint8_t* p = &rgb[size_t(y * width + x) * 3];
            p[0] = uint8_t(background >> 16);
            p[1] = uint8_t(background >> 8);
            p[2] = uint8_t(background);
        }
    for (size_t i = 0; i < text.size(); ++i) {
        const char* g = glyphs[text[i] == '.' ? 10 : text[i] - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                if (g[gy * 3 + gx] != '1') continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        int x = scale + int(i) * advance + gx * scale + sx, y = scale + gy * scale + sy;
                        if (x < width) std::memset(&rgb[size_t(y * width + x) * 3], 255, 3);
                    }
            }
    }
}

}  // namespace

int write_indexed_png(const char* path, const uint8_t* pixels, int width, int height, int pitch,
                      const PaletteEntry* palette) {
    uint8_t colours[256 * 3];
    for (int i = 0; i < 256; ++i) {
        colours[3 * i] = palette[i].red;
        colours[3 * i + 1] = palette[i].green;
        colours[3 * i + 2] = palette[i].blue;
    }
    return png_write(path, {width, height, PngColour::indexed, pixels, pitch, colours}, capture_png) ? 1 : 0;
}

int write_rgb_png(const char* path, const uint8_t* rgb, int width, int height) {
    return png_write(path, {width, height, PngColour::rgb, rgb, 3 * width, nullptr}, capture_png) ? 1 : 0;
}

void sheet_add(ContactSheet& sheet, const uint8_t* pixels, int width, int height, int pitch,
               const PaletteEntry* palette, uint32_t label_colour, int tenths) {
    const int tw = sheet.thumb_width, th = sheet.thumb_height;
    int fx = std::max(1, width / tw), fy = std::max(1, height / th);
    ContactSheet::Thumb t{std::vector<uint8_t>(size_t(tw * th) * 3), label_colour, tenths};
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < fy; ++dy)
                for (int dx = 0; dx < fx; ++dx) {
                    int sx = std::min(x * fx + dx, width - 1), sy = std::min(y * fy + dy, height - 1);
                    const PaletteEntry& e = palette[pixels[size_t(sy) * size_t(pitch) + size_t(sx)]];
                    sum[0] += e.red;
                    sum[1] += e.green;
                    sum[2] += e.blue;
                }
            for (int c = 0; c < 3; ++c) t.rgb[size_t(y * tw + x) * 3 + size_t(c)] = uint8_t(sum[c] / (fx * fy));
        }
    draw_label(t.rgb, tw, label_colour, tenths);
    sheet.thumbs.push_back(std::move(t));
}

int sheet_write(const ContactSheet& sheet, const char* path) {
    const int gap = 4, tw = sheet.thumb_width, th = sheet.thumb_height;
    int count = std::max(1, int(sheet.thumbs.size()));
    int columns = std::min(sheet.columns, count), rows = (count + columns - 1) / columns;
    int width = gap + columns * (tw + gap), height = gap + rows * (th + gap);
    std::vector<uint8_t> rgb(size_t(width * height) * 3, 24);
    for (size_t i = 0; i < sheet.thumbs.size(); ++i) {
        int x0 = gap + int(i) % columns * (tw + gap), y0 = gap + int(i) / columns * (th + gap);
        for (int y = 0; y < th; ++y)
            std::memcpy(&rgb[(size_t(y0 + y) * size_t(width) + size_t(x0)) * 3], &sheet.thumbs[i].rgb[size_t(y * tw) * 3],
                        size_t(tw) * 3);
    }
    return write_rgb_png(path, rgb.data(), width, height);
}
