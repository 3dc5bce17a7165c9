#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/body_points.h"
#include "sim/math/rotation.h"
#include "sim/world/world_query.h"

// The taxi's small sprite effects: one effect slot each in a nine-slot pool,
// attached to a body point, drifting away from it with its own velocity,
// growing and stepping through up to four animation phases until its life
// runs out. This module holds the records, the emitters that start effects
// and the per-tick update of one slot. Positions are world units, drift and
// velocity carry 12 fraction bits, lives count ticks.

enum {
    TAXI_EFFECT_SLOTS = 9,
    TAXI_EFFECT_PAIRS = 3,              // surface pairs at body points 2, 3 and 4

    TAXI_EFFECT_FREE = 0,               // slot kinds
    TAXI_EFFECT_SMOKE = 1,
    TAXI_EFFECT_SURFACE_A = 2,          // selected by material flag bit 1
    TAXI_EFFECT_SURFACE_B = 3,          // selected by material flag bit 2
    TAXI_EFFECT_IMPACT = 4,
    TAXI_EFFECT_BOOST = 5,

    TAXI_EFFECT_SCALE_START = 0x4000,   // scale at emission
    TAXI_EFFECT_SCALE_GROWTH = 640,     // per tick
    TAXI_EFFECT_LAST_PHASE = 3,
    TAXI_EFFECT_SURFACE_SPEED = 54901,  // |speed| at which surface effects start (about 48 km/h)
};

// Update routines (site identifiers); a live slot holds one of the first four.
enum : uint32_t {
    TAXI_EFFECT_ROUTINE_SMOKE = 0x080218ADu,   // free flight
    TAXI_EFFECT_ROUTINE_BOOST = 0x08021959u,   // follows the ground
    TAXI_EFFECT_ROUTINE_SURFACE = 0x08021A05u, // free flight
    TAXI_EFFECT_ROUTINE_IMPACT = 0x08021AB1u,  // free flight; also surface kind 3 at the wheels
    TAXI_EFFECT_ROUTINE_SLOW = 0x08021B5Du,    // known to the update only: phase step 7, cap 0x7800
};

// Bits of the input's bytes.
enum {
    TAXI_EFFECT_STATE_NO_CONTACT = 0x08, // state byte bit 3: no emission at all
    TAXI_EFFECT_MATERIAL_A = 0x02,       // material flags: surface kind 2
    TAXI_EFFECT_MATERIAL_B = 0x04,       // surface kind 3
};

// One effect slot (72 bytes).
struct taxi_effect_slot {
    uint32_t body_point;   // 0: 0..5
    taxi_point position;   // 4: recomputed at each update
    int32_t unused_16;
    taxi_point drift;      // 20: offset from the body point (12 fraction bits)
    int32_t unused_32;
    taxi_point velocity;   // 36: added to the drift at each update
    int32_t unused_48;
    uint8_t kind;          // 52: TAXI_EFFECT_*
    uint8_t phase;         // 53: 0..3
    uint16_t scale;        // 54
    uint16_t unused_56;
    int16_t life;          // 58: ticks left
    uint32_t routine;      // 60: TAXI_EFFECT_ROUTINE_*
    uint32_t phase_hold;   // 64: ticks until the next phase step
    uint32_t unused_68;
};
static_assert(sizeof(taxi_effect_slot) == 72);
static_assert(offsetof(taxi_effect_slot, position) == 4);
static_assert(offsetof(taxi_effect_slot, drift) == 20);
static_assert(offsetof(taxi_effect_slot, velocity) == 36);
static_assert(offsetof(taxi_effect_slot, kind) == 52);
static_assert(offsetof(taxi_effect_slot, phase) == 53);
static_assert(offsetof(taxi_effect_slot, scale) == 54);
static_assert(offsetof(taxi_effect_slot, life) == 58);
static_assert(offsetof(taxi_effect_slot, routine) == 60);
static_assert(offsetof(taxi_effect_slot, phase_hold) == 64);

// The pool (700 bytes): the slots, the member lists of the two surface kinds
// (three pairs of slot indices each, -1 free) and the emission cursor.
struct taxi_effect_pool {
    taxi_effect_slot slots[TAXI_EFFECT_SLOTS];
    int32_t members[2][2 * TAXI_EFFECT_PAIRS]; // [0] kind 2, [1] kind 3
    uint32_t cursor;                           // next slot to overwrite, 0..8
};
static_assert(sizeof(taxi_effect_pool) == 700);
static_assert(offsetof(taxi_effect_pool, members) == 648);
static_assert(offsetof(taxi_effect_pool, cursor) == 696);

// What the live tick hands the effects each step (28 bytes).
struct taxi_effect_input {
    uint8_t state;          // 0: the vehicle's second state byte
    uint8_t material_flags; // 1: flags byte of the ground material under the vehicle
    uint8_t suppress;       // 2: non-zero suppresses every emission
    uint8_t accelerate;     // 3: the tick's accelerate command; the boost needs it
    uint8_t flick_state;    // 4
    uint8_t context_flag;   // 5: the drive context's flag byte; smoke needs it
    uint8_t unused_6[2];
    int32_t speed;          // 8: 1/4096 m/s (1,138 per km/h)
    int32_t boost_factor;   // 12: 4,096 normal (4.12)
    int32_t flick_window;   // 16: the drive context's flick window timer
    int32_t ticks;          // 20: ticks of this step
    int32_t sixty;          // 24: 60; lives and rate limits derive from it
};
static_assert(sizeof(taxi_effect_input) == 28);
static_assert(offsetof(taxi_effect_input, speed) == 8);
static_assert(offsetof(taxi_effect_input, boost_factor) == 12);
static_assert(offsetof(taxi_effect_input, flick_window) == 16);
static_assert(offsetof(taxi_effect_input, ticks) == 20);
static_assert(offsetof(taxi_effect_input, sixty) == 24);

// Emission writes into the slot at the cursor, whatever it holds, and moves
// the cursor on (modulo 9); each new slot starts with drift 0, phase 0,
// phase hold 0 and scale 0x4000. Each returns the number of slots emitted,
// or -1 with nothing written for a null argument, a cursor above 8, a
// surface kind other than 2 or 3 or a member list entry outside -1..8.

// Tyre smoke, two slots at the rear wheels, every 15 ticks (sixty / 4) by
// the timer; forced by an armed flick window, otherwise only with the
// context flag set, the vehicle in contact, no boost and no surface
// material. 0 or 2.
int taxi_effect_emit_smoke(taxi_effect_pool *pool, const taxi_effect_input *input, int32_t *timer,
                           const taxi_body_point_set *points);

// The boost flame, two slots at the rear wheels, every 15 ticks by the timer
// while a boost runs and the accelerator is down. 0 or 2.
int taxi_effect_emit_boost(taxi_effect_pool *pool, const taxi_effect_input *input, int32_t *timer,
                           const taxi_body_point_set *points);

// Surface effects of kind 2 or 3 on their material at a speed of 54,901 or
// more either way: a pair of slots at each of body points 2, 3 and 4 whose member pair
// is not full, their indices stored in the kind's member list; the counter
// counts up by sixty / 8. 0, 2, 4 or 6.
int taxi_effect_emit_surface(taxi_effect_pool *pool, const taxi_effect_input *input, int kind, int32_t *counter,
                             const taxi_body_point_set *points);

// Impact sparks, one slot at a body point, every sixty / 8 ticks by the
// timer, unless blocked. 0 or 1; -1 also for a body point above 5.
int taxi_effect_emit_impact(taxi_effect_pool *pool, uint32_t body_point, uint8_t blocked, int32_t ticks,
                            int32_t sixty, int32_t *timer, const taxi_body_point_set *points);

// Called after every emitted slot with the slot array and the slot's index.
typedef void (*taxi_effect_emit_fn)(void *context, const taxi_effect_slot *slots, uint32_t index);

// Sets the emission hook (null = none).
void taxi_effect_emit_observer(taxi_effect_emit_fn function, void *context);

// One slot's update by its routine: the drift grows by the velocity (once,
// whatever the ticks), the position is the body point plus the drift (y from
// the height query under the new x, z at the previous y for the ground-
// following boost; 0x80000000 when nothing is found), the phase steps every
// ((sixty << step) >> 8) / 4 + 1 updates up to 3, and the scale grows by
// ticks x 640 up to the routine's cap. 0, or -1 with the slot untouched for
// a null argument, an unknown routine, or a missing height query or one
// answering other than 0 or 1.
int taxi_effect_update_tag(taxi_effect_slot *slot, uint32_t routine, const taxi_point *body_position, int32_t ticks,
                           int32_t sixty, taxi_world_query_fn height, const void *world);

// The common update with phase step 8 and cap 0x6000, following the ground.
int taxi_effect_update(taxi_effect_slot *slot, const taxi_point *body_position, int32_t ticks, int32_t sixty,
                       taxi_world_query_fn height, const void *world);
