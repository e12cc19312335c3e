// Writes small XM modules for the sound tests: known speed, tempo, order list and pattern lengths,
// every channel playing a looped tone so the module is audible.
#pragma once
#include <cstdint>
#include <vector>

struct XmFixture {
    int channels = 4;
    int speed = 6;    // ticks per row
    int tempo = 125;  // beats per minute; a tick is 2.5 / tempo seconds
    int restart = 0;
    std::vector<uint8_t> orders = {0};
    std::vector<int> pattern_rows = {64};  // one entry per pattern
};

std::vector<uint8_t> make_xm(const XmFixture& fx);
