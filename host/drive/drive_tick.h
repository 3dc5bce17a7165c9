#pragma once

#include <cstdint>

#include "host/drive/drive_session.h"
#include "host/drive/tick_input.h"
#include "host/input/xbox.h"

// The live gameplay tick: one handheld frame of a loaded drive. It reads the
// tick's input, runs the challenge branch first in a challenge drive, then
// the attract session's check and the end-of-run chain (either may end the
// tick), and otherwise calls the game services in their fixed order (sound
// controller, input, passenger clock and tip rewards, game start, vehicle
// step, sounds, rewards for driving moves, effects, pickup, camera,
// passenger frame, guidance and the gameplay fade, the attract exit, effect
// sprites, traffic, delivery, material phase). Every service reads what the
// ones before it wrote in the same tick.
//
// A failing game service latches the simulation error with its line
// (taxi_drive_error_at): the services after it are skipped, but the tick's
// camera view is still made. The callers stop ticking until a reset clears
// the latch.

// What drives one tick besides the pad.
struct taxi_drive_tick_script {
    // 1: full throttle, `steer` and the session's replays and scripts drive;
    // 0: live input (keyboard fallback allowed).
    uint8_t scripted;
    uint8_t route_probe_active;
    uint8_t route_probe_brake;
    uint8_t route_probe_speed_steering; // the route probe's analog command steers
    int32_t steer;             // positive right, negative left
    int32_t ticks;             // N: handheld frames of this tick (1 unless in native elapsed time), 1..60
    int32_t route_probe_analog; // the route probe's analog command (positive steers left)
};

// The game's last tick results that the tests and the presentation read.
struct taxi_drive_tick_state {
    taxi_drive_world_events events; // the vehicle step's events
    taxi_passenger_frame_events passenger;
    int32_t effect_requests;        // effect sprite requests of the tick
    int32_t traffic_spawned;        // cars spawned this tick
    uint8_t gate_held;
    uint8_t start_running;
    uint8_t vehicle_stepped;
    uint8_t camera_made;
};

// One tick with its diagnostic wrapper (host/drive/drive_tick_trace.h: the
// session's trace record, when it has one). 0 (also with the error latched),
// or -1 when the run must end, with the sentence in session->failure.
int taxi_drive_tick(taxi_drive_session *session, const taxi_xbox_pad *pad, const taxi_drive_tick_script *script,
                    taxi_drive_tick_state *state);

// The tick proper, without the wrapper's checks.
int taxi_drive_tick_inner(taxi_drive_session *session, const taxi_xbox_pad *pad,
                          const taxi_drive_tick_script *script, taxi_drive_tick_state *state);
