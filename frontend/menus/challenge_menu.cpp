/*
 * Runs the challenge menu as a flow of fade-in, control, fade-out and route. Each frame hands the
 * pressed and repeat bytes to the briefing step or to the control, which tries its handlers in
 * turn until one answers. A result or a finished briefing starts the fade-out, and the route is
 * set only once no fade is active. Frame and control work on copies of the flow, save block and
 * indices, and write them back together, so an invalid step changes nothing. Panels and grid share
 * one selection number, with last_grid_button remembering the column to return to.
 */
#include "frontend/menus/challenge_menu.h"

#include <cstring>

#include "frontend/menus/normal_menu.h"

// The order here is the order in which the initials editor cycles. The 42 characters and the
// terminator give the 43 bytes asserted below.
const char taxi_challenge_name_alphabet[TAXI_CHALLENGE_NAME_ALPHABET + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.&!?@ ";
static_assert(sizeof taxi_challenge_name_alphabet == 43);

taxi_challenge_menu_flow challenge_live_flow = {};

namespace {

// Searches the 42 letters but not the terminator, so a zero byte from cleared initials gives -1.
int alphabet_index(uint8_t letter)
{
    for (int i = 0; i < static_cast<int>(TAXI_CHALLENGE_NAME_ALPHABET); ++i)
        if (static_cast<uint8_t>(taxi_challenge_name_alphabet[i]) == letter)
            return i;
    return -1;
}

// Tests the lower bound only; code that indexes by button must check the upper bound itself.
bool on_grid(uint32_t selection) { return selection >= TAXI_CHALLENGE_FIRST_BUTTON; }

} // namespace

void challenge_fade_begin(taxi_challenge_menu_flow *flow, uint32_t direction, uint16_t slide_mode)
{
    if (!flow)
        return;
    flow->slide_mode = slide_mode;
    menu_fade_begin(&flow->fade, &flow->motion, direction);
}

int taxi_challenge_menu_begin(taxi_challenge_menu_flow *flow, const taxi_save_block *block, uint8_t *current_profile,
                              uint32_t initial_button)
{
    if (!flow || !block || !current_profile || *current_profile > 1 || initial_button > TAXI_CHALLENGE_LAST_BUTTON)
        return -1;
    flow->selection = TAXI_CHALLENGE_PROFILE_PANEL;
    flow->result = 0;
    flow->editing = 0;
    flow->edit_column = 0;
    flow->edit_character = 0;
    flow->exit_slide = 0;
    flow->last_grid_button = 0;
    flow->briefing_request = 0;
    flow->blink = 0;
    flow->blink_ticks = 0;
    // Only a registered profile may start on the requested button. Otherwise the cursor stays on
    // the profile panel, where a profile can be made.
    if (block->profiles[*current_profile].registered) {
        flow->selection = static_cast<uint8_t>(initial_button);
        // With a panel as the initial button last_grid_button stays 0, which later sends the
        // cursor into the first column.
        if (on_grid(initial_button))
            flow->last_grid_button = static_cast<uint8_t>(initial_button);
    } else {
        *current_profile = 0;
    }
    return 0;
}

int taxi_challenge_menu_flow_begin(taxi_challenge_menu_flow *flow, uint32_t briefing_mode, uint32_t fade_flag,
                                   const taxi_save_block *block, uint8_t *current_profile, uint32_t initial_button,
                                   uint8_t divider, uint8_t reload)
{
    if (!flow || !block || !current_profile || initial_button > TAXI_CHALLENGE_LAST_BUTTON || *current_profile > 1)
        return -2;
    // The flow and profile are prepared in locals, so a refused begin leaves the caller's values
    // alone.
    taxi_challenge_menu_flow next{};
    uint8_t profile = *current_profile;
    next.briefing_mode = briefing_mode ? 1 : 0;
    next.fade.divider = static_cast<int8_t>(divider);
    next.fade.reload = reload;
    // The briefing path skips the grid setup, so the current profile passes through unchanged even
    // if it is not registered.
    if (next.briefing_mode)
        taxi_challenge_briefing_begin(&next.briefing);
    else if (taxi_challenge_menu_begin(&next, block, &profile, initial_button) != 0)
        return -2;
    challenge_fade_begin(&next, TAXI_PALETTE_FADE_IN,
                         fade_flag && !next.briefing_mode ? 1 : 4096);
    *flow = next;
    *current_profile = profile;
    return 0;
}

int taxi_challenge_action_prefix(taxi_challenge_menu_flow *flow, taxi_save_profile *profile, const uint8_t *pressed)
{
    if (!flow || !profile || !pressed)
        return -2;
    // B is tested first and so wins over A or Start in the same frame.
    if (pressed[TAXI_MENU_B]) {
        if (flow->editing) {
            // The half-made profile is discarded.
            flow->editing = 0;
            // Zeroed initials also mark the profile as unusable for profile_horizontal, which
            // tests the first letter.
            std::memset(profile->initials, 0, sizeof profile->initials);
            profile->registered = 0;
        } else {
            flow->result = 2;
            flow->exit_slide = 4096;
        }
        return 1;
    }
    if (pressed[TAXI_MENU_A] || pressed[TAXI_MENU_START]) {
        if (flow->selection == TAXI_CHALLENGE_PROFILE_PANEL && !flow->editing) {
            // A registered profile is not reopened for editing; the press is refused, which also
            // stops the later handlers.
            if (profile->registered)
                return -1;
            // The three letters match edit_character 0, so the first Up turns the first A into B.
            std::memcpy(profile->initials, "AAA", 3);
            flow->editing = 1;
            flow->edit_column = 0;
            flow->edit_character = 0;
            return 1;
        }
        // Buttons 8 to 10 fail this test and fall through to 0, so A on them does nothing here.
        if (on_grid(flow->selection) && flow->selection <= TAXI_CHALLENGE_LAST_START_BUTTON) {
            flow->result = 1;
            flow->exit_slide = 1;
            return 1;
        }
    }
    return 0;
}

int taxi_challenge_profile_horizontal(taxi_challenge_menu_flow *flow, const taxi_save_profile *profile,
                                      const uint8_t *pressed)
{
    if (!flow || !profile || !pressed)
        return -2;
    // Up and Down are what this step reads, despite its name, and only on the two panels. Together
    // with the grid's up and down tables they form a vertical ring: profile panel, driver panel,
    // grid, and back to the profile panel.
    if (flow->editing || on_grid(flow->selection))
        return 0;
    const bool up = pressed[TAXI_MENU_UP] != 0, down = pressed[TAXI_MENU_DOWN] != 0;
    if (!up && !down)
        return 0;
    // Middle-row values need no case below, because grid_move leaves the grid only from a top or
    // bottom button. For example, Down from 7 reaches the profile panel with 7 remembered; two
    // more Downs pass the driver panel and enter at 5, the top of the same column.
    uint8_t last = flow->last_grid_button;
    if (flow->selection == TAXI_CHALLENGE_DRIVER_PANEL) {
        if (up) {
            flow->selection = TAXI_CHALLENGE_PROFILE_PANEL;
            return 1;
        }
        // Into the grid from above: a bottom-row button becomes the top one
        // of its column.
        if (last == 0 || last == 4)
            last = 2;
        else if (last == 7)
            last = 5;
        else if (last == 10)
            last = 8;
        flow->selection = last;
        flow->last_grid_button = last;
        return 1;
    }
    // An unregistered profile cannot leave its panel in either direction. The driver panel needs
    // no such check, since the current profile can be switched only on the profile panel.
    if (!profile->registered || profile->initials[0] == 0)
        return -1;
    if (up) {
        // Into the grid from below.
        if (last == 0 || last == 2)
            last = 4;
        else if (last == 5)
            last = 7;
        else if (last == 8)
            last = 10;
        flow->selection = last;
        flow->last_grid_button = last;
    } else {
        flow->selection = TAXI_CHALLENGE_DRIVER_PANEL;
    }
    return 1;
}

int taxi_challenge_grid_move(taxi_challenge_menu_flow *flow, const uint8_t *pressed)
{
    // Indexed by button - 2; 0 and 1 leave the grid for the panels.
    static const uint8_t up_table[9] = {1, 2, 3, 1, 5, 6, 1, 8, 9};
    // A top button goes up to the driver panel (1) and a bottom button goes down to the profile
    // panel (0).
    static const uint8_t down_table[9] = {3, 4, 0, 6, 7, 0, 9, 10, 0};
    // Left and Right keep the row and wrap around the columns: from button 2 (index 0) Left gives
    // 8, and from button 10 (index 8) Right gives 4.
    static const uint8_t left_table[9] = {8, 9, 10, 2, 3, 4, 5, 6, 7};
    static const uint8_t right_table[9] = {5, 6, 7, 8, 9, 10, 2, 3, 4};
    if (!flow || !pressed)
        return -2;
    // The upper bound keeps the index within the nine table entries.
    if (flow->editing || !on_grid(flow->selection) || flow->selection > TAXI_CHALLENGE_LAST_BUTTON)
        return 0;
    const uint32_t index = flow->selection - TAXI_CHALLENGE_FIRST_BUTTON;
    const uint8_t *table = nullptr;
    // One direction is taken per step, in the order Up, Down, Left, Right.
    if (pressed[TAXI_MENU_UP])
        table = up_table;
    else if (pressed[TAXI_MENU_DOWN])
        table = down_table;
    else if (pressed[TAXI_MENU_LEFT])
        table = left_table;
    else if (pressed[TAXI_MENU_RIGHT])
        table = right_table;
    if (!table)
        return 0;
    flow->selection = table[index];
    // A move onto a panel keeps the old button, so the column is remembered for the way back.
    if (on_grid(flow->selection))
        flow->last_grid_button = flow->selection;
    return 1;
}

int taxi_challenge_profile_vertical(taxi_challenge_menu_flow *flow, uint8_t *current_profile, uint8_t *driver,
                                    const uint8_t *pressed)
{
    if (!flow || !current_profile || !driver || !pressed)
        return -2;
    if (flow->editing)
        return 0;
    const bool left = pressed[TAXI_MENU_LEFT] != 0, right = pressed[TAXI_MENU_RIGHT] != 0;
    // Left and Right act on the panels here. Neither value wraps: Left on profile 0 or driver 0
    // returns 0, and so does Right on profile 1 or driver 3.
    if (flow->selection == TAXI_CHALLENGE_PROFILE_PANEL) {
        if (left && *current_profile == 1) {
            *current_profile = 0;
            return 1;
        }
        if (right && *current_profile == 0) {
            *current_profile = 1;
            return 1;
        }
    } else if (flow->selection == TAXI_CHALLENGE_DRIVER_PANEL) {
        // Left and Right held together: Left where it can lower, else Right.
        const bool lower = left && *driver > 0, raise = !lower && right && *driver < 3;
        if (lower || raise) {
            *driver = static_cast<uint8_t>(lower ? *driver - 1 : *driver + 1);
            // The blink starts over, so the new driver is shown from the same phase each time.
            flow->blink = 0;
            flow->blink_ticks = 0;
            return 1;
        }
    }
    return 0;
}

int taxi_challenge_name_edit(taxi_challenge_menu_flow *flow, taxi_save_profile *profile,
                             const taxi_save_profile *other, const uint8_t *pressed, const uint8_t *repeat)
{
    if (!flow || !profile || !other || !pressed || !repeat)
        return -2;
    if (!flow->editing)
        return 0;
    // Both values index arrays below, so a state out of range is refused before use.
    if (flow->edit_column > 2 || flow->edit_character >= TAXI_CHALLENGE_NAME_ALPHABET)
        return -2;
    uint32_t column = flow->edit_column, character = flow->edit_character;
    int handled = 0;
    if (repeat[TAXI_MENU_RIGHT] || repeat[TAXI_MENU_LEFT]) {
        // Adding 2 modulo 3 steps back without going below zero: column 0 becomes 2.
        column = repeat[TAXI_MENU_RIGHT] ? (column + 1) % 3 : (column + 2) % 3;
        // The character index follows the letter already in the new column, so Up and Down
        // continue from what is shown there.
        int found = alphabet_index(profile->initials[column]);
        if (found < 0)
            return -2;
        character = static_cast<uint32_t>(found);
        handled = 1;
    }
    // This comes after the column move, so a sideways and a vertical press together change the
    // letter in the new column. Both ends wrap: Up from 41 (the space) gives 0 (A), and Down from
    // 0 gives (0 + 41) % 42 = 41.
    if (repeat[TAXI_MENU_UP] || repeat[TAXI_MENU_DOWN]) {
        character = repeat[TAXI_MENU_UP] ? (character + 1) % TAXI_CHALLENGE_NAME_ALPHABET
                                         : (character + TAXI_CHALLENGE_NAME_ALPHABET - 1) % TAXI_CHALLENGE_NAME_ALPHABET;
        profile->initials[column] = static_cast<uint8_t>(taxi_challenge_name_alphabet[character]);
        handled = 1;
    }
    flow->edit_column = static_cast<uint8_t>(column);
    flow->edit_character = static_cast<uint8_t>(character);
    if (pressed[TAXI_MENU_A] || pressed[TAXI_MENU_START]) {
        // The two profiles may not share initials. Any letter change made above in this step is
        // already in the profile passed in; the control drops it with its copies when it sees -1.
        // An empty slot holds zeros, which match no letter of the alphabet.
        if (std::memcmp(profile->initials, other->initials, 3) == 0)
            return -1;
        profile->registered = 1;
        flow->editing = 0;
        return 1;
    }
    return handled;
}

int taxi_challenge_menu_control(taxi_challenge_menu_flow *flow, uint32_t blocked, taxi_save_block *block,
                                uint8_t *current_profile, uint8_t *driver, uint32_t ticks, const uint8_t *pressed,
                                const uint8_t *repeat)
{
    if (!flow || !block || !current_profile || !driver || !pressed || !repeat || *current_profile > 1 ||
        flow->selection > TAXI_CHALLENGE_LAST_BUTTON)
        return -2;
    // Blink time stands still too while the menu is blocked, fading or already decided.
    if (blocked || flow->fade.active || flow->result != 0)
        return 0;
    // Worked on copies: a refused or invalid step leaves flow and block as
    // they were.
    taxi_challenge_menu_flow next = *flow;
    taxi_save_block next_block = *block;
    uint8_t profile = *current_profile, next_driver = *driver;
    next.blink_ticks = static_cast<int16_t>(next.blink_ticks + static_cast<int32_t>(ticks));
    // The excess is dropped and one step toggles at most once: 179 plus 5 ticks gives 0, not 4.
    if (next.blink_ticks >= static_cast<int16_t>(TAXI_CHALLENGE_BLINK_TICKS)) {
        next.blink_ticks = 0;
        next.blink ^= 1;
    }
    taxi_save_profile *own = &next_block.profiles[profile];
    // The handlers run in order until one gives a nonzero status, so a press is used by one of
    // them. A refusal stops the chain as well.
    int status = taxi_challenge_action_prefix(&next, own, pressed);
    if (status == 0)
        status = taxi_challenge_profile_horizontal(&next, own, pressed);
    if (status == 0)
        status = taxi_challenge_grid_move(&next, pressed);
    if (status == 0)
        status = taxi_challenge_profile_vertical(&next, &profile, &next_driver, pressed);
    if (status == 0) {
        // Select leaves with the same result and slide as B; briefing_request is what lets the
        // route tell them apart.
        if (on_grid(next.selection) && pressed[TAXI_MENU_SELECT] && !next.editing) {
            next.result = 2;
            next.exit_slide = 4096;
            next.briefing_request = 1;
            status = 1;
        } else {
            // With two profiles, the exclusive or with 1 picks the other one for the comparison of
            // initials.
            status = taxi_challenge_name_edit(&next, &next_block.profiles[profile], &next_block.profiles[profile ^ 1],
                                              pressed, repeat);
        }
    }
    // Returning before the write-back also drops the blink time added above.
    if (status < 0)
        return status;
    *flow = next;
    *block = next_block;
    *current_profile = profile;
    *driver = next_driver;
    return status;
}

void taxi_challenge_briefing_begin(taxi_challenge_briefing *briefing)
{
    if (briefing)
        *briefing = {};
}

void taxi_challenge_briefing_step(taxi_challenge_briefing *briefing, uint32_t fading, uint32_t a, uint32_t start,
                                  uint32_t b, uint32_t ticks)
{
    if (!briefing || fading || briefing->done)
        return;
    // With two pages, A and Start only flip between them, and both win over B.
    if (a || start) {
        briefing->page ^= 1;
        briefing->ticks = 0;
    } else if (b) {
        briefing->done = 1;
        briefing->exit_slide = 4096;
    }
    // Added after the reset, so a page flip starts from this step's ticks and not from 0.
    briefing->ticks = static_cast<int16_t>(briefing->ticks + static_cast<int32_t>(ticks));
    if (briefing->ticks >= static_cast<int16_t>(TAXI_CHALLENGE_BRIEFING_BLINK_TICKS)) {
        briefing->ticks = 0;
        briefing->blink ^= 1;
    }
}

int taxi_challenge_menu_route(uint32_t selection, uint32_t result, uint32_t briefing_request, taxi_save_block *block,
                              uint8_t *submode, uint32_t *route)
{
    if (!block || !submode || !route || selection > TAXI_CHALLENGE_LAST_BUTTON || (result != 1 && result != 2))
        return -1;
    // The low five bits are other settings and are kept; the bits above them are replaced by the
    // rule.
    block->settings.flags =
        static_cast<uint8_t>((block->settings.flags & 0x1Fu) | TAXI_SAVE_RULE_CHALLENGE << TAXI_SAVE_FLAG_RULE_SHIFT);
    // Leaving from a panel keeps the old submode. Button 5, for example, stores 3.
    if (on_grid(selection))
        *submode = static_cast<uint8_t>(selection - TAXI_CHALLENGE_FIRST_BUTTON);
    if (result == 1)
        *route = TAXI_CHALLENGE_ROUTE_START;
    else
        *route = briefing_request ? TAXI_CHALLENGE_ROUTE_BRIEFING : TAXI_CHALLENGE_ROUTE_MAIN;
    return 0;
}

int taxi_challenge_menu_flow_frame(taxi_challenge_menu_flow *flow, taxi_menu_input *input, taxi_save_block *block,
                                   uint8_t *current_profile, uint8_t *driver, uint8_t *submode, uint32_t key_mask,
                                   uint32_t ticks)
{
    if (!flow || !input || !block || !current_profile || !driver || !submode || *current_profile > 1 || *driver > 3)
        return -2;
    if (flow->done)
        return 0;
    taxi_challenge_menu_flow next = *flow;
    taxi_save_block next_block = *block;
    uint8_t profile = *current_profile, next_driver = *driver, next_submode = *submode;
    int status = 0;
    if (next.briefing_mode) {
        // The earlier value is kept so that the fade-out starts once, in the step that sets done,
        // and is not restarted in later frames.
        const uint8_t was_done = next.briefing.done;
        taxi_challenge_briefing_step(&next.briefing, next.fade.active, input->pressed[TAXI_MENU_A],
                                     input->pressed[TAXI_MENU_START], input->pressed[TAXI_MENU_B], ticks);
        if (!was_done && next.briefing.done)
            challenge_fade_begin(&next, TAXI_PALETTE_FADE_OUT, next.briefing.exit_slide);
    } else {
        const uint8_t before = next.result;
        status = taxi_challenge_menu_control(&next, 0, &next_block, &profile, &next_driver, ticks, input->pressed,
                                             input->repeat);
        // Only an invalid state aborts the frame. A refusal (-1) goes on, so fade and input still
        // advance, and is returned at the end.
        if (status == -2)
            return -2;
        if (before == 0 && next.result != 0)
            challenge_fade_begin(&next, TAXI_PALETTE_FADE_OUT, next.exit_slide);
    }
    // Runs after the closing fade may have begun and before the active test, so completion is
    // judged on this frame's fade state.
    menu_fade_present(&next.fade, &next.motion, ticks);
    if (!next.fade.active) {
        if (next.briefing_mode) {
            if (next.briefing.done) {
                next.route = TAXI_CHALLENGE_ROUTE_GRID;
                next.done = 1;
            }
        } else if (next.result != 0) {
            // The route works on the copies, so the rule and submode reach the caller together
            // with done.
            if (taxi_challenge_menu_route(next.selection, next.result, next.briefing_request, &next_block,
                                          &next_submode, &next.route) != 0)
                return -2;
            next.done = 1;
        }
    }
    // The input is stepped last: the decisions above used the presses from the previous step, and
    // this key mask takes effect in the next frame.
    taxi_menu_input_step(input, key_mask, ticks);
    *flow = next;
    *block = next_block;
    *current_profile = profile;
    *driver = next_driver;
    *submode = next_submode;
    return status;
}

int taxi_challenge_menu_input_frame(taxi_challenge_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                                    taxi_save_block *block, uint8_t *current_profile, uint8_t *driver,
                                    uint32_t key_mask, uint32_t ticks)
{
    if (!flow || !input)
        return -2;
    // The control checks the remaining pointers and commits by itself, so no copies are needed
    // here.
    int status = taxi_challenge_menu_control(flow, blocked, block, current_profile, driver, ticks, input->pressed,
                                             input->repeat);
    if (status == -2)
        return -2;
    taxi_menu_input_step(input, key_mask, ticks);
    return status;
}

int taxi_challenge_record_badge(const taxi_save_block *block, uint32_t profile, uint32_t challenge)
{
    if (!block || profile > 1 || challenge >= TAXI_SAVE_CHALLENGE_LISTS)
        return -1;
    const taxi_save_profile &p = block->profiles[profile];
    // Records left in an unregistered profile do not count.
    if (!p.registered)
        return 0;
    for (const taxi_save_record &record : p.challenges[challenge])
        if (taxi_save_record_valid(&record))
            return 1;
    return 0;
}
