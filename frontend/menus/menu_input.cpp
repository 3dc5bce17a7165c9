/*
 * Turns a raw key mask into the button records the menus read, running one button's press and
 * repeat state at a time, and picks which source supplies that mask.
 */
#include "frontend/menus/menu_input.h"

taxi_menu_input normal_live_input = {};

taxi_menu_input *taxi_menu_input_step(taxi_menu_input *input, uint32_t key_mask, uint32_t ticks)
{
    if (!input)
        return nullptr;
    const uint16_t mask = static_cast<uint16_t>(key_mask);
    // Cleared first because the loop only sets bits; a press of the last step would otherwise
    // linger.
    input->new_press = 0;
    for (uint32_t i = 0; i < TAXI_KEY_COUNT; ++i) {
        if (taxi_key_repeat_step((mask >> i) & 1u, &input->held[i], &input->previous[i], &input->pressed[i],
                                 &input->repeat[i], &input->countdown[i], ticks))
            input->new_press = static_cast<uint16_t>(input->new_press | (1u << i));
    }
    return input;
}

uint32_t taxi_menu_input_source_mask(uint32_t keys, uint32_t blocked, uint32_t layout_flag, uint32_t alternate)
{
    if (blocked != 0)
        return 0;
    uint32_t mask = keys & TAXI_KEY_ALL;
    // 0x3F6 is the ten buttons without bits 0 and 3 (A and Start), so the two sources never
    // overlap.
    if (layout_flag != 0)
        mask = (mask & (TAXI_KEY_MASK_A | TAXI_KEY_MASK_START)) | (alternate & 0x3F6u);
    return mask;
}
