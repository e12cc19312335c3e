#include "shell/timeline.h"

#include "scenes/stream/bump.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/figure.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/tube.h"
#include "scenes/stream/worms.h"
#include "shell/arena.h"

// Layers join these lists as the effects exist; the start times are the show's.
static const SceneListEntry scene_list_hi[scene_count] = {
    {0, 2, {clear_layer<640, 480>, sphere_layer_hi}},
    {23500, 3, {bump_layer_hi, sphere_layer_hi, worms_layer_hi}},
    {35000, 2, {bump_layer_hi, worms_layer_hi}},
    {38700, 3, {bump_layer_hi, mesh_scene_layer_hi, white_fade_layer<640, 480>}},
    {68913, 3, {backdrop_layer<640, 480>, figure_layer_hi, white_fade_layer<640, 480>}},
    {91042, 3, {palette_flash_layer, backdrop_layer<640, 480>, figure_layer_hi}},
    {94935, 2, {clear_layer<640, 480>, tube_layer_hi}},
    {96215, 3, {clear_layer<640, 480>, tube_turn_back_layer, tube_layer_hi}},
    {97495, 3, {clear_layer<640, 480>, tube_full_turn_layer, tube_layer_hi}},
    {98225, 1, {noise_layer_hi}},
    {98500, 2, {clear_layer<640, 480>, tube_layer_hi}},
    {98551, 1, {noise_layer_hi}},
    {98600, 2, {clear_layer<640, 480>, tube_layer_hi}},
    {98712, 1, {noise_layer_hi}},
    {98760, 2, {clear_layer<640, 480>, tube_layer_hi}},
    {98867, 3, {clear_layer<640, 480>, tube_roll_layer, tube_layer_hi}},
    {99141, 3, {clear_layer<640, 480>, tube_roll_layer, tube_layer_hi}},
    {99467, 3, {clear_layer<640, 480>, tube_shake_layer, tube_layer_hi}},
    {100159, 1, {cloud_titles_layer<640, 480>}},
    {end_marker_ms, 0, {}},
};

static const SceneListEntry scene_list_lo[scene_count] = {
    {0, 2, {clear_layer<320, 240>, sphere_layer_lo}},
    {23500, 3, {bump_layer_lo, sphere_layer_lo, worms_layer_lo}},
    {35000, 2, {bump_layer_lo, worms_layer_lo}},
    {38700, 3, {bump_layer_lo, mesh_scene_layer_lo, white_fade_layer<320, 240>}},
    {68913, 3, {backdrop_layer<320, 240>, figure_layer_lo, white_fade_layer<320, 240>}},
    {91042, 3, {palette_flash_layer, backdrop_layer<320, 240>, figure_layer_lo}},
    {94935, 2, {clear_layer<320, 240>, tube_layer_lo}},
    {96215, 3, {clear_layer<320, 240>, tube_turn_back_layer, tube_layer_lo}},
    {97495, 3, {clear_layer<320, 240>, tube_full_turn_layer, tube_layer_lo}},
    {98225, 1, {noise_layer_lo}},
    {98500, 2, {clear_layer<320, 240>, tube_layer_lo}},
    {98551, 1, {noise_layer_lo}},
    {98600, 2, {clear_layer<320, 240>, tube_layer_lo}},
    {98712, 1, {noise_layer_lo}},
    {98760, 2, {clear_layer<320, 240>, tube_layer_lo}},
    {98867, 3, {clear_layer<320, 240>, tube_roll_layer, tube_layer_lo}},
    {99141, 3, {clear_layer<320, 240>, tube_roll_layer, tube_layer_lo}},
    {99467, 3, {clear_layer<320, 240>, tube_shake_layer, tube_layer_lo}},
    {100159, 1, {cloud_titles_layer<320, 240>}},
    {end_marker_ms, 0, {}},
};

static const SceneListEntry* list_hi = scene_list_hi;
static const SceneListEntry* list_lo = scene_list_lo;

const SceneListEntry* scene_list(int hi_res) { return hi_res ? list_hi : list_lo; }

void scene_lists_replace_for_tests(const SceneListEntry* hi, const SceneListEntry* lo) {
    list_hi = hi ? hi : scene_list_hi;
    list_lo = lo ? lo : scene_list_lo;
}

Scene* build_scene_table_from(const SceneListEntry* list, int count) {
    Scene* scenes = static_cast<Scene*>(arena_alloc_aligned(count * static_cast<int>(sizeof(Scene))));
    if (!scenes) return nullptr;
    for (int i = 0; i < count; ++i) {
        scenes[i].start_ms = list[i].start_ms;
        scenes[i].layer_count = list[i].layer_count;
        scenes[i].layers = nullptr;
        if (list[i].layer_count == 0) continue;
        LayerFn* slots = static_cast<LayerFn*>(
            arena_alloc_aligned(static_cast<int>(list[i].layer_count * sizeof(LayerFn))));
        if (!slots) return nullptr;
        for (uint32_t j = 0; j < list[i].layer_count; ++j) slots[j] = list[i].layers[j];
        scenes[i].layers = slots;
    }
    return scenes;
}

Scene* build_scene_table(int hi_res) { return build_scene_table_from(scene_list(hi_res), scene_count); }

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

static BeatWindow* beat_windows = nullptr;
static int beat_cursor = 0;

int load_beat_windows() {
    beat_windows = static_cast<BeatWindow*>(arena_alloc(static_cast<int>(sizeof beat_window_table)));
    if (!beat_windows) return 0;
    for (int i = 0; i < beat_window_count; ++i) beat_windows[i] = beat_window_table[i];
    beat_cursor = 0;
    return 1;
}

int beat_active(int time_ms) {
    // The cursor only moves forward and stops on the last window once time has passed them all.
    while (beat_cursor < beat_window_count - 1 && time_ms > beat_windows[beat_cursor].end_ms) ++beat_cursor;
    const BeatWindow& w = beat_windows[beat_cursor];
    return w.start_ms < time_ms && time_ms < w.end_ms ? 1 : 0;
}
