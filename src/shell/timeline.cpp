#include "shell/timeline.h"

#include <array>

#include "core/arena.h"
#include "scenes/stream/bump.h"
#include "scenes/stream/cloud.h"
#include "scenes/stream/figure.h"
#include "scenes/stream/mesh_scene.h"
#include "scenes/stream/small_layers.h"
#include "scenes/stream/sphere.h"
#include "scenes/stream/tube.h"
#include "scenes/stream/worms.h"
#include "shell/testing.h"

namespace {

// A layer in both modes: its two forms, or one function for both.
struct LayerPair {
    LayerFn hi, lo;
};
constexpr LayerPair both(LayerFn f) { return {f, f}; }

constexpr LayerPair clear = {clear_layer_hi, clear_layer_lo};
constexpr LayerPair backdrop = {backdrop_layer_hi, backdrop_layer_lo};
constexpr LayerPair white_fade = {white_fade_layer_hi, white_fade_layer_lo};
constexpr LayerPair palette_flash = both(palette_flash_layer);
constexpr LayerPair sphere = {sphere_layer_hi, sphere_layer_lo};
constexpr LayerPair bump = {bump_layer_hi, bump_layer_lo};
constexpr LayerPair worms = {worms_layer_hi, worms_layer_lo};
constexpr LayerPair mesh_scene = {mesh_scene_layer_hi, mesh_scene_layer_lo};
constexpr LayerPair figure = {figure_layer_hi, figure_layer_lo};
constexpr LayerPair tube = {tube_layer_hi, tube_layer_lo};
constexpr LayerPair tube_turn_back = both(tube_turn_back_layer);
constexpr LayerPair tube_full_turn = both(tube_full_turn_layer);
constexpr LayerPair tube_roll = both(tube_roll_layer);
constexpr LayerPair tube_shake = both(tube_shake_layer);
constexpr LayerPair noise = {noise_layer_hi, noise_layer_lo};
constexpr LayerPair cloud_titles = {cloud_titles_layer_hi, cloud_titles_layer_lo};

struct SceneEntry {
    uint32_t start_ms;
    LayerPair layers[3];  // drawn in order; unused slots empty
};

// The show's scenes, both modes at once: start time in stream ms, then the layers.
constexpr SceneEntry show_scenes[scene_count] = {
    {0, {clear, sphere}},
    {23500, {bump, sphere, worms}},
    {35000, {bump, worms}},
    {38700, {bump, mesh_scene, white_fade}},
    {68913, {backdrop, figure, white_fade}},
    {91042, {palette_flash, backdrop, figure}},
    {94935, {clear, tube}},
    {96215, {clear, tube_turn_back, tube}},
    {97495, {clear, tube_full_turn, tube}},
    {98225, {noise}},
    {98500, {clear, tube}},
    {98551, {noise}},
    {98600, {clear, tube}},
    {98712, {noise}},
    {98760, {clear, tube}},
    {98867, {clear, tube_roll, tube}},
    {99141, {clear, tube_roll, tube}},
    {99467, {clear, tube_shake, tube}},
    {100159, {cloud_titles}},
    {end_marker_ms, {}},
};

constexpr std::array<SceneListEntry, scene_count> scene_list_of(bool hi) {
    std::array<SceneListEntry, scene_count> list{};
    for (int i = 0; i < scene_count; ++i) {
        list[i].start_ms = show_scenes[i].start_ms;
        for (const LayerPair& p : show_scenes[i].layers) {
            if (!p.hi) break;
            list[i].layers[list[i].layer_count++] = hi ? p.hi : p.lo;
        }
    }
    return list;
}

// Not constexpr: under the sanitizers a function's address is no constant, and these are then
// filled in before main instead.
const std::array<SceneListEntry, scene_count> scene_list_hi = scene_list_of(true);
const std::array<SceneListEntry, scene_count> scene_list_lo = scene_list_of(false);

}  // namespace

static const SceneListEntry* list_hi = scene_list_hi.data();
static const SceneListEntry* list_lo = scene_list_lo.data();

const SceneListEntry* scene_list(int hi_res) { return hi_res ? list_hi : list_lo; }

void scene_lists_replace_for_tests(const SceneListEntry* hi, const SceneListEntry* lo) {
    list_hi = hi ? hi : scene_list_hi.data();
    list_lo = lo ? lo : scene_list_lo.data();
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
