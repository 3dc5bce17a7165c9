#pragma once

#include <cstdint>
#include <cstdio>

#include "common/wrap.h"
#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/vehicle.h"
#include "sim/world/world_query.h"

// Contact between the player's vehicle and a traffic car, and the car's
// motion after it. A contact pushes the car out of the vehicle and gives it
// an impulse, slows the vehicle's drivetrain, and reports a collision sound
// and, with a fare aboard, the fare's complaint and the loss of the tip
// combo. The car then slides under its decaying impulse, spinning, stopped by
// the world's obstacles, and once the impulse has died steers back onto its
// road, closing its offset by 16 units a tick.
//
// Speeds are the vehicle's speed word (1/4096 m/s, 1,138 per km/h);
// positions world units; the sine and cosine are 8.8 values of the
// vehicle's heading. All arithmetic wraps at 32 bits; shifts are arithmetic
// and divisions truncate toward zero.

enum {
    TAXI_TRAFFIC_IMPULSE = 4267,        // impulse magnitude and push factor
    TAXI_TRAFFIC_IMPULSE_DECAY = 243,   // per tick, over 256
    TAXI_TRAFFIC_IMPULSE_FLOOR = 17,    // both components below this stop the slide
    TAXI_TRAFFIC_HOLD_TICKS = 120,
    TAXI_TRAFFIC_SPIN = 2048,           // angle steps per 60 units of global delta
    TAXI_TRAFFIC_REJOIN_RATE = 16,      // offset closed per tick
    TAXI_TRAFFIC_COOLDOWN_TICKS = 60,
    TAXI_TRAFFIC_SOUND_FIRST = 41,      // collision sounds 41..43
    TAXI_TRAFFIC_VOICE_FIRST = 6,       // fare voices 6..8
};

// The vehicle's contact sizes at a speed: e = min(speed / 1,138, 200) x 192 /
// 200 (negative while reversing), a box of half-size 2e + 768 and a circle
// of radius e + 384.
struct taxi_traffic_reach {
    int32_t box;
    int32_t radius;
};
inline taxi_traffic_reach taxi_traffic_contact_reach(int32_t speed)
{
    int32_t e = speed / 1138;
    if (e > 200)
        e = 200;
    e = taxi_wrap_mul(e, 192) / 200;
    return {taxi_wrap_add(taxi_wrap_mul(e, 2), 768), taxi_wrap_add(e, 384)};
}

// 1 when a car (dx, dz) from the vehicle touches it: |dx| and |dz| below the
// box half-size and (dx² + dz²) >> 8 at most radius² >> 8, each product in
// 32 bits; else 0.
inline int taxi_traffic_contact_test(int32_t dx, int32_t dz, int32_t speed)
{
    const taxi_traffic_reach reach = taxi_traffic_contact_reach(speed);
    if (!(taxi_wrap_abs(dx) < reach.box && taxi_wrap_abs(dz) < reach.box))
        return 0;
    const int32_t distance = taxi_asr(taxi_wrap_add(taxi_wrap_mul(dx, dx), taxi_wrap_mul(dz, dz)), 8);
    return distance <= taxi_asr(taxi_wrap_mul(reach.radius, reach.radius), 8) ? 1 : 0;
}

// Pushes the car out of the vehicle along the vehicle's forward direction and
// gives it an impulse away from the vehicle; hold 120, state bit 0 cleared.
// 0, or -1 (nothing written) for a null actor or a zero separation.
int taxi_traffic_collision(taxi_traffic_actor *actor, int32_t vehicle_x, int32_t vehicle_z, int32_t speed,
                           int32_t sine, int32_t cosine, int32_t delta);

// The drivetrain's answer to a following car: no boost, boost timers and
// arming windows cleared, a quarter of the speed, first gear, and the engine
// speed of first gear. The response receives the engine's sound events. 0,
// or -1 (nothing written) for a null argument or a failing engine speed.
int taxi_traffic_player_response(taxi_drivetrain *drivetrain, int32_t delta, taxi_drive_event_list *response);

// The drivetrain's answer to a car in post-impact motion: three eighths of
// the speed in the current gear, the boost left alone. 0, or -1 (nothing
// written) for a null argument, a gear outside 1..7 or a failing engine speed.
int taxi_traffic_postimpact_player_response(taxi_drivetrain *drivetrain, int32_t delta,
                                            taxi_drive_event_list *response);

// The contact's sound (with sound enabled: one draw discarded, then 41 + a
// draw mod 3, flag bit 1) and fare voice (with a trip active: 6 + a draw mod
// 3 into the globals, flag bit 0), then cooldown 60 and the near-miss flag,
// tip combo and tip totals cleared. 0, or -1 (nothing written) for a null
// argument.
int taxi_traffic_collision_effects(taxi_traffic_globals *globals, int32_t sound_enable, int32_t trip_active,
                                   uint32_t *random, uint32_t *flags, int32_t *sound);

// Counts the hold down by the delta (to 0) and tests the car's own position
// against the vehicle. 1 contact, 0 none, -1 for a null actor.
int taxi_traffic_postimpact_prepare(taxi_traffic_actor *actor, int32_t delta, int32_t vehicle_x, int32_t vehicle_z,
                                    int32_t speed);

// Decays the impulse once per tick (v = sign(v) x ((|v| x 243) >> 8)), zeroes
// both components once both are below 17, and gives this tick's
// displacement impulse x delta / 60. 0, or -1 for a null argument.
int taxi_traffic_impulse_displacement(taxi_traffic_actor *actor, int32_t ticks, int32_t delta, int32_t *dx,
                                      int32_t *dz);

// Rejoining: the cursor advances by the ticks, the car stands at the cursor
// plus its offsets of before the step, and each offset closes by ticks x 16;
// with both at 0 the car follows its road again (state bit 0). The direction
// out is (-old offset x, -old offset z). 1 while offsets remain, 0 once
// rejoined, -1 (nothing written) for a null argument or a road that cannot
// place the cursor.
int taxi_traffic_rejoin_position(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks,
                                 int32_t *direction_x, int32_t *direction_z);

// One tick of a car after a contact: sliding through the world's obstacles
// (taxi_move_position with the move option as its bounce flag) and spinning
// while the impulse lasts, standing still in the tick of a new contact, and
// rejoining its road afterwards, turned toward the road. 0, or -1 with the
// actor untouched.
int taxi_traffic_postimpact_motion(taxi_traffic_actor *actor, const taxi_ai_path *road, int32_t ticks, int32_t delta,
                                   int32_t contact, int32_t move_option, taxi_world_query_fn obstacle,
                                   const void *world, const int16_t *arctan);

// The post-impact step of an active car with state bit 0 clear: contact test,
// collision with the post-impact drivetrain response and effects, motion,
// trace. Works on copies of the actor, the vehicle's drivetrain (its first
// 252 bytes), the globals and the random word, and writes them and the
// report back only on success. 0 or -1.
int taxi_traffic_actor_postimpact(taxi_traffic_actor *actor, const taxi_ai_path *road, taxi_vehicle *vehicle,
                                  int32_t vehicle_x, int32_t vehicle_z, int32_t sine, int32_t cosine, int32_t ticks,
                                  int32_t delta, int32_t sound_enable, int32_t trip_active,
                                  taxi_traffic_globals *globals, uint32_t *random, int32_t move_option,
                                  taxi_world_query_fn obstacle, const void *world, const int16_t *arctan,
                                  taxi_traffic_contact_report *report);

// Text traces (an open file, or null for off; the file stays the caller's).
void taxi_traffic_collision_trace(std::FILE *file);
void taxi_traffic_player_response_trace(std::FILE *file);
void taxi_traffic_effects_trace(std::FILE *file);
// The impact trace: a line for each post-impact call with a contact, or for
// every call in the every-call mode, which also adds the drivetrain before
// and after.
void taxi_traffic_impact_trace(std::FILE *file);
void taxi_traffic_impact_trace_all(std::FILE *file);
// 1 while the impact trace is open in the every-call mode, else 0.
int taxi_traffic_impact_trace_all_enabled();
