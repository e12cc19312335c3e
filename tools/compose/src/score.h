// The two pieces: the stream (rendered to PCM) and the module (written as XM).
#pragma once
#include <string>
#include <vector>

namespace score {

struct Stereo { std::vector<float> L, R; double sr = 44100.0; double limiter_db = 0.0; };

// One note or drum stroke of the stream: start and end in ms, MIDI pitch (0: unpitched), voice.
struct Played { double ms, end_ms, midi; const char* voice; };

// Renders the whole stream part at 44100 Hz; when asked, also the dry stems (tune, window
// accents, chords, bass, other pitched voices, drums and effects) and the log of every note.
Stereo render_stream(std::vector<std::vector<float>>* stems = nullptr, std::vector<Played>* notes = nullptr);

// Builds the module and returns the XM file bytes.
// With `solo` >= 0, every channel but that one is left empty (for the checker's balance).
std::vector<unsigned char> build_module(int solo = -1);

}  // namespace score
