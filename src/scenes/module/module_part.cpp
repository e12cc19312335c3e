#include "scenes/module/module_part.h"

#include "scenes/module/cards.h"
#include "scenes/module/module_effects.h"
#include "scenes/module/scroller.h"

namespace {

enum class ModuleEffect { winter_scene, build_up, card };

struct OrderEffect {
    int order;
    ModuleEffect effect;
    int card_variant;  // cards only: title, credits, closing logo
};

// Orders the table does not name show the winter scene.
constexpr OrderEffect order_effects[] = {
    {.order = 0, .effect = ModuleEffect::build_up, .card_variant = 0},
    {.order = 3, .effect = ModuleEffect::card, .card_variant = 0},
    {.order = 5, .effect = ModuleEffect::card, .card_variant = 1},
    {.order = 10, .effect = ModuleEffect::card, .card_variant = 2},
};

OrderEffect effect_of(int order) {
    for (const OrderEffect& e : order_effects)
        if (e.order == order) return e;
    return {.order = order, .effect = ModuleEffect::winter_scene, .card_variant = 0};
}

}  // namespace

const ModuleForm module_form_hi = {
    .mode = mode_hi,
    .intro_frame = intro_frame_hi,
    .card_frame = card_frame_hi,
    .trail_field_show = trail_field_show_hi,
    .elves_draw = elves_draw_hi,
    .santa_draw = santa_draw_hi,
};
const ModuleForm module_form_lo = {
    .mode = mode_lo,
    .intro_frame = intro_frame_lo,
    .card_frame = card_frame_lo,
    .trail_field_show = trail_field_show_lo,
    .elves_draw = elves_draw_lo,
    .santa_draw = santa_draw_lo,
};

void module_frame(int delta, int order, int row, uint8_t* frame, const ModuleForm& form) {
    const OrderEffect e = effect_of(order);
    switch (e.effect) {
    case ModuleEffect::build_up:
        form.intro_frame(delta, order, row, frame);
        break;
    case ModuleEffect::card:
        form.card_frame(delta, order, row, e.card_variant, frame);
        break;
    case ModuleEffect::winter_scene:
        elves_update(delta, row);
        form.trail_field_show(frame);
        form.elves_draw(frame);
        form.santa_draw(row, frame);
        scroller_frame(frame, row, delta, form.mode);
        break;
    }
}
