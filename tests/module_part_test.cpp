// The whole module part at 60 frames a second on the module's own clock (six 20 ms ticks a row,
// 64 rows an order, orders 0 to 10), in both modes. With YULEREEL_PNG_DIR set it also leaves
// every YULEREEL_PNG_STEP-th frame (30 unless set) there as a colour PNG, to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gray_png.h"
#include "harness.h"

namespace {

constexpr int row_ms = 120;
constexpr int order_rows = 64;

// The presented frame through the palette in force, as RGB, without any doubling.
std::vector<uint8_t> rgb(const OffscreenFrame& f, int w, int h) {
    std::vector<uint8_t> out;
    out.reserve(size_t(w) * h * 3);
    int step = f.width / w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PaletteEntry& e = f.palette[f.pixels[y * step * f.pitch + x * step]];
            out.insert(out.end(), {e.red, e.green, e.blue});
        }
    return out;
}

bool write_rgb_png(const std::string& path, const std::vector<uint8_t>& pixels, int w, int h) {
    using namespace gray_png;
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + size_t(y) * w * 3, pixels.begin() + size_t(y + 1) * w * 3);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(o, "IHDR", ihdr);
    chunk(o, "IDAT", z);
    chunk(o, "IEND", {});
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(o.data(), 1, o.size(), file) == o.size();
    return std::fclose(file) == 0 && ok;
}

void play_module_part(bool hi) {
    const int w = hi ? 640 : 320, h = hi ? 480 : 240;
    const std::string folder = gray_png::folder();
    const char* step_text = std::getenv("YULEREEL_PNG_STEP");
    const int step = step_text && std::atoi(step_text) > 0 ? std::atoi(step_text) : 30;

    Harness harness;
    harness.video.box_answer = hi ? BoxAnswer::yes : BoxAnswer::no;
    auto clocks_at = [](int frame, ScriptedClocks& c) {
        c.module_ms = frame * 1000 / 60;
        int rows = c.module_ms / row_ms;
        c.order = rows / order_rows;
        c.row = rows % order_rows;
    };
    clocks_at(0, harness.first_clocks);
    harness.script = [&](RunPart part, int n, ScriptedClocks& c) {
        if (part == RunPart::module) clocks_at(n, c);
    };
    int frames = 0, card_frames = 0, written = 0, last_order = -1, last_row = -1;
    std::vector<uint8_t> last;
    harness.look = [&](const OffscreenFrame& f) {
        if (run_probe.part != RunPart::module) return;
        int order = run_probe.order;
        if (order == 3 || order == 5 || order == 10) {
            // Behind every card the background is on the red ramp: black up to bright red.
            const PaletteEntry& corner = f.palette[f.pixels[0]];
            EXPECT_TRUE(corner.green == 0 && corner.blue == 0) << order << " " << run_probe.row;
            // Each new row flashes bright red (the low-res cards cover the corner).
            bool new_row = order != last_order || run_probe.row != last_row;
            if (new_row && (hi || order == 10) && !(order == 10 && run_probe.row >= 60)) {
                EXPECT_EQ(f.pixels[0], 31) << order << " " << run_probe.row;
            }
            ++card_frames;
        }
        if (!folder.empty() && frames % step == 0) {
            char name[96];
            std::snprintf(name, sizeof name, "module_%s_%05d_o%02d_r%02d.png", hi ? "hi" : "lo", frames, order,
                          run_probe.row);
            written += write_rgb_png(folder + name, rgb(f, w, h), w, h);
        }
        ++frames;
        last_order = order, last_row = run_probe.row;
        if (order == 10 && run_probe.row == 63) last = rgb(f, w, h);
    };
    ASSERT_EQ(harness.run("s"), 0);
    // Every frame up to the first one of order 10, row 63.
    int expected_frames = 0, expected_cards = 0;
    for (ScriptedClocks c; !(c.order == 10 && c.row == 63);) {
        clocks_at(expected_frames++, c);
        expected_cards += c.order == 3 || c.order == 5 || c.order == 10;
    }
    EXPECT_EQ(frames, expected_frames);
    EXPECT_EQ(card_frames, expected_cards);
    // The show ends on black: the background sank to 16 and the closing lines to 0.
    ASSERT_EQ(last.size(), size_t(w) * h * 3);
    for (uint8_t v : last) ASSERT_EQ(v, 0);
    if (!folder.empty()) std::printf("%d frames written to %s\n", written, folder.c_str());
}

}  // namespace

TEST(ModulePart, PlaysToTheEndAndFadesToBlackHighRes) { play_module_part(true); }
TEST(ModulePart, PlaysToTheEndAndFadesToBlackLowRes) { play_module_part(false); }
