#include "scenes/module/cards.h"

#include <cstring>

#include "assets/catalogue.h"
#include "core/flashing.h"
#include "core/mode.h"
#include "gfx2d/pictures.h"

// Module palette: 16 to 31 is the red ramp from black, 15 the near-white gray.
static constexpr int flash_black = 16;
static constexpr uint8_t line_white = 15;
static constexpr int flash_steps = 16;
static constexpr int last_order = 10;
static constexpr int fade_row = 60;
// Reduced form: the field stays at this step, (192, 0, 0), and only a band at the top and one at
// the bottom, each a sixteenth of the frame's height (under a quarter of any 10-degree field, a
// third of the height), flash on the rows, sinking to it; the closing fade still goes to black.
static constexpr int reduced_field_step = 12;
static constexpr int reduced_band_share = 16;

struct CardFlash {
    int last_variant = -1;
    int last_flash_row = -1;
    int counter = flash_steps;
};

// Each form's flash; a run starts with fresh ones (cards_reset).
struct CardFlashes {
    CardFlash hi, lo;
};
static CardFlashes flashes;
static CardFlash& flash_hi = flashes.hi;
static CardFlash& flash_lo = flashes.lo;

void cards_reset() { flashes = CardFlashes{}; }

// The cards are full-size 320 x 240 pictures in both modes, centred in the 640 x 480 frame; the
// closing lines stand where the card's own would.
struct CardForm {
    Mode mode;
    int card_x, card_y;
};

static constexpr CardForm form_hi = {.mode = mode_hi, .card_x = 160, .card_y = 120};
static constexpr CardForm form_lo = {.mode = mode_lo, .card_x = 0, .card_y = 0};

static constexpr int lines_x = 22;  // in the card
static constexpr int logo_line_y = 105;
static constexpr int year_line_y = 136;

// Restarts the flash on a new row (not from row 60 of the last order) and sinks it one step;
// returns the colour of the closing lines.
static uint8_t flash_step(CardFlash& s, int order, int row, int variant) {
    if (variant != s.last_variant) {
        s.last_variant = variant;
        s.last_flash_row = -1;
    }
    bool fading = order == last_order && row >= fade_row;
    if (order <= last_order && !fading && row != s.last_flash_row) {
        s.last_flash_row = row;
        s.counter = flash_steps;
    }
    if (--s.counter < 0) s.counter = 0;
    return fading ? static_cast<uint8_t>(s.counter) : line_white;
}

static void card_frame(const CardForm& f, CardFlash& flash, int order, int row, int variant, uint8_t* frame) {
    const int width = f.mode.width;
    uint8_t lines = flash_step(flash, order, row, variant);
    bool fading = order == last_order && row >= fade_row;
    if (flashing_form.reduced && !fading) {
        const int band = f.mode.height / reduced_band_share;
        const int flash_colour = (flash.counter > reduced_field_step ? flash.counter : reduced_field_step) + flash_black;
        std::memset(frame, flash_colour, width * band);
        std::memset(frame + width * band, reduced_field_step + flash_black, width * (f.mode.height - 2 * band));
        std::memset(frame + width * (f.mode.height - band), flash_colour, width * band);
    } else {
        std::memset(frame, flash.counter + flash_black, width * f.mode.height);
    }
    if (variant == 0) blit_keyed(picture_title_card, f.card_x, f.card_y, frame, width);
    if (variant == 1) blit_keyed(picture_credits_card, f.card_x, f.card_y, frame, width);
    if (variant == 2) {
        fill_keyed(picture_logo_line, f.card_x + lines_x, f.card_y + logo_line_y, lines, frame, width);
        fill_keyed(picture_year_line, f.card_x + lines_x, f.card_y + year_line_y, lines, frame, width);
    }
}

void card_frame_hi(int, int order, int row, int variant, uint8_t* frame) {
    card_frame(form_hi, flash_hi, order, row, variant, frame);
}
void card_frame_lo(int, int order, int row, int variant, uint8_t* frame) {
    card_frame(form_lo, flash_lo, order, row, variant, frame);
}
