// Which form of the flashing effects the run shows. The run sequence sets it once before the
// show starts; the effects that flash read it where they draw. Both forms make the same random
// draws in the same order and keep every other frame as it is.
#pragma once

struct FlashingForm {
    int reduced;  // 1: no second holds more than three flashes of either kind
};

extern FlashingForm flashing_form;
