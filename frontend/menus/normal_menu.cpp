/*
 * Runs a list menu from its opening fade to its closing one and turns the outcome into a route
 * number. Each frame uses the button state left by the previous one: the choice may set a result,
 * the result starts the closing fade, motion and fade advance, and only then are the buttons
 * stepped. A result, once set, locks the cursor, and done follows when the closing fade is no
 * longer active. The routes are separate lookups for the caller, except that the rule-mode frame
 * applies its own on the confirming tick.
 */
#include "frontend/menus/normal_menu.h"

#include <cstring>

taxi_normal_menu_flow normal_live_flow = {};

namespace {

uint32_t item_count(uint32_t main_flag) { return main_flag ? TAXI_NORMAL_MAIN_ITEMS : TAXI_NORMAL_MODE_ITEMS; }

} // namespace

void menu_fade_present(taxi_palette_fade *fade, taxi_palette_motion *motion, uint32_t ticks)
{
    // The motion goes first so that it sees the fade's state from before this tick, including on
    // the tick that ends the fade.
    taxi_palette_motion_step(motion, fade->active, fade->direction, ticks, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT);
    taxi_palette_fade_step(fade, ticks);
}

void menu_fade_begin(taxi_palette_fade *fade, taxi_palette_motion *motion, uint32_t direction)
{
    taxi_palette_fade_begin(fade, direction);
    taxi_palette_motion_begin(motion, direction, TAXI_MENU_WIDTH, TAXI_MENU_HEIGHT);
}

void begin_fade(taxi_normal_menu_flow *flow, uint32_t direction, uint16_t slide_mode)
{
    if (!flow)
        return;
    flow->slide_mode = slide_mode;
    menu_fade_begin(&flow->fade, &flow->motion, direction);
}

int taxi_normal_menu_flow_begin(taxi_normal_menu_flow *flow, uint32_t main_flag, uint32_t initial_selection,
                                uint32_t fade_flag, uint8_t divider, uint8_t reload)
{
    if (!flow)
        return -1;
    std::memset(flow, 0, sizeof *flow);
    flow->main_flag = main_flag ? 1 : 0;
    // Wrapped, not refused: 6 opens the main menu on item 1 (6 % 5) and the rule-mode menu on item
    // 2 (6 % 4).
    flow->selection = static_cast<uint8_t>(initial_selection % item_count(flow->main_flag));
    flow->fade.divider = static_cast<int8_t>(divider);
    flow->fade.reload = reload;
    begin_fade(flow, TAXI_PALETTE_FADE_IN, fade_flag ? TAXI_MENU_SLIDE_FADE : TAXI_MENU_SLIDE_MOVE);
    return 0;
}

void taxi_normal_menu_choice(taxi_normal_menu_flow *flow, uint32_t main_flag, uint32_t fading, uint32_t blocked,
                             uint32_t up, uint32_t down, uint32_t confirm, uint32_t back)
{
    if (!flow || fading || flow->result != TAXI_MENU_RESULT_OPEN || blocked)
        return;
    const uint32_t count = item_count(main_flag);
    uint32_t selection = flow->selection % count;
    if (up)
        selection = selection == 0 ? count - 1 : selection - 1;
    // Works on the result of Up, so both together cancel out: from 0 of 5, Up gives 4 and Down
    // returns to 0.
    if (down)
        selection = (selection + 1) % count;
    flow->selection = static_cast<uint8_t>(selection);
    // Confirm wins over Back when both arrive on one tick. Back in the main menu does nothing.
    if (confirm) {
        flow->result = TAXI_MENU_RESULT_CONFIRMED;
        // The closing style is only stored here; the flow's input step passes it to the fade.
        flow->exit_slide = main_flag ? TAXI_MENU_SLIDE_MOVE : TAXI_MENU_SLIDE_FADE;
    } else if (back && !main_flag) {
        flow->result = TAXI_MENU_RESULT_LEFT;
        flow->exit_slide = TAXI_MENU_SLIDE_MOVE;
    }
}

void taxi_normal_menu_flow_input(taxi_normal_menu_flow *flow, uint32_t blocked, uint32_t up, uint32_t down,
                                 uint32_t confirm, uint32_t back, uint32_t key_mask, uint32_t ticks)
{
    if (!flow)
        return;
    taxi_normal_menu_choice(flow, flow->main_flag, flow->fade.active, blocked, up, down, confirm, back);
    // While the closing fade runs, its active flag keeps this from starting it again. Once it has
    // ended, the frame function stops at done and no longer comes here; a caller using this step
    // directly must do the same or the fade begins anew.
    if (flow->result != TAXI_MENU_RESULT_OPEN && !flow->fade.active) {
        begin_fade(flow, TAXI_PALETTE_FADE_OUT, flow->exit_slide);
        return;
    }
    if (!flow->main_flag || flow->fade.active)
        return;
    // The raw mask is tested rather than the repeat bytes, so a key held down keeps the menu open
    // between its repeats too.
    if ((key_mask & 0xFFFFu) != 0) {
        flow->idle_ticks = 0;
        return;
    }
    // Added as unsigned because signed overflow is undefined. A step may jump past the limit,
    // hence the >= below: 1799 plus 2 ticks gives 1801 and leaves.
    flow->idle_ticks = static_cast<int32_t>(static_cast<uint32_t>(flow->idle_ticks) + ticks);
    if (flow->idle_ticks >= static_cast<int32_t>(TAXI_NORMAL_IDLE_TICKS) && flow->result == TAXI_MENU_RESULT_OPEN) {
        flow->result = TAXI_MENU_RESULT_LEFT;
        flow->exit_slide = TAXI_MENU_SLIDE_FADE;
        begin_fade(flow, TAXI_PALETTE_FADE_OUT, TAXI_MENU_SLIDE_FADE);
    }
}

void taxi_normal_menu_flow_present(taxi_normal_menu_flow *flow, uint32_t ticks)
{
    if (!flow || flow->done)
        return;
    // The input step has already begun the closing fade by this point of a frame, so a result with
    // an inactive fade means the transition is over.
    menu_fade_present(&flow->fade, &flow->motion, ticks);
    if (flow->result != TAXI_MENU_RESULT_OPEN && !flow->fade.active)
        flow->done = 1;
}

int taxi_normal_menu_flow_frame(taxi_normal_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                                uint32_t key_mask, uint32_t ticks)
{
    if (!flow || !input)
        return -1;
    if (flow->done)
        return 0;
    // Repeat bytes include auto-repeats, so a button held since an earlier screen can confirm here
    // without a new press.
    const uint32_t confirm = input->repeat[TAXI_MENU_A] | input->repeat[TAXI_MENU_START];
    taxi_normal_menu_flow_input(flow, blocked, input->repeat[TAXI_MENU_UP], input->repeat[TAXI_MENU_DOWN], confirm,
                                input->repeat[TAXI_MENU_B], key_mask, ticks);
    taxi_normal_menu_flow_present(flow, ticks);
    taxi_menu_input_step(input, key_mask, ticks);
    return 0;
}

int32_t taxi_normal_menu_flow_cap(const taxi_normal_menu_flow *flow)
{
    if (!flow)
        return 0;
    // The fade keeps stepping even when the palette is kept, as its active flag decides when the
    // menu is done; only the level used for drawing is replaced.
    if (taxi_palette_fade_preserves_palette(flow->slide_mode, 0))
        return TAXI_PALETTE_FADE_MAX;
    return flow->fade.level;
}

int32_t taxi_normal_menu_flow_slide(const taxi_normal_menu_flow *flow)
{
    if (!flow || flow->slide_mode != TAXI_MENU_SLIDE_MOVE)
        return 0;
    return flow->motion.offset_a;
}

int32_t taxi_normal_main_route(uint32_t selection, uint32_t result)
{
    // Not in item order: selection 2 gives route 4 and selection 3 gives route 3.
    static const int32_t routes[TAXI_NORMAL_MAIN_ITEMS] = {1, 2, 4, 3, 5};
    if (result == TAXI_MENU_RESULT_LEFT)
        return 6;
    // The range test also guards the table index below.
    if (result != TAXI_MENU_RESULT_CONFIRMED || selection >= TAXI_NORMAL_MAIN_ITEMS)
        return -1;
    return routes[selection];
}

int taxi_normal_mode_route(uint32_t selection, uint32_t result, taxi_save_block *block, int32_t *route)
{
    if (!block || !route)
        return -1;
    if (result == TAXI_MENU_RESULT_LEFT) {
        *route = 0;
        return 0;
    }
    if (result != TAXI_MENU_RESULT_CONFIRMED || selection >= TAXI_NORMAL_MODE_ITEMS)
        return -1;
    // The low five bits belong to other settings and are kept: flags 0x25 with selection 3 become
    // 0x05 | 0x60 = 0x65.
    block->settings.flags = static_cast<uint8_t>((block->settings.flags & 0x1Fu) | selection << TAXI_SAVE_FLAG_RULE_SHIFT);
    *route = 6;
    return 0;
}

int32_t taxi_normal_return(uint32_t flag, uint32_t value)
{
    if (flag)
        return 1;
    return value ? 7 : 0;
}

int taxi_normal_mode_frame(taxi_normal_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                           uint32_t key_mask, uint32_t ticks, taxi_save_block *block)
{
    // A main menu is refused because its selection names a screen, not a rule.
    if (!flow || !input || !block || flow->main_flag)
        return -1;
    // The frame runs on copies, so a failure in it or in the route leaves the caller's flow and
    // input unchanged.
    taxi_normal_menu_flow next = *flow;
    taxi_menu_input next_input = *input;
    const uint8_t before = next.result;
    if (taxi_normal_menu_flow_frame(&next, &next_input, blocked, key_mask, ticks) != 0)
        return -1;
    // True only on the tick that sets the result; during the fade-out the result is already
    // confirmed, so the rule is not written again.
    if (before == TAXI_MENU_RESULT_OPEN && next.result == TAXI_MENU_RESULT_CONFIRMED) {
        int32_t route = 0;
        if (taxi_normal_mode_route(next.selection, next.result, block, &route) != 0)
            return -1;
    }
    *flow = next;
    *input = next_input;
    return 0;
}
