/*
 * Runs the choice between two save profiles, with an editor for the three-letter name of a new
 * one. The choice step works on a list of options until one opens the editor, then sends input
 * there until the name is accepted or dropped. The flow step adds the fades and sets done once an
 * outcome exists and the fade-out is over. Both names sit in one six-byte array owned by the
 * caller and are edited in place.
 */
#include "frontend/flows/profile_flow.h"

#include <cstring>

taxi_profile_flow profile_flow = {};
taxi_menu_input profile_input = {};

// The last option leaves. Before it come one option to create a profile if none exists, the
// existing profile and a create option if there is one, or both profiles.
uint32_t taxi_profile_option_count(uint32_t exists0, uint32_t exists1) { return exists0 || exists1 ? 3 : 2; }

// Resets the choice but not fade, cap or done, which taxi_profile_flow_begin clears first.
void taxi_profile_choice_begin(taxi_profile_flow *flow, uint32_t exists0, uint32_t exists1, uint32_t current_profile)
{
    if (!flow)
        return;
    flow->cursor = 0;
    flow->selected = 0;
    flow->editing = 0;
    flow->new_profile = 0;
    flow->outcome = 0;
    flow->profile_index = static_cast<uint8_t>(current_profile & 1);
    flow->edit_column = 0;
    flow->edit_character = 0;
    flow->edited_profile = 0;
    // Only with two profiles do cursor and profile index match; otherwise the cursor starts on the
    // first option.
    if (exists0 && exists1)
        flow->cursor = static_cast<uint8_t>(current_profile & 1);
}

void taxi_profile_flow_begin(taxi_profile_flow *flow, uint32_t exists0, uint32_t exists1, uint32_t current_profile,
                             uint8_t divider, uint8_t reload)
{
    if (!flow)
        return;
    *flow = {};
    taxi_profile_choice_begin(flow, exists0, exists1, current_profile);
    flow->fade.divider = static_cast<int8_t>(divider);
    flow->fade.reload = reload;
    taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_IN);
}

// Applies a column move, then a letter change, then confirm or back, all within one call. Returns
// 1 for an accepted name, 2 for one equal to the other profile's, 4 for back and 0 while editing
// goes on.
uint32_t taxi_profile_edit_step(taxi_profile_flow *editor, uint8_t names[6], const uint8_t *characters,
                                uint32_t right, uint32_t left, uint32_t up, uint32_t down, uint32_t confirm,
                                uint32_t back, uint32_t reserved)
{
    if (!editor || !names || !characters || reserved != 0 || editor->edited_profile > 1 || editor->edit_column > 2 ||
        editor->edit_character >= TAXI_PROFILE_CHARACTERS)
        return 0;
    uint8_t *name = names + editor->edited_profile * 3;
    uint32_t column = editor->edit_column, character = editor->edit_character;
    if (right || left) {
        // Adding 2 modulo 3 steps back without going below zero: column 0 goes to 2.
        column = right ? (column + 1) % 3 : (column + 2) % 3;
        // A letter that is not among the characters (only a save file can
        // hold one) reads as the first character, so the editor stays usable.
        character = 0;
        for (uint32_t i = 0; i < TAXI_PROFILE_CHARACTERS; ++i) {
            if (characters[i] == name[column]) {
                character = i;
                break;
            }
        }
    }
    // Up or Down acts on the column just moved to, and Up wins if both are set.
    if (up)
        character = (character + 1) % TAXI_PROFILE_CHARACTERS;
    else if (down)
        character = (character + TAXI_PROFILE_CHARACTERS - 1) % TAXI_PROFILE_CHARACTERS;
    // Written on every call, even without input, so edit_character must match the letter in the
    // column. The search above restores that match after a move.
    name[column] = characters[character];
    editor->edit_column = static_cast<uint8_t>(column);
    editor->edit_character = static_cast<uint8_t>(character);
    // Compared after the write, so a letter changed in this same call counts. Confirm also wins
    // over back.
    if (confirm)
        return std::memcmp(names, names + 3, 3) == 0 ? 2u : 1u;
    if (back) {
        std::memcpy(name, "AAA", 3);
        return 4;
    }
    return 0;
}

uint32_t taxi_profile_choice_step(taxi_profile_flow *flow, uint8_t names[6], const uint8_t *characters,
                                  uint32_t exists0, uint32_t exists1, const taxi_menu_input *input,
                                  uint32_t fading)
{
    if (!flow || !names || !characters || !input || fading || flow->outcome != 0)
        return 0;
    if (flow->editing) {
        const uint32_t bits = taxi_profile_edit_step(
            flow, names, characters, input->repeat[TAXI_MENU_RIGHT], input->repeat[TAXI_MENU_LEFT],
            input->repeat[TAXI_MENU_UP], input->repeat[TAXI_MENU_DOWN], taxi_menu_confirm_pressed(input),
            input->pressed[TAXI_MENU_B], 0);
        // The editor stays open with the refused name, so the player can change it and confirm
        // again.
        if (bits & 2)
            return TAXI_CHOICE_REFUSED;
        // selected and profile_index were already set when the editor opened, so only the outcome
        // is missing.
        if (bits & 1) {
            flow->editing = 0;
            flow->new_profile = 1;
            flow->outcome = 1;
            return TAXI_CHOICE_DECIDED;
        }
        // The cursor was not touched, so the list comes back on the create option.
        if (bits & 4) {
            flow->editing = 0;
            flow->edit_column = 0;
            flow->edit_character = 0;
            return TAXI_CHOICE_CANCELLED;
        }
        return 0;
    }
    const uint32_t count = taxi_profile_option_count(exists0, exists1);
    // The count follows the exists flags passed in, so a cursor beyond the current list is
    // ignored.
    if (flow->cursor >= count)
        return 0;
    uint32_t events = 0;
    // A move and a confirm can share a call: confirm then takes the new option, and the move bit
    // is kept in the returned events.
    if (input->pressed[TAXI_MENU_UP]) {
        flow->cursor = static_cast<uint8_t>(flow->cursor == 0 ? count - 1 : flow->cursor - 1);
        events |= TAXI_CHOICE_MOVED;
    } else if (input->pressed[TAXI_MENU_DOWN]) {
        flow->cursor = static_cast<uint8_t>((flow->cursor + 1) % count);
        events |= TAXI_CHOICE_MOVED;
    }
    if (!taxi_menu_confirm_pressed(input))
        return events;
    if (flow->cursor == count - 1) {
        flow->new_profile = 0;
        flow->outcome = 2;
        return events | TAXI_CHOICE_DECIDED;
    }
    if (exists0 && exists1) {
        flow->selected = static_cast<uint8_t>(flow->cursor + 1);
        flow->profile_index = flow->cursor;
        flow->outcome = 1;
        return events | TAXI_CHOICE_DECIDED;
    }
    // With a single profile, option 0 is that profile whichever slot it is in: if only the second
    // exists, selected is 2 and profile_index 1.
    if ((exists0 || exists1) && flow->cursor == 0) {
        flow->selected = exists0 ? 1 : 2;
        flow->profile_index = exists0 ? 0 : 1;
        flow->outcome = 1;
        return events | TAXI_CHOICE_DECIDED;
    }
    // What remains is the create option. The new profile takes the free slot, the first one if
    // both are free.
    const uint8_t slot = exists0 ? 1 : 0;
    flow->selected = static_cast<uint8_t>(slot + 1);
    flow->profile_index = slot;
    std::memcpy(names + slot * 3, "AAA", 3);
    flow->editing = 1;
    flow->edit_column = 0;
    flow->edit_character = 0;
    flow->edited_profile = slot;
    // Opening the editor sets no outcome and reports no decision, so taxi_profile_flow_step starts
    // no fade-out here.
    return events | TAXI_CHOICE_CONFIRMED;
}

uint32_t taxi_profile_flow_step(taxi_profile_flow *flow, uint8_t names[6], const uint8_t *characters,
                                uint32_t exists0, uint32_t exists1, const taxi_menu_input *input, uint32_t ticks)
{
    if (!flow || !names || !characters || !input || flow->done)
        return 0;
    const uint32_t events = taxi_profile_choice_step(flow, names, characters, exists0, exists1, input,
                                                     flow->fade.active);
    // Started before cap is taken and the fade is stepped, so the fade-out already runs in the
    // call of the decision.
    if (events & TAXI_CHOICE_DECIDED)
        taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_OUT);
    flow->cap = static_cast<int16_t>(flow->fade.level);
    taxi_palette_fade_step(&flow->fade, ticks);
    if (flow->outcome != 0 && !flow->fade.active)
        flow->done = 1;
    return events;
}
