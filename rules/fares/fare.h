#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/rule_byte.h"

// The fare's records that the session and its displays share: the trip, the
// settlement of its end, and the money (the rule byte's tests come with
// them). Clocks count ticks (60 a second); money is dollars and cents, cents
// kept below 100 after every carry.

struct taxi_trip {
    int32_t customer;     // rider 0..127, -1 none
    int32_t destination;  // -1
    int32_t clock;        // ticks left; may go below 0
    int32_t allowance;    // the clock's starting value
    int32_t pickup_bonus; // still to move into the main clock
    uint16_t arrow_scale; // 256 normal
    uint16_t scale2;      // 256
    uint16_t zero24;
    uint8_t active;
    uint8_t distance_state; // 0 off, 1 running, 2 finished
    uint8_t voice;          // 12 or 13 at a start; the rating flags at an end
    uint8_t zero29[3];
};
static_assert(sizeof(taxi_trip) == 32);
static_assert(offsetof(taxi_trip, arrow_scale) == 20);
static_assert(offsetof(taxi_trip, active) == 26);
static_assert(offsetof(taxi_trip, voice) == 28);

struct taxi_settlement {
    uint8_t rating;      // 0 none, 1..3 delivered, 4 not delivered
    uint8_t zero1;
    uint8_t delivered;   // customers delivered this session
    uint8_t combo;       // tip combo count
    int16_t timer;       // settlement display, 180 at a trip end
    int16_t unused6;
    int32_t delivery_bonus;
    int32_t bonus_timer; // 120 at a Normal Rules delivery
    int32_t bonus_shown;
};
static_assert(sizeof(taxi_settlement) == 20);
static_assert(offsetof(taxi_settlement, timer) == 4);
static_assert(offsetof(taxi_settlement, delivery_bonus) == 8);

struct taxi_fare {
    int32_t dollars;
    int32_t cents;
    int32_t pending_dollars; // the meter and this trip's collected tips
    int32_t pending_cents;
    uint8_t licence;         // 0..8
    uint8_t top_class;       // licence below 3
    uint8_t zero18[2];
};
static_assert(sizeof(taxi_fare) == 20);
static_assert(offsetof(taxi_fare, licence) == 16);

// The cent carry: once the cents reach 100 the whole dollars in them move
// into the dollars (wrapping), and the cents keep the rest.
void taxi_fare_carry(int32_t *dollars, int32_t *cents);

// The money's trace text: " dollars cents pending_dollars pending_cents
// licence top_class".
void taxi_fare_trace(std::FILE *file, const taxi_fare *money);
