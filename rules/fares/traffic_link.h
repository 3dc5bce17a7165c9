#pragma once

#include <cstdint>

#include "rules/fares/passenger_scene.h"
#include "sim/traffic/traffic_update.h"

// Where the traffic meets the fare game: the link record of the traffic
// update pointed at the passenger scene's random word, the fare session's
// trip flag, tip combo and totals, the trip's voice selection and the pickup
// record's voice byte.

// Fills the link from the scene. 0, or -1 for a null argument.
int taxi_passenger_scene_traffic_link(taxi_passenger_scene *scene, taxi_traffic_fare_link *link);

// The live tick's traffic entry: the traffic update over the scene's link.
// Its result, or -1 for a null passenger scene.
int taxi_traffic_game_update(taxi_traffic_actor *actors, uint64_t count, taxi_traffic_scene *scene,
                             taxi_vehicle *vehicle, taxi_passenger_scene *passengers);
