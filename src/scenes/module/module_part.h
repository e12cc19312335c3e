// The module part frame by frame: which effect draws each order of the module.
#pragma once
#include <cstdint>

#include "core/mode.h"

// The module part in one mode: its frame and the entry points its orders call, as the scene
// lists name the stream part's layers. The run sequence takes one of the two once.
struct ModuleForm {
    Mode mode;
    void (*intro_frame)(int delta_ms, int order, int row, uint8_t* frame);
    void (*card_frame)(int delta_ms, int order, int row, int variant, uint8_t* frame);
    void (*trail_field_show)(uint8_t* frame);
    void (*elves_draw)(uint8_t* frame);
    void (*santa_draw)(int row, uint8_t* frame);
};

extern const ModuleForm module_form_hi;
extern const ModuleForm module_form_lo;

// One frame of the module part at (order, row): the build-up, a card, or the winter scene with
// its text line.
void module_frame(int delta_ms, int order, int row, uint8_t* frame, const ModuleForm& form);
