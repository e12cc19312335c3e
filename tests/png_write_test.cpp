// The one PNG writer of the tree, read back with libpng: every colour kind through a pitch wider
// than the rows, the palette in order, the same file for the same pixels, and a clean failure.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/png_write.h"

namespace {

struct ReadBack {
    bool ok = false;
    int width = 0, height = 0, colour_type = -1, bit_depth = 0;
    std::vector<uint8_t> rows;      // packed, no pitch
    std::vector<uint8_t> palette;   // red, green, blue triples
};

ReadBack read_png(const std::string& path) {
    ReadBack r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        r.ok = false;
        return r;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    r.width = int(png_get_image_width(png, info));
    r.height = int(png_get_image_height(png, info));
    r.colour_type = png_get_color_type(png, info);
    r.bit_depth = png_get_bit_depth(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        for (int i = 0; i < count; ++i) r.palette.insert(r.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    const size_t row_bytes = png_get_rowbytes(png, info);
    r.rows.resize(row_bytes * size_t(r.height));
    for (int y = 0; y < r.height; ++y) png_read_row(png, &r.rows[row_bytes * size_t(y)], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    r.ok = true;
    return r;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch(const char* name) {
    return (std::filesystem::temp_directory_path() / ("yulereel_png_" + std::to_string(::getpid()) + name)).string();
}

}  // namespace

TEST(PngWrite, EveryColourKindReadsBackThroughAWiderPitch) {
    uint8_t palette[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) palette[i] = uint8_t(i * 7 + 3);
    struct Case {
        PngColour colour;
        int channels, expected_type;
        PngSettings settings;
    } cases[] = {
        {PngColour::indexed, 1, PNG_COLOR_TYPE_PALETTE, {2, false}},
        {PngColour::gray, 1, PNG_COLOR_TYPE_GRAY, {9, true}},
        {PngColour::rgb, 3, PNG_COLOR_TYPE_RGB, {-1, false}},
        {PngColour::rgb, 3, PNG_COLOR_TYPE_RGB, {9, true}},
    };
    const int width = 5, height = 3;
    for (const Case& c : cases) {
        const int row = width * c.channels, pitch = row + 4;
        // Padding bytes that must never reach the file.
        std::vector<uint8_t> pixels(size_t(pitch) * height, 0xEE);
        std::vector<uint8_t> want;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < row; ++x) {
                pixels[size_t(y * pitch + x)] = uint8_t(y * 50 + x * 9 + 1);
                want.push_back(uint8_t(y * 50 + x * 9 + 1));
            }
        const std::string path = scratch(".png");
        ASSERT_TRUE(png_write(path.c_str(), {width, height, c.colour, pixels.data(), pitch, palette}, c.settings));
        const ReadBack r = read_png(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, width);
        EXPECT_EQ(r.height, height);
        EXPECT_EQ(r.bit_depth, 8);
        EXPECT_EQ(r.colour_type, c.expected_type);
        EXPECT_EQ(r.rows, want);
        if (c.colour == PngColour::indexed)
            EXPECT_EQ(r.palette, std::vector<uint8_t>(palette, palette + 256 * 3));
        else
            EXPECT_TRUE(r.palette.empty());
        std::filesystem::remove(path);
    }
}

// The content tools commit what they write: the same pixels and settings give the same bytes.
TEST(PngWrite, TheSamePixelsGiveTheSameFile) {
    std::vector<uint8_t> gray(64 * 48);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = uint8_t((i * 31) ^ (i >> 5));
    const std::string a = scratch("a.png"), b = scratch("b.png");
    const PngImage image = {64, 48, PngColour::gray, gray.data(), 64, nullptr};
    ASSERT_TRUE(png_write(a.c_str(), image, {9, true}));
    ASSERT_TRUE(png_write(b.c_str(), image, {9, true}));
    EXPECT_EQ(file_bytes(a), file_bytes(b));
    // A different setting is a different file with the same pixels.
    ASSERT_TRUE(png_write(b.c_str(), image, {0, false}));
    EXPECT_NE(file_bytes(a), file_bytes(b));
    EXPECT_EQ(read_png(a).rows, read_png(b).rows);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST(PngWrite, AFileThatCannotBeMadeIsAFailure) {
    const uint8_t pixel = 0;
    const std::string path = scratch("/no/such/folder/x.png");
    EXPECT_FALSE(png_write(path.c_str(), {1, 1, PngColour::gray, &pixel, 1, nullptr}, {6, false}));
}
