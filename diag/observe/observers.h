#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/effects/effect.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/orientation.h"
#include "sim/vehicle/traction.h"
#include "sim/vehicle/vehicle.h"
#include "sim/vehicle/wall_collision.h"

// Observers: instruments installed into the driving simulation's hook slots
// by the trace options. They only read what the hooks hand them and write
// one text line per event; the game runs exactly as it does without them.
// A failed write ends the run through the installed fail function with the
// trace's own sentence.

// The trace files the options opened (null: that observer stays out).
struct diag_observer_files {
    std::FILE *response;          // "--response-state-trace"
    std::FILE *delivery_movement; // "--live-delivery-movement-trace"
    std::FILE *traction;          // "--traction-state-trace"
    std::FILE *motion;            // "--motion-state-trace"
    std::FILE *orientation;       // "--orientation-state-trace"
};

// What the movement trace reads besides the hook's arguments: the world the
// route query must be looking at, and the route probe's tick and waypoint
// (null: 0).
struct diag_movement_source {
    const void *world;
    const uint32_t *tick;
    const uint32_t *waypoint;
};

// Ends the run with the sentence; it does not return in the program (the
// tests' one records the sentence).
typedef void (*diag_fail_fn)(const char *sentence);

// Installs the observers of the open files into their hook slots, and
// removes every one whose file is null. The movement trace's header is
// written by the option that opens the file.
void diag_observers_install(const diag_observer_files *files, const diag_movement_source *movement,
                            diag_fail_fn fail);
// Removes every observer.
void diag_observers_remove();

// The hook functions themselves, as installed.
void observe_response(const taxi_lean_record *before, const taxi_lean_record *after);
// One line of 23 values per grip test: the demands, grips and speed going
// in, the state before, the speed and grip flag coming out (as the two
// halves of one 64-bit term, grip first), the reduced-grip and skid bytes
// after, and the skid tip.
void observe_traction(const taxi_traction_record *before, const taxi_traction_state *state_before,
                      const taxi_traction_record *after, const taxi_traction_state *state_after,
                      const taxi_tip_event *events);
// One line of 55 values per motion step: 26 of the record and context going
// in, the 16 command bytes, and the 13 fields the step prepared.
void observe_motion(const taxi_vehicle_motion *before, const taxi_motion_context *context_before,
                    const taxi_drive_command *command, const taxi_vehicle_motion *after);
// One line of 26 values per heading step with heading dynamics: the record
// going in, the context's delta and bytes, the record coming out and the
// spin flag the step raised.
void observe_orientation(const taxi_orientation_before *before, const taxi_vehicle_motion *after,
                         const taxi_tip_event *events);
void observe_delivery_movement(const taxi_point *start, const taxi_point *displacement, int bounce,
                               taxi_world_query_fn query, const void *world, const taxi_move_result *result);

// Generation counters of the nine effect slots, one count per emission.
enum : uint32_t { DIAG_EFFECT_SLOTS = 9 };
struct diag_effect_generations {
    uint64_t counts[DIAG_EFFECT_SLOTS];
    diag_fail_fn fail;
};
extern diag_effect_generations native_effect_generations;

// The emission observer around a live tick (context: a
// diag_effect_generations): the slot's generation grows by one; a slot
// beyond the nine or a counter at its maximum fails with "Effect
// presentation generation overflow.".
void observe_effect_spawn(void *context, const taxi_effect_slot *slots, uint32_t index);

// qsort comparison of two doubles: 1, -1, or 0 for equal and unordered
// (NaN) pairs.
int compare_intervals(const void *a, const void *b);
