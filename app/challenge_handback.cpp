/*
 * Decides, around the tick of a challenge drive, whether the drive goes on, the profile screen
 * opens or takes the tick, or the grid gets the run back. The step function packs the branch's
 * exit and the screen's state into a small view, lets app_challenge_handback_action choose from
 * it, and carries the choice out. The handed_back flag is the latch: once set, the choice is
 * always to do nothing more. Failures come back as a sentence through *failure, with null meaning
 * success.
 */
#include "app/challenge_handback.h"

#include <cstring>

#include "app/end_screens_links.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/end_of_run.h"
#include "frontend/screens/profile_screen.h"
#include "host/drive/tick_input.h"
#include "host/input/input.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/jump.h"

namespace {

// Both parts are needed: a live profile screen without a challenge owner does not count as open
// here and gets no ticks from this code.
bool profile_open() { return profile_live.live_active && profile_live.challenge_owner != 0; }

void handed_back(app_challenge_handback *h, int32_t challenge)
{
    // The flag is set before the callback runs, so a callback that looks at the hand-back finds it
    // already done.
    h->handed_back = 1;
    if (h->returned)
        h->returned(h->user, challenge);
}

} // namespace

int32_t app_challenge_handback_action(const app_handback_view *v)
{
    if (!v || v->handed_back)
        return APP_HANDBACK_NONE;
    // An open screen is tested before the exit. The step does not change the branch's exit, so it
    // can still ask for the profile while the screen runs, and testing it first would begin the
    // screen again on the next step.
    if (v->profile_live)
        return APP_HANDBACK_PROFILE_TICK;
    if (v->exit == TAXI_CHALLENGE_EXIT_GRID)
        return APP_HANDBACK_GRID;
    if (v->exit != TAXI_CHALLENGE_EXIT_PROFILE)
        return APP_HANDBACK_NONE;
    // Owners count from 1, so 0 on a profile exit is refused rather than taken as the first
    // challenge.
    return v->profile_owner >= 1 && v->profile_owner <= int32_t(TAXI_FRONTEND_CHALLENGES) ? APP_HANDBACK_PROFILE_BEGIN
                                                                                         : APP_HANDBACK_REFUSED;
}

int32_t app_challenge_record_value(const taxi_challenge_branch *b, const taxi_drive_session *s)
{
    if (!b || !s)
        return 0;
    switch (s->options.challenge) {
    case TAXI_DRIVE_JUMP: {
        taxi_jump_record jump;
        // The record lies at a byte offset inside drive_context, so it is copied out into a proper
        // taxi_jump_record instead of being read through a cast pointer.
        std::memcpy(&jump, reinterpret_cast<const uint8_t *>(&s->drive_context) + TAXI_JUMP_RECORD_OFFSET,
                    sizeof jump);
        return jump.distance;
    }
    case TAXI_DRIVE_FLAG:
        return b->flag.clock;
    case TAXI_DRIVE_BALL:
        return b->ball.clock;
    case TAXI_DRIVE_DRIFT:
        return s->drive_context.motion.spins;
    case TAXI_DRIVE_TURN:
        return b->turn_clock;
    case TAXI_DRIVE_BOUND:
        return b->bound.clock;
    default:
        return 0;
    }
}

uint32_t app_challenge_profile_keys(app_challenge_handback *h, const taxi_drive_session *s,
                                    const taxi_profile_flow *flow, const uint8_t names[6], int32_t preview)
{
    if (!h || !s || !flow || !names)
        return 0;
    // Unscripted ticks end here; the rest of the function serves scripted ones.
    if (!s->tick_scripted)
        return taxi_end_run_profile_mask(&s->tick_pad);
    // Pad keys are active low, so a clear bit means pressed. Inverting and masking gives a mask of
    // pressed keys: with all the key bits set the result is 0. A pad whose connected field is not
    // 1 presses nothing.
    if (!h->script)
        return s->tick_pad.connected == 1 ? uint32_t(~s->tick_pad.keys & TAXI_KEY_ALL) : 0u;
    taxi_profile_script_view view{};
    view.has_selection = flow->selected != 0;
    view.row = flow->cursor;
    // Each name takes three bytes, so selection 1 reads names[0] and selection 2 reads names[3].
    // Another selection passes 0 and never indexes the array.
    view.name_first = flow->selected == 1 || flow->selected == 2 ? names[3 * (flow->selected - 1)] : 0;
    view.cross_profile_check = h->cross_profile_check;
    view.new_profile_check = h->new_profile_check;
    view.discard_check = h->discard_check;
    // A negative preview means no flags. Otherwise bits 0 and 1 go separately to the option count:
    // a preview of 2 passes 0 and 1, a preview of 3 passes 1 and 1.
    const uint32_t flags = preview < 0 ? 0u : uint32_t(preview);
    view.option_count = taxi_profile_option_count(flags & 1u, (flags >> 1) & 1u);
    return taxi_tick_profile_script_key(&h->script_tick, &view);
}

int app_challenge_handback_step(app_challenge_handback *h, const taxi_challenge_branch *b, taxi_drive_session *s,
                                const char **failure)
{
    if (!h || !b || !s || !failure)
        return -1;
    if (!frontend_live.block)
        return 0;
    // The initializer is positional and must follow the field order of app_handback_view.
    const app_handback_view view = {b->exit, b->profile_owner, uint8_t(profile_open()), h->handed_back};
    switch (app_challenge_handback_action(&view)) {
    case APP_HANDBACK_REFUSED:
        *failure = "Native profile commit ownership unsupported or invalid.";
        return -1;
    case APP_HANDBACK_PROFILE_BEGIN: {
        taxi_profile_run run{};
        run.challenge_owner = uint32_t(b->profile_owner);
        run.driver = b->driver;
        run.challenge_outcome = b->place;
        run.challenge_value = app_challenge_record_value(b, s);
        // The script counter restarts with each profile screen, so its answers do not carry on
        // from where an earlier screen stopped.
        h->script_tick = 0;
        // The end fade has closed the drive's picture: the screen fades in
        // at the shortest divider.
        if ((*failure = app_profile_begin(&run, 1, 1)))
            return -1;
        return 1;
    }
    case APP_HANDBACK_PROFILE_TICK: {
        const uint32_t keys = app_challenge_profile_keys(h, s, &profile_live.flow, profile_live.names,
                                                         profile_live.preview);
        if ((*failure = profile_tick(&profile_live, keys)))
            return -1;
        // Committed: the screen closed itself and returned to the grid.
        if (!profile_open())
            handed_back(h, s->options.challenge);
        return 1;
    }
    case APP_HANDBACK_GRID:
        if ((*failure = challenge_jump_return_grid(&frontend_live, s->options.challenge)))
            return -1;
        handed_back(h, s->options.challenge);
        return 1;
    default:
        // After the hand-back the result stays 1, which keeps ending the tick so the drive stands
        // still. Before it, 0 lets the drive tick as usual.
        return h->handed_back ? 1 : 0;
    }
}
