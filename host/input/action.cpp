/*
 * Answers whether a driving action is active by packing the key bytes into one word and testing it
 * against the mask of the chosen layout. Scripted queries are answered from the query word before
 * the keys are looked at, and layout 0's two gears bypass the masks. Nothing is stored between
 * calls.
 */
#include "host/input/action.h"

namespace {

// Bits of the action vector.
constexpr uint32_t held(uint16_t key) { return key; }
constexpr uint32_t pressed(uint16_t key) { return static_cast<uint32_t>(key) << 10; }

// The three control layouts. Layout 0's gear masks (either shoulder newly
// pressed) are answered by the special rule of taxi_action_query instead.
const taxi_action_profile profiles[TAXI_CONTROL_LAYOUTS] = {
    {{held(TAXI_KEY_MASK_LEFT), held(TAXI_KEY_MASK_RIGHT), held(TAXI_KEY_MASK_A), held(TAXI_KEY_MASK_B),
      pressed(TAXI_KEY_MASK_R | TAXI_KEY_MASK_L), pressed(TAXI_KEY_MASK_R | TAXI_KEY_MASK_L), pressed(TAXI_KEY_MASK_SELECT)}},
    {{held(TAXI_KEY_MASK_LEFT), held(TAXI_KEY_MASK_RIGHT), held(TAXI_KEY_MASK_A), held(TAXI_KEY_MASK_B), held(TAXI_KEY_MASK_R),
      held(TAXI_KEY_MASK_L), pressed(TAXI_KEY_MASK_SELECT)}},
    {{held(TAXI_KEY_MASK_LEFT), held(TAXI_KEY_MASK_RIGHT), held(TAXI_KEY_MASK_R), held(TAXI_KEY_MASK_L), held(TAXI_KEY_MASK_A),
      held(TAXI_KEY_MASK_B), pressed(TAXI_KEY_MASK_SELECT)}},
};
// R is 0x100 and L is 0x200; together they make 0x300, which moved up by 10 bits is 0xC0000.
static_assert(pressed(TAXI_KEY_MASK_R | TAXI_KEY_MASK_L) == 0xC0000u);
static_assert(pressed(TAXI_KEY_MASK_SELECT) == 0x1000u);

uint32_t action_vector(const taxi_input_state *state)
{
    uint32_t v = 0;
    for (int i = 0; i < TAXI_KEY_COUNT; ++i) {
        if (state->held[i])
            v |= 1u << i;
        if (state->pressed[i])
            v |= 1u << (10 + i);
        if (state->repeat[i])
            v |= 1u << (20 + i);
    }
    return v;
}

} // namespace

int taxi_action_query(const taxi_input_state *state, uint32_t query, uint32_t action)
{
    const uint32_t layout = query & TAXI_ACTION_QUERY_LAYOUT;
    if (!state || action >= TAXI_ACTION_COUNT || layout >= TAXI_CONTROL_LAYOUTS)
        return 0;
    if ((query & TAXI_ACTION_QUERY_SCRIPTED) != 0) {
        if (action > TAXI_ACTION_BRAKE)
            return 0;
        // For example, 0x04010000 has bit 26 set, so accelerate (action 2) answers 1 and brake
        // (bit 27) answers 0.
        return static_cast<int>((query >> (TAXI_ACTION_QUERY_ANSWER_SHIFT + action)) & 1u);
    }
    const uint32_t v = action_vector(state);
    if (layout == 0 && (action == TAXI_ACTION_DRIVE_GEAR || action == TAXI_ACTION_REVERSE_GEAR)) {
        // Tests the pressed bits, so a shoulder kept down asks once, on the update that began the
        // press. Either shoulder is enough here, where the mask test below would need both.
        if ((v & pressed(TAXI_KEY_MASK_R | TAXI_KEY_MASK_L)) == 0)
            return 0;
        const bool wants_drive = (query & TAXI_ACTION_QUERY_VEHICLE_BIT5) != 0;
        return (action == TAXI_ACTION_DRIVE_GEAR) == wants_drive ? 1 : 0;
    }
    const uint32_t mask = profiles[layout].masks[action];
    return (v & mask) == mask ? 1 : 0;
}
