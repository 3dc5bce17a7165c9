#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/command.h"
#include "sim/vehicle/vehicle.h"

// The driver step: one tick of driver commands into the new state of the
// vehicle's driver part (steering, gears, engine, brake, grip and motion).

// The driver input record of a tick (28 bytes), built by the live tick.
struct taxi_driver_input {
    uint8_t accelerate;     // 0: actions, 1 = active
    uint8_t brake;          // 1
    uint8_t drive;          // 2: drive gear
    uint8_t reverse;        // 3: reverse gear
    uint8_t command;        // 4: the command bits (copied in by the driver step)
    uint8_t rule_byte;      // 5: bits 1-2 the control layout; below -96 as signed a challenge
    uint8_t held[10];       // 6: held keys in the handheld order (TAXI_KEY_*)
    uint8_t stop;           // 16: the stop flag (copied in by the driver step)
    uint8_t freeze;         // 17: no gear update, and the brake and reverse timers stand still
    uint8_t gear_sounds;    // 18: gear changes and stopping emit sound events
    uint8_t unused_19;
    int32_t delta;          // 20: tick delta (1/60 s)
    int32_t ticks;          // 24: tick count of this step
};
static_assert(sizeof(taxi_driver_input) == 28);
static_assert(offsetof(taxi_driver_input, held) == 6);
static_assert(offsetof(taxi_driver_input, stop) == 16);
static_assert(offsetof(taxi_driver_input, gear_sounds) == 18);
static_assert(offsetof(taxi_driver_input, delta) == 20);
static_assert(offsetof(taxi_driver_input, ticks) == 24);

// Sound event kinds of the callback.
enum {
    TAXI_SOUND_GEAR = 0,
    TAXI_SOUND_ENGINE = 1,
    TAXI_SOUND_STOP = 2,
};

// Called with (context, kind, sound id) for each listed sound event; a
// non-zero return fails the step.
typedef int (*taxi_drive_sound_fn)(void *context, int kind, uint32_t sound);

// One tick. Works on copies and commits the driver part (vehicle bytes 0 to
// 375), the drive context bytes 0 to 67, the command and event bytes 0 to 87
// only on success; the vehicle's body part is not touched. 0, or -1 for a
// null argument (the callback may be null) or a failed sub-step.
int taxi_driver_step_observed(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                              const taxi_driver_input *input, uint8_t finished, uint8_t succeeded,
                              const int32_t *trig, const int16_t *atan, taxi_drive_world_events *events,
                              taxi_drive_sound_fn sound, void *sound_context);

// The same without a sound callback.
int taxi_driver_step(taxi_vehicle *vehicle, taxi_drive_context *context, taxi_drive_command *command,
                     const taxi_driver_input *input, uint8_t finished, uint8_t succeeded, const int32_t *trig,
                     const int16_t *atan, taxi_drive_world_events *events);
