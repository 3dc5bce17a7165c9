#pragma once

#include <cstdint>

#include "host/input/input.h"

// Driving actions asked of a key model under the player's control layout.
//
// An action profile holds one mask per action over the key model's action
// bit vector: bit i is held[i], bit 10 + i is pressed[i] and bit 20 + i is
// repeat[i]. An action is active when every bit of its mask is set.

enum {
    TAXI_ACTION_STEER_LEFT = 0,
    TAXI_ACTION_STEER_RIGHT = 1,
    TAXI_ACTION_ACCELERATE = 2,
    TAXI_ACTION_BRAKE = 3,
    TAXI_ACTION_DRIVE_GEAR = 4,
    TAXI_ACTION_REVERSE_GEAR = 5,
    TAXI_ACTION_SELECT = 6,
    TAXI_ACTION_COUNT = 7,
    TAXI_CONTROL_LAYOUTS = 3,
};

// Query word of taxi_action_query.
enum : uint32_t {
    TAXI_ACTION_QUERY_LAYOUT = 0x000000FFu,   // control layout 0..2
    TAXI_ACTION_QUERY_VEHICLE = 0x0000FF00u,  // the vehicle's state byte
    TAXI_ACTION_QUERY_VEHICLE_BIT5 = 0x00002000u, // set: a layout-0 shoulder press asks for the drive gear
    TAXI_ACTION_QUERY_SCRIPTED = 0x00FF0000u, // nonzero: the answers come from the top byte
};
enum : unsigned { TAXI_ACTION_QUERY_ANSWER_SHIFT = 24 };

struct taxi_action_profile {
    uint32_t masks[TAXI_ACTION_COUNT];
};

// 1 when `action` (0..6) is active, else 0; also 0 for a null state, an
// action above 6 or a layout above 2. With a nonzero scripted byte the answer
// of actions 0..3 is bit 24 + action of the query and actions 4..6 are never
// active. In layout 0 one newly pressed shoulder (R or L) asks for the gear
// the vehicle is not in, which bit 5 of the vehicle byte (bit 13 of the
// query) tells: the drive gear while it is set, the reverse gear while it is
// clear.
int taxi_action_query(const taxi_input_state *state, uint32_t query, uint32_t action);
