/*
 * Holds the call order of the restart's prefix and set-up and runs each list through a
 * caller-supplied function. The prefix runs in one go and carries the random draw from one row to
 * a later one. The set-up comes in two forms: one that must finish in a single pass, and one that
 * keeps its position in an index and a state byte so that it can stop at the passenger step and
 * resume there.
 */
#include "host/restart/restart_script.h"

// The random row must stay ahead of the song row, which uses its draw; otherwise the draw would
// still be 0 and always pick the first order byte.
const taxi_restart_prefix_row taxi_normal_restart_prefix_rows[TAXI_RESTART_PREFIX_ROWS] = {
    {TAXI_RESTART_SITE_MUSIC_STOP, 0, 0, TAXI_RESTART_ROW_PLAIN},
    {TAXI_RESTART_SITE_MUSIC_RESET, TAXI_RESTART_MUSIC_MODULE, 0, TAXI_RESTART_ROW_PLAIN},
    {TAXI_RESTART_SITE_RANDOM, 0, 0xFFFF, TAXI_RESTART_ROW_RANDOM},
    {TAXI_RESTART_SITE_MUSIC_START, 0, 0, TAXI_RESTART_ROW_ORDER},
    {TAXI_RESTART_SITE_REGISTRY_RESET, 0, 0, TAXI_RESTART_ROW_CLEARS},
    {TAXI_RESTART_SITE_DISPLAY_MODE, 4, 1, TAXI_RESTART_ROW_PLAIN},
    {TAXI_RESTART_SITE_MEMORY_FIRST, 0, 0, TAXI_RESTART_ROW_PLAIN},
    {TAXI_RESTART_SITE_MEMORY_SECOND, 0, 0, TAXI_RESTART_ROW_PLAIN},
};

const uint8_t taxi_normal_restart_prefix_orders[TAXI_RESTART_SONGS] = {63, 88, 115, 34};

// The set-up index counts into this list, so the order is also the meaning of a stored index.
const uint32_t taxi_normal_restart_setup_sites[TAXI_RESTART_SETUP_STEPS] = {
    TAXI_RESTART_SITE_VEHICLE, TAXI_RESTART_SITE_TRAFFIC,    TAXI_RESTART_SITE_FARE,    TAXI_RESTART_SITE_BLINK,
    TAXI_RESTART_SITE_PASSENGERS, TAXI_RESTART_SITE_SOUND, TAXI_RESTART_SITE_REWARDS, TAXI_RESTART_SITE_EFFECTS,
};

int taxi_normal_restart_prefix(taxi_normal_restart_flow *flow, taxi_restart_script_call call, void *user)
{
    if (!flow || !call)
        return -1;
    uint32_t draw = 0;
    for (const taxi_restart_prefix_row &row : taxi_normal_restart_prefix_rows) {
        uint32_t word0 = row.word0;
        if (row.kind == TAXI_RESTART_ROW_ORDER) {
            // A draw outside the requested range of 0 to 0xFFFF ends the prefix before the song is
            // started.
            if (draw > 0xFFFF)
                return -1;
            // A draw of 0x1236 has low bits 2 and picks order byte 115.
            word0 = taxi_normal_restart_prefix_orders[draw & 3];
        }
        // Cleared before the call, so the registry reset already sees both bytes at zero.
        if (row.kind == TAXI_RESTART_ROW_CLEARS) {
            flow->qualified = 0;
            flow->entry_word[1] = 0;
        }
        uint32_t out = 0;
        if (call(user, row.site, word0, row.word1, &out) != 0)
            return -1;
        if (row.kind == TAXI_RESTART_ROW_RANDOM)
            draw = out;
    }
    return 0;
}

// The form that cannot wait: an answer of 1 from the passenger step is a failure here, and the
// steps before it are not undone.
int taxi_normal_restart_game_setup(int32_t *results, uint32_t value, taxi_restart_script_call call, void *user)
{
    if (!results || !call)
        return -1;
    results[0] = results[1] = static_cast<int32_t>(value);
    for (uint32_t site : taxi_normal_restart_setup_sites) {
        uint32_t out = 0;
        if (call(user, site, 0, 0, &out) != 0)
            return -1;
    }
    return 0;
}

namespace {

int run_setup(uint8_t *index, uint8_t *state, taxi_restart_script_call call, void *user)
{
    while (*index < TAXI_RESTART_SETUP_STEPS) {
        uint32_t out = 0;
        const int r = call(user, taxi_normal_restart_setup_sites[*index], 0, 0, &out);
        // The index is left on the passenger step, so resuming calls that step again and not the
        // one after it.
        if (r == 1 && *index == TAXI_RESTART_PASSENGER_STEP) {
            *state = TAXI_RESTART_SETUP_SUSPENDED;
            return 0;
        }
        if (r != 0) {
            *state = TAXI_RESTART_SETUP_FAILED;
            return -1;
        }
        *index += 1;
    }
    *state = TAXI_RESTART_SETUP_DONE;
    return 1;
}

} // namespace

int taxi_normal_restart_setup_begin(uint8_t *index, uint8_t *state, int32_t *results, uint32_t value,
                                    taxi_restart_script_call call, void *user)
{
    // A set-up that is suspended, done or failed cannot be begun again until its state byte is
    // back to idle.
    if (!index || !state || !results || !call || *state != TAXI_RESTART_SETUP_IDLE)
        return -1;
    results[0] = results[1] = static_cast<int32_t>(value);
    *index = 0;
    *state = TAXI_RESTART_SETUP_RUNNING;
    return run_setup(index, state, call, user);
}

int taxi_normal_restart_setup_step(uint8_t *index, uint8_t *state, int32_t *results, taxi_restart_script_call call,
                                   void *user)
{
    // The result words must be given but are not rewritten, so the values set by begin survive a
    // suspension.
    if (!index || !state || !results || !call || *state != TAXI_RESTART_SETUP_SUSPENDED ||
        *index >= TAXI_RESTART_SETUP_STEPS)
        return -1;
    *state = TAXI_RESTART_SETUP_RUNNING;
    return run_setup(index, state, call, user);
}
