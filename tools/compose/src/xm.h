// Minimal XM (FastTracker 2 module, version 0x0104) writer and header reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

struct Cell { uint8_t note = 0, ins = 0, vol = 0, fx = 0, param = 0; };

struct Pattern {
    int rows = 64;
    int channels = 0;
    std::vector<Cell> cells;  // rows x channels
    Cell& at(int row, int ch) { return cells[size_t(row) * channels + ch]; }
};

struct Sample {
    std::string name;
    std::vector<int16_t> data;  // PCM
    bool sixteen = true;
    int loop_type = 0;          // 0 none, 1 forward
    uint32_t loop_start = 0, loop_len = 0;  // in sample frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relnote = 0;
};

struct Instrument {
    std::string name;
    Sample sample;
    std::vector<std::pair<uint16_t, uint16_t>> vol_env;  // (tick, 0..64)
    int vol_sustain = -1;
    std::vector<std::pair<uint16_t, uint16_t>> pan_env;  // (tick, 0..64, 32 the middle)
    uint16_t fadeout = 0;
};

struct Module {
    std::string name, tracker;
    int channels = 0, restart = 0, speed = 6, tempo = 125;
    bool linear = true;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

std::vector<unsigned char> write(const Module& m);

// Sets relnote and finetune so that the sample, recorded at `rate` Hz with its pitch at
// MIDI note `root`, plays in tune.
void tune(Sample& s, double rate, double root);
inline uint8_t note_of(double midi) { return uint8_t(int(midi) - 11); }  // C-4 (49) = MIDI 60

// Header fields as a reader sees them.
struct Header {
    std::string id, tracker;
    uint8_t eof_mark = 0;
    uint16_t version = 0, song_length = 0, restart = 0, channels = 0, patterns = 0, instruments = 0, flags = 0,
             speed = 0, tempo = 0;
    uint32_t header_size = 0;
    std::vector<uint8_t> orders;
    std::vector<uint16_t> pattern_rows;
    std::vector<std::vector<Cell>> pattern_cells;  // unpacked, rows x channels
    bool ok = false;
    std::string error;
};
Header read(const std::vector<unsigned char>& bytes);

}  // namespace xm
