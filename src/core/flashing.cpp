#include "core/flashing.h"

FlashingForm flashing_form = {0};
