#pragma once

#include <cstdint>
#include <cstdio>

#include "display/scene/actor_billboard.h"
#include "rules/fares/fare_session.h"
#include "rules/fares/passenger_asset.h"

// What a customer does while it waits and while it is picked up: the search
// for the nearest waiting customer, the pickup state machine, the walk to the
// taxi, idle gestures, sprite frames and the bouncing markers. Distances are
// world units; "near" is within 12,799 units on both axes.

enum {
    TAXI_CUSTOMER_NEAR = 12799,
    TAXI_CUSTOMER_FAR = 0x7FFFFFFF,
};

struct taxi_search_position {
    int32_t x;
    int32_t z;
};

struct taxi_pickup_input {
    int32_t nearest; // -1 none
    int32_t taxi_x;
    int32_t taxi_z;
    int32_t speed;
    int32_t gate;
    uint32_t choice1; // walk variant
    uint32_t choice2; // far-pickup voice
};
static_assert(sizeof(taxi_pickup_input) == 28);

struct taxi_pickup_result {
    uint8_t started;
    uint8_t finished;
    uint8_t kind; // 1 near, 2 far
    uint8_t zero;
    int32_t customer;    // -1 when nothing happened
    int32_t destination; // -1 unless the boarding finished
};
static_assert(sizeof(taxi_pickup_result) == 12);

// A marker request is the billboard's record (display/scene/actor_billboard.h).

extern const uint32_t taxi_passenger_frame_bases[32];

// True when (x, z) is more than 12,799 units from the taxi on either axis.
bool taxi_customer_far(int32_t x, int32_t z, int32_t taxi_x, int32_t taxi_z);

int taxi_passenger_search(taxi_customer *customers, const taxi_search_position *positions, uint32_t count,
                          int32_t taxi_x, int32_t taxi_z, int32_t *nearest, int32_t *distance);
int taxi_passenger_pickup(taxi_pickup_record *pickup, taxi_customer *customers, const uint8_t *destinations,
                          uint32_t count, const taxi_pickup_input *input, taxi_pickup_result *result);
int taxi_passenger_boarding(taxi_customer *customer, int is_walker, const taxi_pickup_record *pickup,
                            int32_t taxi_x, int32_t taxi_z, int32_t ticks, int freeze);
int taxi_passenger_idle(taxi_customer *customer, int is_walker, int walking, int32_t taxi_x, int32_t taxi_z,
                        int32_t ticks, int freeze, uint32_t choice, int32_t delay);
int taxi_passenger_idle_rng(taxi_customer *customer, int is_walker, int walking, int32_t taxi_x, int32_t taxi_z,
                            int32_t ticks, int freeze, uint32_t *random);
int taxi_passenger_frame_select(taxi_customer *customer);
int taxi_passenger_marker_phase_step(uint8_t *phase, int32_t ticks, int freeze);
int taxi_passenger_marker_requests(const taxi_customer *customer, int hold1, int hold2, const uint8_t *phase,
                                   taxi_marker_request *requests, uint32_t *count);

void taxi_passenger_idle_trace(std::FILE *file);
void taxi_passenger_pickup_trace(std::FILE *file);
void taxi_passenger_money_trace(std::FILE *file);
void taxi_passenger_fare_trace(std::FILE *file);
std::FILE *taxi_passenger_pickup_trace_file();
std::FILE *taxi_passenger_money_trace_file();
std::FILE *taxi_passenger_fare_trace_file();
