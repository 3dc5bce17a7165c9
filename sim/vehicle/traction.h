#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vehicle/vehicle.h"

// The grip test: whether the combined longitudinal and lateral demand
// exceeds the grip ellipse of the tyres, with the skid tip it raises.

// The traction record (28 bytes), built by the motion update.
struct taxi_traction_record {
    int32_t longitudinal;   // demand: the smoothed deceleration (1/4096 g)
    int32_t lateral;        // demand: the lateral acceleration
    int32_t grip_longitudinal;
    int32_t grip_lateral;
    int32_t speed;
    int32_t grip;           // output: 1 gripping, 0 sliding
    uint8_t flick_state;
    uint8_t flick_hold;
    uint8_t state;
    uint8_t zero;
};
static_assert(sizeof(taxi_traction_record) == 28);
static_assert(offsetof(taxi_traction_record, flick_state) == 24);

// One grip test. Writes the grip flag, the skid latch and reduced-grip byte
// of the state, the skid tip and, with state bit 3, the slowed speed. 0, or
// -1 (nothing written) for a null argument or an arctangent index above 256.
int taxi_traction_step(taxi_traction_record *traction, taxi_traction_state *state, const int32_t *trig,
                       const int16_t *atan, taxi_tip_event *events);

typedef void (*taxi_traction_hook)(const taxi_traction_record *traction_before,
                                   const taxi_traction_state *state_before, const taxi_traction_record *traction,
                                   const taxi_traction_state *state, const taxi_tip_event *events);
// Sets the traction hook (null = none); it sees every successful step.
void taxi_traction_observer(taxi_traction_hook hook);
