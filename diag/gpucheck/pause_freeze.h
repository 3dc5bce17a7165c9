#pragma once

#include <cstdint>
#include <vector>

#include "host/drive/drive_session.h"

// What a paused drive tick must leave alone: the scenery animation phase,
// the music tracker's position (its first 536 bytes), the car, the actor
// effects, the main clock, the customers' marker phase and each traffic
// car's place and spawn countdown.
struct taxi_pause_frozen {
    uint32_t material_phase;
    std::vector<uint8_t> tracker;
    taxi_vehicle car;
    taxi_actor_effects effects;
    int32_t main_clock;
    uint8_t marker[3];
    struct actor {
        int32_t x, z, timer;
    } traffic[TAXI_TRAFFIC_ACTORS];
};

void taxi_pause_frozen_take(taxi_pause_frozen *frozen, const taxi_drive_session *session);
// Null while everything is as taken (and no simulation error is latched),
// else the sentence of the first part that moved.
const char *taxi_pause_frozen_check(const taxi_pause_frozen *frozen, const taxi_drive_session *session);
