/*
 * Runs the Options menu: moves the cursor, changes settings in place, leaves for another screen or
 * back, and prepares the drawing data of a row's value. A frame hands the control step the buttons
 * as last stepped, begins the closing fade when that step first sets a result, then advances the
 * fade and the buttons. The route is settled only when the closing fade has ended. Value changes
 * go straight into the caller's settings and are reported in the output together with the sounds,
 * so leaving the menu neither commits nor undoes anything.
 */
#include "frontend/menus/options_menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/menus/audio_menu.h"

taxi_options_menu_flow options_live_flow = {};

int taxi_options_menu_flow_begin(taxi_options_menu_flow *flow, uint32_t selection, uint8_t divider,
                                 uint8_t reload)
{
    // A row out of range is refused rather than wrapped, and the flow is left as it was.
    if (!flow || selection >= TAXI_OPTIONS_ROWS)
        return -1;
    *flow = {};
    flow->selection = static_cast<uint8_t>(selection);
    flow->route = TAXI_OPTIONS_ROUTE_OPEN;
    flow->fade.divider = static_cast<int8_t>(divider);
    flow->fade.reload = reload;
    menu_fade_begin(&flow->fade, &flow->motion, TAXI_PALETTE_FADE_IN);
    return 0;
}

int taxi_options_settings_step(taxi_save_settings *settings, uint32_t row, uint32_t left, uint32_t right,
                               uint32_t sound_on, taxi_options_change *change)
{
    if (!settings || !change || row >= TAXI_OPTIONS_ROWS)
        return -1;
    *change = {0, 0, 0, TAXI_MENU_SOUND_NONE};
    // Early returns below leave the change record in its no-change state; the setting itself is
    // written last, after its old value has been recorded.
    uint8_t *byte = nullptr;
    uint8_t next = 0;
    if (row == TAXI_OPTIONS_TIME) {
        byte = &settings->clock_seconds;
        uint32_t v = *byte;
        // Both directions are passed on as they are, and the step tests Right first, so Right wins
        // on this row.
        if (!taxi_menu_value_step(&v, left, right, TAXI_SAVE_CLOCK_SECONDS_STEP, TAXI_SAVE_CLOCK_SECONDS_MIN,
                                  TAXI_SAVE_CLOCK_SECONDS_MAX))
            return 0;
        next = static_cast<uint8_t>(v);
    } else if (row == TAXI_OPTIONS_TIME_DIFF || row == TAXI_OPTIONS_TRAFFIC) {
        // The two levels share one byte: time difficulty in the low nibble, traffic in the high
        // one.
        byte = &settings->levels;
        const unsigned shift = row == TAXI_OPTIONS_TIME_DIFF ? 0 : 4;
        uint32_t v = (*byte >> shift) & 0x0Fu;
        // Left wins over Right on these rows.
        if (!taxi_menu_value_step(&v, left, left ? 0 : right, 1, TAXI_SAVE_LEVEL_MIN, TAXI_SAVE_LEVEL_MAX))
            return 0;
        // Replaces only the row's own nibble: levels 0x35 on the traffic row, with v now 4, gives
        // 0x05 | 0x40 = 0x45.
        next = static_cast<uint8_t>((*byte & ~(0x0Fu << shift)) | v << shift);
    } else {
        // The other rows hold no value to step; this still counts as success, with changed at 0.
        return 0;
    }
    change->old_value = *byte;
    change->new_value = next;
    change->changed = 1;
    change->sound = sound_on ? TAXI_MENU_SOUND_VALUE : TAXI_MENU_SOUND_NONE;
    *byte = next;
    return 0;
}

int taxi_options_menu_control(taxi_options_menu_flow *flow, taxi_save_settings *settings,
                              const taxi_menu_input *input, uint32_t fading, uint32_t blocked, uint32_t sound_on,
                              taxi_options_output *output)
{
    if (!flow || !settings || !input || !output || flow->selection >= TAXI_OPTIONS_ROWS)
        return -1;
    *output = {};
    output->setting_sound = TAXI_MENU_SOUND_NONE;
    // The output is already cleared here, so a tick during a fade or after a result reports no
    // sound and no change.
    if (fading || flow->result != 0)
        return 0;
    uint32_t selection = flow->selection;
    if (input->repeat[TAXI_MENU_UP] || input->repeat[TAXI_MENU_DOWN]) {
        // Adding the row count less one steps up without going below zero, so row 0 goes to the
        // last row. Up wins when both are set.
        selection = input->repeat[TAXI_MENU_UP] ? (selection + TAXI_OPTIONS_ROWS - 1) % TAXI_OPTIONS_ROWS
                                                : (selection + 1) % TAXI_OPTIONS_ROWS;
        if (sound_on)
            taxi_menu_sound_add(output->sounds, &output->sound_count, TAXI_MENU_SOUND_MOVE);
    }
    flow->selection = static_cast<uint8_t>(selection);
    taxi_options_change change{};
    // Uses the row after the move, so Left or Right on the same tick changes the newly selected
    // row. The status can be dropped because the pointers and the row were checked above.
    taxi_options_settings_step(settings, selection, input->repeat[TAXI_MENU_LEFT], input->repeat[TAXI_MENU_RIGHT],
                               sound_on, &change);
    if (change.changed) {
        output->old_value = change.old_value;
        output->new_value = change.new_value;
        output->changed = 1;
        output->setting_sound = change.sound;
        if (change.sound != TAXI_MENU_SOUND_NONE)
            taxi_menu_sound_add(output->sounds, &output->sound_count, change.sound);
    }
    // Blocking holds back only confirm and Back; cursor moves and value changes have already taken
    // place.
    if (blocked)
        return 0;
    const bool confirm = input->repeat[TAXI_MENU_A] || input->repeat[TAXI_MENU_START];
    // On a row that takes no confirm this falls through to the Back test, so A and B together
    // leave the menu there. With one move, one value and one closing sound at most, a tick just
    // fills the list of three.
    if (confirm && taxi_options_menu_confirm_prompt(selection)) {
        flow->result = 1;
        output->fade_request = TAXI_MENU_FADE_REQUEST;
        if (sound_on)
            taxi_menu_sound_add(output->sounds, &output->sound_count, TAXI_MENU_SOUND_CONFIRM);
    } else if (input->repeat[TAXI_MENU_B]) {
        flow->result = 2;
        output->fade_request = TAXI_MENU_FADE_REQUEST;
        if (sound_on)
            taxi_menu_sound_add(output->sounds, &output->sound_count, TAXI_MENU_SOUND_BACK);
    }
    return 0;
}

uint32_t taxi_options_menu_route(uint32_t selection, uint32_t result, uint32_t current_route)
{
    // Indexed by the distance from the Sound row, so the entries must stay in row order.
    static const uint32_t routes[3] = {TAXI_OPTIONS_ROUTE_SOUND, TAXI_OPTIONS_ROUTE_CONTROL,
                                       TAXI_OPTIONS_ROUTE_PC_DISPLAY};
    if (result == 2)
        return TAXI_OPTIONS_ROUTE_BACK;
    if (result == 1 && selection >= TAXI_OPTIONS_SOUND && selection < TAXI_OPTIONS_ROWS)
        return routes[selection - TAXI_OPTIONS_SOUND];
    // An open menu, or a confirm on a row before Sound, keeps the route it had.
    return current_route;
}

// Gate for A and Start in the control step: on rows that answer 0 they set no result.
int taxi_options_menu_confirm_prompt(uint32_t selection)
{
    return selection == TAXI_OPTIONS_SOUND || selection == TAXI_OPTIONS_CONTROL ? 1 : 0;
}

int taxi_options_menu_flow_frame(taxi_options_menu_flow *flow, taxi_save_settings *settings, taxi_menu_input *input,
                                 uint32_t blocked, uint32_t sound_on, uint32_t key_mask, uint32_t ticks,
                                 taxi_options_output *output)
{
    if (!flow || !settings || !input || !output || flow->selection >= TAXI_OPTIONS_ROWS)
        return -1;
    // Each further call still resets the output, so the last tick's sounds and fade request are
    // not played twice. The buttons are no longer stepped.
    if (flow->done) {
        *output = {};
        output->setting_sound = TAXI_MENU_SOUND_NONE;
        return 0;
    }
    // Compared after the control step to catch the one tick that sets a result; testing the result
    // alone would restart the closing fade on every tick.
    const uint8_t before = flow->result;
    taxi_options_menu_control(flow, settings, input, flow->fade.active, blocked, sound_on, output);
    if (before == 0 && flow->result != 0) {
        menu_fade_begin(&flow->fade, &flow->motion, TAXI_PALETTE_FADE_OUT);
    }
    menu_fade_present(&flow->fade, &flow->motion, ticks);
    taxi_menu_input_step(input, key_mask, ticks);
    // A result can only be set while no fade is active, and the closing fade begins on that same
    // tick, so an inactive fade here means it has run out.
    if (flow->result != 0 && !flow->fade.active) {
        flow->route = taxi_options_menu_route(flow->selection, flow->result, flow->route);
        if (flow->result == 2)
            flow->slide_value = TAXI_MENU_FADE_REQUEST;
        flow->done = 1;
    }
    return 0;
}

int taxi_options_settings_render(int32_t x, int32_t y, uint32_t row, uint32_t blocked,
                                 const taxi_save_settings *settings, uint32_t blink_flags,
                                 taxi_menu_row_render *out)
{
    if (!settings || !out || row > TAXI_OPTIONS_CONTROL)
        return -1;
    // Built locally, so a failed bar leaves the caller's record untouched. Rows without a value
    // hand over this zeroed record, whose kind 0 draws nothing.
    taxi_menu_row_render render{};
    if (row == TAXI_OPTIONS_TIME) {
        // Divides before multiplying, so x is first rounded towards zero to a multiple of 4: 240
        // gives 180, but 10 gives 6.
        const int32_t xs = (x / 4) * 3;
        const uint32_t seconds = settings->clock_seconds;
        render.kind = TAXI_MENU_ROW_TEXT;
        std::snprintf(render.text, sizeof render.text, "%d", static_cast<int>(seconds));
        render.x = xs;
        render.y = y;
        // With a counter as blink flags, the arrows show for 32 counts and hide for 32: on at 32
        // to 63, off at 64 to 95.
        if (!blocked && (blink_flags & TAXI_MENU_BLINK_BIT)) {
            // An arrow is left out at the limit it points to, so the minimum shows only the right
            // one and the maximum only the left.
            if (seconds != TAXI_SAVE_CLOCK_SECONDS_MIN)
                render.arrows[render.arrow_count++] = {TAXI_MENU_GLYPH_LEFT, 1, 1, 0, xs - 18, y};
            if (seconds != TAXI_SAVE_CLOCK_SECONDS_MAX)
                render.arrows[render.arrow_count++] = {TAXI_MENU_GLYPH_RIGHT, 1, 1, 0, xs + 10, y};
        }
    } else if (row == TAXI_OPTIONS_TIME_DIFF || row == TAXI_OPTIONS_TRAFFIC) {
        const uint32_t nibble = (settings->levels >> (row == TAXI_OPTIONS_TIME_DIFF ? 0 : 4)) & 0x0Fu;
        render.kind = TAXI_MENU_ROW_BAR;
        render.x = (x / 4) * 3;
        render.y = y;
        // The bar takes eight units per level, capped at 64: level 5 gives 40, and a nibble above
        // 8 is drawn as 8.
        if (taxi_audio_volume_render(x, y, nibble > 8 ? 64 : nibble * 8, &render.bar) != 0)
            return -1;
    }
    *out = render;
    return 0;
}
