// The capture tool's flash analysis: what one frame costs it, in both modes, on a frame that
// changes nothing and on one whose every pixel flashes (so the field search runs for both
// directions every frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "capture/flash_report.h"

namespace {

void flash_analysis_frame(benchmark::State& state) {
    const int width = int(state.range(0)), height = width * 3 / 4;
    const bool flashing = state.range(1) != 0;
    std::vector<uint8_t> frame(size_t(width) * height);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    PaletteEntry palettes[2][256];
    for (int i = 0; i < 256; ++i) {
        palettes[0][i] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        palettes[1][i] = PaletteEntry{255, uint8_t(i / 4), uint8_t(i / 4), 0};
    }
    FlashAnalysis a;
    flash_start(a, width, height, 60);
    const FlashLabel label{"stream", 0, 0, -1, -1};
    int64_t n = 0;
    for (auto _ : state) {
        flash_add_frame(a, frame.data(), width, palettes[flashing ? n & 1 : 0], label);
        // The per-frame results grow by a few bytes a frame; keep the run's memory flat.
        if (a.frames.size() > 4096) {
            a.frames.clear();
            a.labels.clear();
        }
        ++n;
    }
    state.SetItemsProcessed(n);
}

}  // namespace

BENCHMARK(flash_analysis_frame)->ArgNames({"width", "flashing"})->Args({640, 0})->Args({640, 1})->Args({320, 0})->Args({320, 1})->Unit(benchmark::kMillisecond);
