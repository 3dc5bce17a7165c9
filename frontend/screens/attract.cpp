/*
 * Runs the timed demo: beginning saves the city and rewrites the settings, the step function is
 * fed ticks until it reports an end, and finishing puts the city back. The end state carries that
 * result from step to finish, which waits for the fade to clear before acting on it.
 */
#include "frontend/screens/attract.h"

#include <cstring>

taxi_attract_session attract_session;

int taxi_attract_flow_begin(taxi_attract_session *session)
{
    if (!session)
        return -1;
    session->total = 0;
    session->accumulator = 0;
    session->started = 0;
    session->steps = 0;
    session->cycles = 0;
    session->ended = 0;
    session->end_state = TAXI_ATTRACT_RUNNING;
    return 0;
}

int taxi_attract_session_begin(taxi_attract_session *session, taxi_save_block *block, uint32_t driver,
                               uint32_t random)
{
    if (!session || !block)
        return -1;
    *session = taxi_attract_session{};
    session->active = 1;
    // Must be read before the city is overwritten below.
    session->saved_city = block->settings.city;
    session->driver = static_cast<uint8_t>(driver);
    taxi_attract_flow_begin(session);
    // Keeps the low five flag bits and replaces the rule mode above them.
    block->settings.flags =
        static_cast<uint8_t>((block->settings.flags & 0x1Fu) | (TAXI_ATTRACT_RULE_MODE << TAXI_SAVE_FLAG_RULE_SHIFT));
    block->settings.city = static_cast<uint8_t>(random & 1u);
    return 0;
}

int taxi_attract_flow_step(taxi_attract_session *session, int32_t ticks, uint32_t fade_active, uint32_t a_held,
                           uint32_t start_held)
{
    if (!session || fade_active || session->ended)
        return 0;
    session->total += ticks;
    // Tested before the count threshold, so a button ends the demo at any total.
    if (a_held || start_held) {
        session->ended = 1;
        session->end_state = TAXI_ATTRACT_ENDED;
        return 1;
    }
    if (session->total < int32_t(TAXI_ATTRACT_COUNT_FROM) || session->end_state != TAXI_ATTRACT_RUNNING)
        return 0;
    if (!session->started) {
        session->started = 1;
        session->accumulator = 0;
    }
    session->accumulator += ticks;
    // Leftover ticks carry over: with 10 held and 30 added, 40 gives two steps and leaves 6. A
    // full cycle takes 80 * 17 = 1,360 ticks.
    while (session->accumulator >= int32_t(TAXI_ATTRACT_STEP_TICKS)) {
        session->accumulator -= TAXI_ATTRACT_STEP_TICKS;
        if (++session->steps < TAXI_ATTRACT_STEPS)
            continue;
        session->steps = 0;
        if (++session->cycles >= TAXI_ATTRACT_CYCLES) {
            session->cycles = 1;
            session->ended = 1;
            session->end_state = TAXI_ATTRACT_ENDED;
            return 1;
        }
    }
    return 0;
}

int taxi_attract_session_finish(taxi_attract_session *session, taxi_save_block *block, uint32_t fade_active)
{
    if (!session || !block)
        return -1;
    if (fade_active || !session->active || session->end_state != TAXI_ATTRACT_ENDED)
        return 0;
    block->settings.city = session->saved_city;
    // The ended mark stays set, so further steps return 0 until the flow is begun again.
    session->end_state = TAXI_ATTRACT_RUNNING;
    session->total = 0;
    session->started = 0;
    session->active = 0;
    return 1;
}
