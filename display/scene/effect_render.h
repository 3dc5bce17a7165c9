#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "sim/effects/actor_effects.h"
#include "sim/effects/effect_sprite.h"

// The actor effects on the handheld-structured path: a sprite request
// placed as an affine OBJ of the owned frame, and the nine effect slots
// captured with their requests for the timestamped presentation, so that a
// frame drawn between two ticks can move each effect along its projection.

// Effect sprite lists are sets 8..10 of the OBJ asset table; each entry is
// a sprite record (nine 16-bit values).
int taxi_effect_render_owned(taxi_owner *owner, const taxi_effect_request *request, int32_t x_offset,
                             int32_t y_offset, uint32_t priority, taxi_obj_placement *out);
// taxi_effect_world_sprite, then taxi_effect_render_owned when visible:
// 1 queued, 0 not visible or dropped, -1.
int taxi_effect_world_render_owned(taxi_owner *owner, const taxi_effect_slot *slot, const taxi_point *eye,
                                   int32_t pitch, int32_t yaw, int32_t roll, const int32_t *sine_table,
                                   int32_t focal_length, int32_t centre_x, int32_t centre_y, int32_t speed,
                                   uint8_t hold, taxi_effect_random_fn random, uint32_t *random_state,
                                   int32_t x_offset, int32_t y_offset, uint32_t priority,
                                   taxi_effect_request *request_out, taxi_obj_placement *out);

struct taxi_effect_presentation {
    taxi_effect_slot slot;
    taxi_effect_request request; // the tick's request for this slot
    taxi_point projection;       // screen x, y and depth without random jitter
    uint8_t visible;
    uint8_t pad[3];
};
static_assert(sizeof(taxi_effect_presentation) == 108);

// The number of visible slots (equal to request_count), or -1 when the
// slots do not match the requests.
int taxi_effect_presentation_slots(const taxi_actor_effects *effects, const taxi_point *eye, int32_t pitch,
                                   int32_t yaw, int32_t roll, const int32_t *sine_table, int32_t speed,
                                   const taxi_effect_request *requests, size_t request_count,
                                   taxi_effect_presentation out[TAXI_EFFECT_SLOTS]);
// The newer request, moved toward the older record by the fraction when
// both qualify (*interpolated = 1).
void taxi_effect_presentation_interpolate(taxi_effect_request *out, const taxi_effect_presentation *older,
                                          const taxi_effect_presentation *newer, uint32_t older_generation,
                                          uint32_t newer_generation, double fraction, uint8_t *interpolated);
