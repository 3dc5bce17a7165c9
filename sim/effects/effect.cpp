/*
 * Starts effects and updates them one slot at a time. An emitter checks its arguments and the
 * pool, then its conditions and, except for the surface kinds, a rate-limit timer, before emit()
 * fills the slot at the pool's shared cursor. An update turns the routine identifier into a
 * phase_rule, which update_slot() applies to a copy of the slot. One emission hook, held at file
 * scope, serves all pools.
 */
#include "sim/effects/effect.h"

#include "common/wrap.h"
#include "sim/effects/effect_pool.h"
#include "sim/vehicle/vehicle.h"

namespace {

taxi_effect_emit_fn emit_observer = nullptr;
void *emit_observer_context = nullptr;

taxi_point scaled(const taxi_point &d, int32_t k)
{
    return {taxi_wrap_mul(d.x, k), taxi_wrap_mul(d.y, k), taxi_wrap_mul(d.z, k)};
}

// Three quarters of a direction, each component rounded toward minus infinity.
taxi_point three_quarters(const taxi_point &d)
{
    // The factor is 3072 / 4096. A component of 5 gives 15360 >> 12 = 3, while -5 gives -4. The
    // product wraps before the shift once a component exceeds 699,050 in size.
    return {taxi_asr(taxi_wrap_mul(d.x, 3072), 12), taxi_asr(taxi_wrap_mul(d.y, 3072), 12),
            taxi_asr(taxi_wrap_mul(d.z, 3072), 12)};
}

// The cursor and member lists an emitter relies on.
bool pool_usable(const taxi_effect_pool *pool)
{
    // Runs before an emitter writes anything: the cursor indexes the slot array directly, so 9
    // would already lie outside it.
    if (pool->cursor >= TAXI_EFFECT_SLOTS)
        return false;
    for (const auto &list : pool->members)
        for (int32_t entry : list)
            if (entry < -1 || entry >= TAXI_EFFECT_SLOTS)
                return false;
    return true;
}

// Writes a new effect into the slot at the cursor and moves the cursor on.
// The fields the effects never change keep what the slot held.
uint32_t emit(taxi_effect_pool *pool, uint32_t body_point, uint8_t kind, int32_t life, uint32_t routine,
              const taxi_point &velocity)
{
    // The slot may still be live; its old effect simply ends. Member lists are left to the caller,
    // which gets the index back for that purpose.
    const uint32_t index = pool->cursor;
    taxi_effect_slot &s = pool->slots[index];
    s.body_point = body_point;
    s.drift = {0, 0, 0};
    s.velocity = velocity;
    s.kind = kind;
    s.phase = 0;
    s.scale = TAXI_EFFECT_SCALE_START;
    // Only the low 16 bits are kept, so a life has to stay within 32767 to remain positive.
    s.life = static_cast<int16_t>(static_cast<uint16_t>(taxi_u32(life)));
    s.routine = routine;
    // With no hold the first update already moves the phase from 0 to 1.
    s.phase_hold = 0;
    pool->cursor = (index + 1) % TAXI_EFFECT_SLOTS;
    // The hook sees the finished slot with the cursor already moved on, but a surface emitter has
    // not yet stored the index in its member list.
    if (emit_observer)
        emit_observer(emit_observer_context, pool->slots, index);
    return index;
}

// A rate-limit timer: counts down by the ticks and, once at 0 or below, is
// raised by the period and lets one emission through.
bool timer_due(int32_t *timer, int32_t ticks, int32_t period)
{
    // The overshoot is carried because the period is added to the remainder. With period 15 and
    // one tick per call, a timer at 0 fires and becomes 14, then fires again 14 calls later and
    // every 15 after that. A call lets through one emission at most: 40 ticks on a timer at 0
    // leave -25, so the next call fires too.
    const int32_t t = taxi_wrap_sub(*timer, ticks);
    if (t > 0) {
        *timer = t;
        return false;
    }
    *timer = taxi_wrap_add(t, period);
    return true;
}

// What distinguishes the update routines from one another; everything else in update_slot() is
// common to them.
struct phase_rule {
    int step;          // the phase hold is ((sixty << step) >> 8) / 4
    uint16_t cap;      // largest scale
    bool ground;       // y follows the ground under the effect
};

bool rule_of(uint32_t routine, phase_rule *rule)
{
    switch (routine) {
    case TAXI_EFFECT_ROUTINE_SMOKE:
    case TAXI_EFFECT_ROUTINE_SURFACE:
    case TAXI_EFFECT_ROUTINE_IMPACT:
        *rule = {8, 0x6000, false};
        return true;
    case TAXI_EFFECT_ROUTINE_BOOST:
        *rule = {8, 0x6000, true};
        return true;
    case TAXI_EFFECT_ROUTINE_SLOW:
        *rule = {7, 0x7800, false};
        return true;
    default:
        // The rule stays unset here, so a caller must not use it after false.
        return false;
    }
}

int update_slot(taxi_effect_slot *slot, const phase_rule &rule, const taxi_point *body, int32_t ticks,
                int32_t sixty, taxi_world_query_fn height, const void *world)
{
    // The height query is required only by a rule that follows the ground; free flight accepts
    // null.
    if (!slot || !body || (rule.ground && !height))
        return -1;
    taxi_effect_slot s = *slot;
    s.drift = {taxi_wrap_add(s.drift.x, s.velocity.x), taxi_wrap_add(s.drift.y, s.velocity.y),
               taxi_wrap_add(s.drift.z, s.velocity.z)};
    // Only the position loses the fraction; the drift keeps it, so slow velocities still add up. A
    // drift of 6144 (1.5 units) moves the effect by 1, and -6144 moves it by -2.
    const int32_t x = taxi_wrap_add(body->x, taxi_asr(s.drift.x, 12));
    const int32_t z = taxi_wrap_add(body->z, taxi_asr(s.drift.z, 12));
    int32_t y;
    if (rule.ground) {
        // The ground under the new x, z, asked at the height it had.
        const taxi_point at = {x, s.position.y, z};
        int32_t found = TAXI_HEIGHT_UNKNOWN;
        const int answer = height(world, &at, &found);
        // The slot is still unwritten at this point, so a failed query leaves even its drift
        // unchanged.
        if (answer < 0 || answer > 1)
            return -1;
        y = answer == 1 ? found : TAXI_HEIGHT_UNKNOWN;
    } else {
        y = taxi_wrap_add(body->y, taxi_asr(s.drift.y, 12));
    }
    s.position = {x, y, z};

    if (s.phase_hold != 0) {
        // Formed in 64 bits because the hold is unsigned and must not wrap below zero. Overshoot
        // is dropped: a hold of 2 with 5 ticks becomes 0, and the phase moves on the next update.
        const int64_t left = int64_t{s.phase_hold} - ticks;
        s.phase_hold = left > 0 ? static_cast<uint32_t>(left) : 0;
    } else {
        if (s.phase < TAXI_EFFECT_LAST_PHASE)
            ++s.phase;
        // With sixty at 60, step 8 gives 60 / 4 = 15 and step 7 gives 30 / 4 = 7. At one tick per
        // update the phase thus moves every 16 or 8 updates, since the update that finds the hold
        // at 0 counts as well.
        s.phase_hold = taxi_u32(taxi_div_trunc(taxi_asr(taxi_wrap_shl(sixty, rule.step), 8), 4));
    }
    // The sum is limited before it is narrowed to 16 bits. From 0x4000, the cap 0x6000 is reached
    // after 13 ticks (8192 / 640 = 12.8) and 0x7800 after 23.
    const int64_t grown = int64_t{s.scale} + int64_t{ticks} * TAXI_EFFECT_SCALE_GROWTH;
    s.scale = static_cast<uint16_t>(grown > rule.cap ? rule.cap : grown);
    *slot = s;
    return 0;
}

} // namespace

int taxi_effect_emit_smoke(taxi_effect_pool *pool, const taxi_effect_input *input, int32_t *timer,
                           const taxi_body_point_set *points)
{
    if (!pool || !input || !timer || !points || !pool_usable(pool))
        return -1;
    // An armed flick throws smoke whatever the rest says.
    const bool forced = input->flick_window != 0 && input->flick_state == 1;
    // The boost test is the opposite of the one in the boost emitter, so smoke and flame start
    // together only when the smoke is forced.
    if (!forced && ((input->state & TAXI_EFFECT_STATE_NO_CONTACT) ||
                    (input->material_flags & (TAXI_EFFECT_MATERIAL_A | TAXI_EFFECT_MATERIAL_B)) || input->suppress ||
                    input->context_flag == 0 || input->boost_factor > TAXI_BOOST_NONE))
        return 0;
    // Reached only while the conditions hold, so the timer stands still in between and resumes
    // where it stopped.
    if (!timer_due(timer, input->ticks, taxi_div_trunc(input->sixty, 4)))
        return 0;
    const int32_t s = taxi_div_trunc(input->speed, 1138); // km/h
    // At 48 km/h forced smoke gets 48 * 3584 / 4096 = 42 and ordinary smoke 9 * 12 = 108. Ordinary
    // smoke from 0 to 3 km/h gets 0 and stays at the wheel. The sign of the speed is kept, so
    // reversing turns the drift round.
    const int32_t k = forced ? taxi_asr(taxi_wrap_mul(s, 3584), 12) : taxi_wrap_mul(9, taxi_asr(s, 2));
    for (uint32_t p = TAXI_BODY_POINT_REAR_LEFT; p <= TAXI_BODY_POINT_REAR_RIGHT; ++p)
        emit(pool, p, TAXI_EFFECT_SMOKE, input->sixty, TAXI_EFFECT_ROUTINE_SMOKE, scaled(points->direction[p], k));
    return 2;
}

int taxi_effect_emit_boost(taxi_effect_pool *pool, const taxi_effect_input *input, int32_t *timer,
                           const taxi_body_point_set *points)
{
    if (!pool || !input || !timer || !points || !pool_usable(pool))
        return -1;
    // Material flag B does not stop the flame, though it stops unforced smoke.
    if ((input->state & TAXI_EFFECT_STATE_NO_CONTACT) || (input->material_flags & TAXI_EFFECT_MATERIAL_A) ||
        input->suppress || input->boost_factor <= TAXI_BOOST_NONE || input->accelerate == 0)
        return 0;
    if (!timer_due(timer, input->ticks, taxi_div_trunc(input->sixty, 4)))
        return 0;
    for (uint32_t p = TAXI_BODY_POINT_REAR_LEFT; p <= TAXI_BODY_POINT_REAR_RIGHT; ++p)
        emit(pool, p, TAXI_EFFECT_BOOST, input->sixty, TAXI_EFFECT_ROUTINE_BOOST, scaled(points->direction[p], 40));
    return 2;
}

int taxi_effect_emit_surface(taxi_effect_pool *pool, const taxi_effect_input *input, int kind, int32_t *counter,
                             const taxi_body_point_set *points)
{
    if (!pool || !input || !counter || !points || (kind != TAXI_EFFECT_SURFACE_A && kind != TAXI_EFFECT_SURFACE_B) ||
        !pool_usable(pool))
        return -1;
    const uint8_t material = kind == TAXI_EFFECT_SURFACE_A ? TAXI_EFFECT_MATERIAL_A : TAXI_EFFECT_MATERIAL_B;
    // The absolute value lets reversing raise surface effects as well.
    if ((input->state & TAXI_EFFECT_STATE_NO_CONTACT) || input->suppress || !(input->material_flags & material) ||
        taxi_wrap_abs(input->speed) < TAXI_EFFECT_SURFACE_SPEED)
        return 0;
    *counter = taxi_wrap_add(*counter, taxi_div_trunc(input->sixty, 8));
    // Pair i of the list belongs to body point 2 + i. Full pairs are what limits the rate here;
    // the counter is only added to, 7 per call at sixty 60, and decides nothing in this function.
    int32_t *list = pool->members[kind - TAXI_EFFECT_SURFACE_A];
    int emitted = 0;
    for (int i = 0; i < TAXI_EFFECT_PAIRS; ++i) {
        // One free place is enough to emit the whole pair again, which replaces both stored
        // indices.
        if (list[2 * i] != -1 && list[2 * i + 1] != -1)
            continue;
        const uint32_t p = TAXI_BODY_POINT_REAR_LEFT + static_cast<uint32_t>(i);
        // Kind 3 at the two wheels moves like the impact sparks.
        const uint32_t routine = kind == TAXI_EFFECT_SURFACE_B && p != TAXI_BODY_POINT_REAR ? TAXI_EFFECT_ROUTINE_IMPACT
                                                                                            : TAXI_EFFECT_ROUTINE_SURFACE;
        const taxi_point v = three_quarters(points->direction[p]);
        const uint8_t k = static_cast<uint8_t>(kind);
        list[2 * i] = static_cast<int32_t>(emit(pool, p, k, input->sixty, routine, v));
        list[2 * i + 1] = static_cast<int32_t>(emit(pool, p, k, input->sixty, routine, v));
        emitted += 2;
    }
    return emitted;
}

int taxi_effect_emit_impact(taxi_effect_pool *pool, uint32_t body_point, uint8_t blocked, int32_t ticks,
                            int32_t sixty, int32_t *timer, const taxi_body_point_set *points)
{
    if (!pool || !timer || !points || body_point >= TAXI_BODY_POINTS || !pool_usable(pool))
        return -1;
    // Returns ahead of the timer, so no countdown takes place while blocked.
    if (blocked)
        return 0;
    // At sixty 60 the period is 7 ticks and the life below 30, so sparks of several impacts can be
    // live together.
    if (!timer_due(timer, ticks, taxi_div_trunc(sixty, 8)))
        return 0;
    emit(pool, body_point, TAXI_EFFECT_IMPACT, taxi_div_trunc(sixty, 2), TAXI_EFFECT_ROUTINE_IMPACT,
         scaled(points->direction[body_point], 9));
    return 1;
}

void taxi_effect_emit_observer(taxi_effect_emit_fn function, void *context)
{
    emit_observer = function;
    // Removing the hook also drops the context pointer. While a hook is set, its context must stay
    // valid, because each emission passes it on.
    emit_observer_context = function ? context : nullptr;
}

int taxi_effect_update_tag(taxi_effect_slot *slot, uint32_t routine, const taxi_point *body_position, int32_t ticks,
                           int32_t sixty, taxi_world_query_fn height, const void *world)
{
    phase_rule rule;
    if (!rule_of(routine, &rule))
        return -1;
    return update_slot(slot, rule, body_position, ticks, sixty, height, world);
}

int taxi_effect_update(taxi_effect_slot *slot, const taxi_point *body_position, int32_t ticks, int32_t sixty,
                       taxi_world_query_fn height, const void *world)
{
    // The same rule as the boost routine, so a null height query fails here.
    return update_slot(slot, {8, 0x6000, true}, body_position, ticks, sixty, height, world);
}
