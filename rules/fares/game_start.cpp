/*
 * Advances the opening of a drive as a small state machine, moved on by a tick count at each call.
 * A begin call fills the whole state; later steps run the zoom, slide and hold the banners, then
 * grow the last graphic, returning bits for the events reached. Ordinary and challenge drives
 * share one stepper and differ in zoom direction and banner count. A blocked step changes nothing.
 */
#include "rules/fares/game_start.h"

#include "common/wrap.h"

namespace {

// The zoom of phase -1: ordinary scales fall to 1.0, challenge scales rise
// to it. True when the first scale has arrived.
bool zoom(taxi_game_start *s, int32_t amount, bool challenge)
{
    // Each scale is clamped at 4096 by itself, but the result looks at the first alone. At 64 a
    // tick, 0x3000 needs 128 ticks to fall and 0x400 needs 48 to rise.
    for (int32_t &scale : s->scales) {
        if (challenge) {
            scale = taxi_wrap_add(scale, amount);
            if (scale > 4096)
                scale = 4096;
        } else {
            scale = taxi_wrap_sub(scale, amount);
            if (scale <= 4096)
                scale = 4096;
        }
    }
    return challenge ? s->scales[0] > 4095 : s->scales[0] == 4096;
}

uint32_t step(taxi_game_start *s, int32_t ticks, int16_t restart_x, int blocked, int session_over, int sound,
              bool challenge)
{
    if (!s || blocked || session_over || !s->active)
        return 0;
    switch (s->phase) {
    case -1:
        if (!challenge)
            s->spin = (s->spin + 32u * static_cast<uint32_t>(ticks)) & 0xFFFu;
        if (zoom(s, taxi_wrap_mul(64, ticks), challenge))
            s->phase = 0;
        return 0;
    case 0:
    case 1:
        // A nonzero hold means the banner stands still; zero means it is still sliding.
        if (s->hold != 0) {
            const int32_t left = s->hold - ticks;
            if (left > 0) {
                s->hold = static_cast<int16_t>(left);
                return 0;
            }
            s->hold = 0;
            s->phase = challenge ? 2 : static_cast<int16_t>(s->phase + 1);
            s->banner_x = restart_x;
            return TAXI_START_HOLD_ENDED;
        } else {
            const int32_t x = s->banner_x - 12 * ticks;
            if (x > 0) {
                s->banner_x = static_cast<int16_t>(x);
                return 0;
            }
            s->banner_x = 0;
            // The hold is set before the sound test, so a silent arrival still waits 45 ticks and
            // its event bit is dropped, not delayed.
            s->hold = 45;
            if (!sound)
                return 0;
            if (s->phase == 0)
                return TAXI_START_FIRST_BANNER;
            return challenge ? 0u : uint32_t{TAXI_START_SECOND_BANNER};
        }
    default: {
        // Growth equals 64 only until the first step with ticks, which keeps this event from
        // repeating.
        uint32_t bits = sound && s->growth == 64 ? uint32_t{TAXI_START_FINAL} : 0u;
        int32_t growth = s->growth + 9 * ticks;
        if (growth == 256)
            growth = 257;
        // From 64 at 9 a tick, the 57th tick gives 577 and ends the sequence.
        if (growth >= 576) {
            growth = 512;
            s->active = 0;
            bits |= TAXI_START_ENDED;
        }
        s->growth = static_cast<int16_t>(growth);
        return bits;
    }
    }
}

} // namespace

taxi_game_start live_game_start;

int taxi_game_start_begin(taxi_game_start *state, int16_t banner_x, int32_t s0, int32_t s1, int32_t s2)
{
    if (!state)
        return -1;
    *state = taxi_game_start{-1, 0, banner_x, 64, 0, {s0, s1, s2}, 1, {}};
    return 0;
}

int taxi_game_start_begin_ordinary(taxi_game_start *state, int16_t banner_x)
{
    return taxi_game_start_begin(state, banner_x, 0x3000, 0x1000, 0x3000);
}

int taxi_game_start_begin_challenge(taxi_game_start *state, int16_t banner_x)
{
    return taxi_game_start_begin(state, banner_x, 0x400, 0x1000, 0x400);
}

uint32_t taxi_game_start_step(taxi_game_start *state, int32_t ticks, int16_t restart_x, int blocked,
                              int session_over, int sound)
{
    return step(state, ticks, restart_x, blocked, session_over, sound, false);
}

uint32_t taxi_game_start_challenge_step(taxi_game_start *state, int32_t ticks, int16_t restart_x, int blocked,
                                        int session_over, int sound)
{
    return step(state, ticks, restart_x, blocked, session_over, sound, true);
}

int taxi_game_start_challenge_intro(taxi_game_start *state, int32_t ticks, int blocked1, int blocked2)
{
    if (!state || blocked1 || blocked2 || !state->active || state->phase != -1)
        return 0;
    // Leaving phase -1 makes the check above refuse later calls, so the end is reported once.
    if (zoom(state, taxi_wrap_mul(ticks, 64), true)) {
        state->phase = 0;
        return 1;
    }
    return 0;
}
