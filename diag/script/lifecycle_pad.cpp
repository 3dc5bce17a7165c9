/*
 * Plays a timed button script for a smoke run: each call either holds the script or plays the step
 * stored in the caller's state and moves it on.
 */
#include "diag/script/lifecycle_pad.h"

namespace {

enum : uint16_t {
    PAD_START = 0x0010,
    PAD_DOWN = 0x0002,
    PAD_A = 0x1000,
    PAD_B = 0x2000,
};

} // namespace

uint16_t taxi_lifecycle_buttons(uint32_t step)
{
    switch (step) {
    case 0:
    case 73:
    case 75:
    case 81:
    case 83:
    case 85:
        return PAD_START;
    case 61:
    case 67:
    case 77:
        return PAD_DOWN;
    case 63:
    case 65:
    case 69:
    case 79:
        return PAD_A;
    case 71:
        return PAD_B;
    default:
        return 0;
    }
}

taxi_xbox_pad taxi_lifecycle_pad(taxi_lifecycle_pad_state *state, const taxi_lifecycle_view *view)
{
    taxi_xbox_pad pad{};
    // Admitting step 86 itself gives one buttonless read that leaves step at 87, which closes the
    // gate for good. The unsigned subtraction still counts commits correctly when the counter
    // wraps.
    const bool ready = state && view && view->lifecycle >= TAXI_LIFECYCLE_READY_STATE &&
                       state->step <= TAXI_LIFECYCLE_STEPS && !view->start_running && !view->fade_running &&
                       view->commits - view->reset_commits >= TAXI_LIFECYCLE_SETTLE_COMMITS;
    if (!ready) {
        // The step is kept, so a pause resumes at the same script position.
        if (state)
            state->current = -1;
        taxi_xbox_decode(&pad, 0, 0, 0, 255, 0);
        return pad;
    }
    state->current = int32_t(state->step);
    const uint16_t buttons = taxi_lifecycle_buttons(state->step); // step 86: none
    state->step += 1;
    taxi_xbox_decode(&pad, buttons, 0, 0, 0, 0);
    return pad;
}
