#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_grid.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/vehicle/vehicle.h"

// The traffic tick of the game: the player's vehicle and the fare link put
// into the scene, the scene update (host of the per-actor loop,
// sim/traffic/traffic_frame.h), and what a contact changed given back.

// Where the fare session and the passenger scene meet the traffic: the
// game's random word, the fare session's trip-active byte, its tip combo
// count and tip reward totals, the trip's voice selection and the pickup
// record's voice byte.
struct taxi_traffic_fare_link {
    uint32_t *random;
    const uint8_t *trip_active;
    uint8_t *combo;
    int32_t *tip_dollars;
    int32_t *tip_cents;
    uint8_t *trip_voice;
    uint8_t *pickup_voice;
};

// The traffic update over the fare link (the live tick reaches it through
// taxi_traffic_game_update, which links the passenger scene): points the
// scene's random word at the game's, takes the trip flag, tip combo, tip
// totals and voice selection into the scene and the globals, runs the drive update, gives the combo and the totals
// back, and after a contact with a fare aboard gives the fare voice to the
// trip and the pickup record. The drive update's result, or -1 for a null
// argument or a scene missing one of its records.
int taxi_traffic_link_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                             taxi_vehicle *vehicle, const taxi_traffic_fare_link *fare);

// Stores the vehicle, its body position and the sine and cosine of its body
// heading in the scene, runs the scene update, and then copies the
// drivetrain's speed and boost factor into their copies in the motion record
// and the body (a contact may have changed them). The scene update's result,
// or -1 for a null scene, vehicle or sine table.
int taxi_traffic_drive_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                              taxi_vehicle *vehicle);

// Text traces (an open file, or null for off; the file stays the caller's).
// The frame trace writes two lines per update for the first 2,048 updates
// after it is set.
void taxi_traffic_heading_trace(std::FILE *file);
void taxi_traffic_frame_trace(std::FILE *file);
