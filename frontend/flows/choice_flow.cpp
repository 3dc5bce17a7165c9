/*
 * Runs the city and the driver selection as two step-by-step flows on one shared struct. A flow
 * step passes the input to its choice step, which is shut off during a fade, places the background
 * after a move and leaves slide, fade and completion to a common tail. The city position lives in
 * the save block, so it outlasts the flow, while the driver position stays in the flow itself.
 * Begin must run before the first step, and a finished flow ignores further steps until it is
 * begun again.
 */
#include "frontend/flows/choice_flow.h"

taxi_city_flow city_flow = {};
taxi_driver_flow driver_flow = {};
taxi_menu_input city_input = {};
taxi_menu_input driver_input = {};

namespace {

void choice_begin(taxi_choice_flow *flow)
{
    *flow = {};
    flow->scroll_x = TAXI_CHOICE_SCROLL_NEAR;
    flow->fade.divider = 1;
    flow->fade.reload = 1;
    taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_IN);
}

// The shared tail of a city or driver step: the fade-out on a decision, the
// one-pixel-per-tick slide to a multiple of 256 pixels, cap and fade.
uint32_t choice_finish(taxi_choice_flow *flow, uint32_t events, bool may_slide, uint8_t result, uint32_t ticks)
{
    // A refused or merely moved choice starts no fade, so the flow stays open for input.
    if (events & (TAXI_CHOICE_CONFIRMED | TAXI_CHOICE_DECIDED))
        taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_OUT);
    // Moves one pixel per call, whatever ticks says. From 272 pixels it takes 16 calls to reach
    // 256, where the low byte is 0 and the slide rests; from 16 pixels it ends at 0 the same way.
    if (may_slide && ((flow->scroll_x / 256) & 0xFF) != 0)
        flow->scroll_x -= 256;
    flow->cap = static_cast<int16_t>(flow->fade.level);
    taxi_palette_fade_step(&flow->fade, ticks);
    // Tested after the fade step, so done is set in the very call that ends the fade-out.
    if (result != 0 && !flow->fade.active)
        flow->done = 1;
    return events;
}

} // namespace

void taxi_city_choice_begin(taxi_city_flow *flow, taxi_save_block *block)
{
    if (!flow || !block)
        return;
    flow->choice = 0;
    block->settings.city = 0;
}

void taxi_city_flow_begin(taxi_city_flow *flow, taxi_save_block *block)
{
    if (!flow || !block)
        return;
    choice_begin(flow);
    taxi_city_choice_begin(flow, block);
}

uint32_t taxi_city_choice_step(taxi_city_flow *flow, taxi_save_block *block, const taxi_menu_input *input,
                               uint32_t fading)
{
    if (!flow || !block || !input || fading || flow->choice != 0 || block->settings.city > 1)
        return 0;
    uint8_t &city = block->settings.city;
    if (taxi_menu_confirm_pressed(input)) {
        // The locked city can be looked at but not taken: choice stays 0, so Left or B still work
        // afterwards.
        if (city == 1 && block->settings.second_city == 0)
            return TAXI_CHOICE_REFUSED;
        flow->choice = 1;
        return TAXI_CHOICE_CONFIRMED;
    }
    if (input->pressed[TAXI_MENU_B]) {
        flow->choice = 2;
        return TAXI_CHOICE_DECIDED;
    }
    if (input->pressed[TAXI_MENU_LEFT] && city == 1) {
        city = 0;
        return TAXI_CHOICE_MOVED;
    }
    if (input->pressed[TAXI_MENU_RIGHT] && city == 0) {
        city = 1;
        return TAXI_CHOICE_MOVED;
    }
    return 0;
}

uint32_t taxi_city_flow_step(taxi_city_flow *flow, taxi_save_block *block, const taxi_menu_input *input,
                             uint32_t ticks)
{
    if (!flow || !block || !input || flow->done)
        return 0;
    // Read before the choice step, so the call that takes the decision still slides one last
    // pixel.
    const bool may_slide = !flow->fade.active && flow->choice == 0;
    const uint32_t events = taxi_city_choice_step(flow, block, input, flow->fade.active);
    if (events & TAXI_CHOICE_MOVED) {
        const bool second = block->settings.city == 1;
        flow->scroll_x = second ? TAXI_CHOICE_SCROLL_FAR : TAXI_CHOICE_SCROLL_NEAR;
        flow->scroll_y = 0;
        // A locked second city shows the background 256 pixels further down, at the near x instead
        // of the far one.
        if (second && block->settings.second_city == 0) {
            flow->scroll_x = TAXI_CHOICE_SCROLL_NEAR;
            flow->scroll_y = TAXI_CHOICE_SCROLL_DOWN;
        }
    }
    return choice_finish(flow, events, may_slide, flow->choice, ticks);
}

void taxi_driver_choice_begin(taxi_driver_flow *flow)
{
    if (!flow)
        return;
    flow->choice = 0;
    flow->result = 0;
}

void taxi_driver_flow_begin(taxi_driver_flow *flow)
{
    if (!flow)
        return;
    choice_begin(flow);
    taxi_driver_choice_begin(flow);
}

uint32_t taxi_driver_choice_step(taxi_driver_flow *flow, const taxi_menu_input *input, uint32_t fading)
{
    if (!flow || !input || fading || flow->result != 0 || flow->choice > 3)
        return 0;
    if (taxi_menu_confirm_pressed(input)) {
        flow->result = 1;
        return TAXI_CHOICE_CONFIRMED;
    }
    if (input->pressed[TAXI_MENU_B]) {
        flow->result = 2;
        return TAXI_CHOICE_DECIDED;
    }
    if (input->pressed[TAXI_MENU_LEFT] && flow->choice > 0) {
        --flow->choice;
        return TAXI_CHOICE_MOVED;
    }
    // Left pressed together with Right blocks the move to the right, even at position 0 where Left
    // itself does nothing.
    if (!input->pressed[TAXI_MENU_LEFT] && input->pressed[TAXI_MENU_RIGHT] && flow->choice < 3) {
        ++flow->choice;
        return TAXI_CHOICE_MOVED;
    }
    return 0;
}

uint32_t taxi_driver_flow_step(taxi_driver_flow *flow, const taxi_menu_input *input, uint32_t ticks)
{
    if (!flow || !input || flow->done)
        return 0;
    const bool may_slide = !flow->fade.active && flow->result == 0;
    const uint32_t events = taxi_driver_choice_step(flow, input, flow->fade.active);
    if (events & TAXI_CHOICE_MOVED) {
        // The four positions form a two-by-two grid of backgrounds: bit 0 picks the column and 2
        // or more the lower row, so position 3 starts at (272, 256) pixels.
        flow->scroll_x = (flow->choice & 1) ? TAXI_CHOICE_SCROLL_FAR : TAXI_CHOICE_SCROLL_NEAR;
        flow->scroll_y = flow->choice < 2 ? 0 : TAXI_CHOICE_SCROLL_DOWN;
    }
    return choice_finish(flow, events, may_slide, flow->result, ticks);
}
