// The presentation pass against the area model: exact inside source pixels, within one level per
// channel where an output pixel straddles source pixels; rows and pitches kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/frame_scale.h"
#include "scale_model.h"

namespace {

struct Sizes {
    int sw, sh, w, h;
};

void palette_of(const ScaleFixture& f, uint32_t* palette) {
    // Byte order of the pass's output in memory on a little-endian machine: b, g, r, a.
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t(f.colours[i][0]) << 16 | uint32_t(f.colours[i][1]) << 8 | f.colours[i][2];
}

// Every pixel of `out` (pitch in bytes) against the model; the count of mismatches.
int compare_with_model(const ScaleFixture& f, int w, int h, const std::vector<uint32_t>& out, int pitch_pixels) {
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ModelPixel m = model_pixel(f.indices.data(), f.width, f.height, f.colours, w, h, x, y);
            uint32_t p = out[size_t(y) * pitch_pixels + x];
            int got[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(got[k] - m.rgb[k]);
                if (d > (m.inside ? 0 : 1) && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << got[k] << " for "
                                  << int(m.rgb[k]) << (m.inside ? " (inside one source pixel)" : "");
            }
            if ((p >> 24) != 255 && bad++ < 5) ADD_FAILURE() << "alpha at " << x << "," << y;
        }
    return bad;
}

TEST(FrameScale, MatchesTheAreaModelAtScreenSizes) {
    const Sizes cases[] = {
        {640, 480, 640, 480},    // the mode's own size
        {640, 480, 960, 720},    // 1280x720 screen: 1.5
        {640, 480, 1440, 1080},  // 1920x1080: 2.25
        {640, 480, 1920, 1440},  // 2560x1440: 3, whole
        {320, 240, 1440, 1080},  // low-res on 1920x1080: 4.5
        {320, 240, 960, 720},    // low-res on 1280x720: 3, whole
        {640, 480, 1400, 1050},  // 1680x1050: 35/16
        {640, 480, 1023, 767},   // odd sizes, a window dragged by hand
    };
    for (const Sizes& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
        ScaleFixture f(c.sw, c.sh, 7u * c.w + c.h);
        uint32_t palette[256];
        palette_of(f, palette);
        std::vector<uint32_t> out(size_t(c.w) * c.h);
        FrameScaler scaler;
        frame_scaler_setup(&scaler, c.sw, c.sh, c.w, c.h);
        frame_scale(&scaler, f.indices.data(), c.sw, palette, reinterpret_cast<uint8_t*>(out.data()), c.w * 4);
        EXPECT_EQ(compare_with_model(f, c.w, c.h, out, c.w), 0);
    }
}

// The pass's own rule, pixel by pixel: output pixel i covers [i, i + 1) * source / size; where it
// straddles two source pixels it mixes them per byte by the share of the second in 256ths,
// rounded; rows likewise, after the columns.
void rule_axis(int source, int size, int i, int* first, int* share) {
    const int64_t left = int64_t(i) * source, right = left + source, index = left / size, edge = (index + 1) * size;
    *first = int(index);
    *share = right <= edge ? 0 : int(((right - edge) * 256 + source / 2) / source);
}

uint32_t rule_mix(uint32_t a, uint32_t b, int wb) {
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8)
        out |= uint32_t(((a >> k & 255) * (256 - wb) + (b >> k & 255) * wb + 128) >> 8) << k;
    return out;
}

uint32_t rule_pixel(const uint8_t* frame, int sw, int sh, const uint32_t* palette, int w, int h, int x, int y) {
    int column, across, row, down;
    rule_axis(sw, w, x, &column, &across);
    rule_axis(sh, h, y, &row, &down);
    auto scaled = [&](int r) {
        const uint8_t* src = frame + size_t(r) * sw;
        return across ? rule_mix(palette[src[column]], palette[src[column + 1]], across) : palette[src[column]];
    };
    return down ? rule_mix(scaled(row), scaled(row + 1), down) : scaled(row);
}

// Byte for byte the rule, at every width the expansion handles its own way: runs of fewer than
// two output pixels a source pixel, of up to 4, 8 and 16, and wider.
TEST(FrameScale, GivesTheRuleByteForByte) {
    const Sizes cases[] = {
        {640, 480, 640, 480}, {640, 480, 1023, 767}, {640, 480, 960, 720},  {640, 480, 1440, 1080},
        {640, 480, 1920, 1440}, {640, 480, 2880, 2160}, {320, 240, 1440, 1080}, {320, 240, 2880, 2160},
        {320, 240, 3840, 2160}, {40, 30, 1440, 1080}, {7, 5, 1001, 999},
    };
    for (const Sizes& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
        ScaleFixture f(c.sw, c.sh, 3u * c.w + c.h);
        uint32_t palette[256];
        palette_of(f, palette);
        std::vector<uint32_t> out(size_t(c.w) * c.h);
        FrameScaler scaler;
        frame_scaler_setup(&scaler, c.sw, c.sh, c.w, c.h);
        frame_scale(&scaler, f.indices.data(), c.sw, palette, reinterpret_cast<uint8_t*>(out.data()), c.w * 4);
        int bad = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t want = rule_pixel(f.indices.data(), c.sw, c.sh, palette, c.w, c.h, x, y);
                if (out[size_t(y) * c.w + x] != want && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << out[size_t(y) * c.w + x]
                                  << " for " << want;
            }
        EXPECT_EQ(bad, 0);
    }
}

// A frame that differs from the last in a band of rows: scaling only the output rows that band
// reaches, over the last frame's picture, gives the new frame's whole picture.
TEST(FrameScale, RedrawingTheRowsAChangeReachesGivesTheWholePicture) {
    const Sizes sizes[] = {{640, 480, 1440, 1080}, {640, 480, 1023, 767}, {320, 240, 960, 720}, {640, 480, 640, 480}};
    const int bands[][2] = {{0, 0}, {1, 1}, {17, 40}, {0, 479}, {478, 479}, {239, 239}};
    for (const Sizes& c : sizes)
        for (const auto& band : bands) {
            const int first = std::min(band[0], c.sh - 1), last = std::min(band[1], c.sh - 1);
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << ", rows " << first
                                            << " to " << last);
            ScaleFixture before(c.sw, c.sh, 5u), after(c.sw, c.sh, 5u);
            const ScaleFixture other(c.sw, c.sh, 6u);
            std::memcpy(&after.indices[size_t(first) * c.sw], &other.indices[size_t(first) * c.sw],
                        size_t(last - first + 1) * c.sw);
            uint32_t palette[256];
            palette_of(before, palette);
            FrameScaler scaler;
            frame_scaler_setup(&scaler, c.sw, c.sh, c.w, c.h);
            std::vector<uint32_t> whole(size_t(c.w) * c.h), updated(size_t(c.w) * c.h);
            frame_scale(&scaler, after.indices.data(), c.sw, palette, reinterpret_cast<uint8_t*>(whole.data()), c.w * 4);
            frame_scale(&scaler, before.indices.data(), c.sw, palette, reinterpret_cast<uint8_t*>(updated.data()), c.w * 4);
            int from = -1, to = -1;
            frame_scaler_rows_of(&scaler, first, last, &from, &to);
            frame_scale_rows(&scaler, after.indices.data(), c.sw, palette, reinterpret_cast<uint8_t*>(updated.data()),
                             c.w * 4, from, to);
            EXPECT_TRUE(whole == updated);
            EXPECT_LT(to - from, (last - first + 3) * c.h / c.sh + 2);  // no more than the band reaches
        }
    FrameScaler scaler;
    frame_scaler_setup(&scaler, 640, 480, 1440, 1080);
    int from = -1, to = -1;
    frame_scaler_rows_of(&scaler, 5, 4, &from, &to);
    EXPECT_EQ(to - from, 0);  // no rows changed
}

// One scaler through a run: new frames, new sizes (the window resized), pitches wider than the
// rows on both sides. Each result is the fresh one, and nothing beyond a row is written.
TEST(FrameScale, KeepsNothingStaleAcrossFramesAndSizesAndRespectsPitches) {
    const Sizes steps[] = {{640, 480, 1440, 1080}, {640, 480, 1440, 1080}, {640, 480, 960, 720}, {320, 240, 1440, 1080}};
    FrameScaler scaler;
    uint32_t seed = 1;
    for (const Sizes& c : steps) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << ", seed " << seed);
        ScaleFixture f(c.sw, c.sh, seed++);
        uint32_t palette[256];
        palette_of(f, palette);
        const int frame_pitch = c.sw + 24, out_pitch = c.w + 9;
        std::vector<uint8_t> frame(size_t(frame_pitch) * c.sh, 0xEE);
        for (int y = 0; y < c.sh; ++y) std::memcpy(&frame[size_t(y) * frame_pitch], &f.indices[size_t(y) * c.sw], c.sw);
        std::vector<uint32_t> out(size_t(out_pitch) * c.h, 0xABABABABu);
        frame_scaler_setup(&scaler, c.sw, c.sh, c.w, c.h);
        frame_scale(&scaler, frame.data(), frame_pitch, palette, reinterpret_cast<uint8_t*>(out.data()), out_pitch * 4);
        EXPECT_EQ(compare_with_model(f, c.w, c.h, out, out_pitch), 0);
        int overwritten = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = c.w; x < out_pitch; ++x) overwritten += out[size_t(y) * out_pitch + x] != 0xABABABABu;
        EXPECT_EQ(overwritten, 0);
    }
}

}  // namespace
