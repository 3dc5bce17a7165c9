#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"

// The results screen after a Normal-mode run: the customers counted up, the
// cash revealed digit by digit from the units leftward, two captions scaled
// in, and the ranking place counted down from 99.

enum : uint32_t {
    TAXI_RESULTS_TEXT = 32,
    TAXI_RESULTS_EVENT_STEP = 1,   // a customer counted or a cash step
    TAXI_RESULTS_EVENT_FIRST = 2,  // first caption settled
    TAXI_RESULTS_EVENT_SECOND = 4, // second caption settled
    TAXI_RESULTS_EVENT_DONE = 8,
};

struct taxi_results_state {
    uint8_t stage; // 0 customers, 1 cash, 2 pause, 3 first caption, 4 pause, 5 second caption, 6 place and hold
    uint8_t customers_counted;
    uint8_t place_shown; // 99 down to the place
    uint8_t done;
    int16_t ticks;
    uint16_t roll_position; // index of the cash character being rolled
    int16_t first_scale;    // 8.8: 512 down to 256
    int16_t second_scale;
    uint16_t hold_count;
    char target[TAXI_RESULTS_TEXT];
    char shown[TAXI_RESULTS_TEXT];
};
static_assert(sizeof(taxi_results_state) == 78);
static_assert(offsetof(taxi_results_state, target) == 14);
static_assert(offsetof(taxi_results_state, shown) == 46);

struct taxi_results_flow {
    taxi_results_state state;
    taxi_palette_fade fade;
    int16_t cap;
    uint8_t customers;
    uint8_t place;         // 1..99
    uint8_t licence_class; // 0..8, lower is better
    uint8_t done;
    uint8_t unlock_event; // the run unlocked the second city
};
static_assert(sizeof(taxi_results_flow) == 94);

extern taxi_results_flow result_live_flow;

// "0.00" for no money; else the dollars with a "," before every group of
// three digits, ".", and two digits of cents. -1 for null, more than 15
// digits of dollars or cents above 99.
int taxi_results_cash_format(char out[TAXI_RESULTS_TEXT], uint64_t dollars, uint32_t cents);

// -1 (nothing written) unless the text is 1..31 characters of digits, ","
// and "." ending in a digit.
int taxi_results_state_begin(taxi_results_state *state, const char *cash_text);
int taxi_results_state_begin_money(taxi_results_state *state, uint64_t dollars, uint32_t cents);
// One step: event bits; nothing while blocked or done.
uint32_t taxi_results_state_step(taxi_results_state *state, uint32_t ticks, uint32_t customers, uint32_t place,
                                 uint32_t blocked);

int taxi_results_flow_begin(taxi_results_flow *flow, uint64_t dollars, uint32_t cents, uint32_t customers,
                            uint32_t place, uint32_t licence_class, uint8_t divider,
                            uint8_t reload);
// The state step, the fade-out after it is done, cap and fade; done sets the
// unlock event when the second city was locked and the class is below 2.
uint32_t taxi_results_flow_step(taxi_results_flow *flow, uint32_t ticks, uint32_t second_city_unlocked);
