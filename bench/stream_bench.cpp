// The MP3 stream: what opening it costs before the show (the start-up pause waits for it), what a
// device's block of 1024 frames costs the mixer now that it decodes as it plays, and the whole
// decode that start-up used to pay.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/catalogue.h"
#include "platform/sound_core.h"

namespace {

void stream_open(benchmark::State& state) {
    for (auto _ : state) {
        Mp3Source* s = mp3_source_open(asset_stream(), size_t(asset_stream_size()), nullptr);
        benchmark::DoNotOptimize(s);
        mp3_source_close(s);
    }
}

void stream_block_1024(benchmark::State& state) {
    Mp3Source* s = mp3_source_open(asset_stream(), size_t(asset_stream_size()), nullptr);
    if (!s) {
        state.SkipWithError("the stream does not open");
        return;
    }
    std::vector<float> block(2 * 1024);
    int64_t at = 0;
    for (auto _ : state) {
        mp3_source_read(s, at, 1024, block.data());
        benchmark::DoNotOptimize(block.data());
        // At the end, from the start again (a rewind, about once in 4800 blocks).
        at = at + 1024 < mp3_source_length(s) ? at + 1024 : 0;
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    mp3_source_close(s);
}

void stream_whole_decode(benchmark::State& state) {
    for (auto _ : state) {
        DecodedAudio a;
        mp3_decode(asset_stream(), size_t(asset_stream_size()), &a, nullptr, nullptr);
        benchmark::DoNotOptimize(a.samples);
        decoded_free(&a);
    }
}

}  // namespace

BENCHMARK(stream_open)->Unit(benchmark::kMillisecond);
BENCHMARK(stream_block_1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(stream_whole_decode)->Unit(benchmark::kMillisecond);
