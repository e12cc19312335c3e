#include "core/beat_windows.h"

#include "core/arena.h"

// Windows 0 and 63 end before they start: they are passed over and never answer 1.
static const BeatWindow beat_window_table[beat_window_count] = {
    {38740, 38603}, {38959, 39305}, {39410, 39851}, {40055, 40283}, {40410, 40597}, {40703, 40942},
    {41010, 41267}, {41411, 42006}, {42063, 42279}, {42625, 42939}, {43002, 43155}, {43205, 43364},
    {43461, 43739}, {43773, 43989}, {44107, 44455}, {44496, 44744}, {44803, 45092}, {45137, 45494},
    {45872, 46063}, {46100, 46235}, {46313, 46574}, {46815, 47013}, {47070, 47324}, {47581, 47802},
    {47854, 47979}, {48054, 48445}, {48566, 49150}, {49180, 49366}, {49457, 49776}, {50949, 51187},
    {51306, 52079}, {52170, 52499}, {52574, 52984}, {53029, 53818}, {53989, 54314}, {54380, 54682},
    {55405, 56051}, {56110, 56449}, {56499, 57374}, {57481, 58027}, {58140, 58866}, {58904, 60644},
    {60669, 60839}, {60880, 61067}, {62995, 63552}, {63631, 63904}, {63950, 65671}, {65860, 65932},
    {66000, 66110}, {66326, 67604}, {67622, 67792}, {68923, 69114}, {69255, 69967}, {70205, 71419},
    {71501, 71718}, {71832, 74359}, {76001, 76522}, {76607, 77630}, {77702, 78315}, {78375, 80280},
    {81051, 82261}, {82364, 84410}, {84599, 85009}, {85111, 84535}, {85607, 87039}, {87311, 87587},
    {88477, 94953},
};

// The windows' copy in the arena and the cursor into them; the preparation starts a fresh one.
struct BeatState {
    BeatWindow* windows = nullptr;
    int cursor = 0;
};
static BeatState beats;
static BeatWindow*& beat_windows = beats.windows;
static int& beat_cursor = beats.cursor;

int load_beat_windows() {
    beats = BeatState{};
    beat_windows = static_cast<BeatWindow*>(arena_alloc(static_cast<int>(sizeof beat_window_table)));
    if (!beat_windows) return 0;
    for (int i = 0; i < beat_window_count; ++i) beat_windows[i] = beat_window_table[i];
    return 1;
}

int beat_active(int time_ms) {
    // The cursor only moves forward and stops on the last window once time has passed them all.
    while (beat_cursor < beat_window_count - 1 && time_ms > beat_windows[beat_cursor].end_ms) ++beat_cursor;
    const BeatWindow& w = beat_windows[beat_cursor];
    return w.start_ms < time_ms && time_ms < w.end_ms ? 1 : 0;
}
