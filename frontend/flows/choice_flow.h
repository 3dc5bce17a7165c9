#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "frontend/save/save_block.h"

// The city and driver selections before a drive. Each moves its choice,
// slides its background by whole pixels to a resting place, fades out on a
// decision and reports done.

// Event bits of the steps.
enum : uint32_t {
    TAXI_CHOICE_MOVED = 1,
    TAXI_CHOICE_CONFIRMED = 2, // the profile choice: the editor opened
    TAXI_CHOICE_DECIDED = 4,   // starts the fade-out
    TAXI_CHOICE_REFUSED = 8,   // the locked city; equal initials
    TAXI_CHOICE_CANCELLED = 16,
};

// Resting background scrolls, in 1/256 pixel.
constexpr int32_t TAXI_CHOICE_SCROLL_NEAR = 4096;   // 16 pixels
constexpr int32_t TAXI_CHOICE_SCROLL_FAR = 0x11000; // 272 pixels
constexpr int32_t TAXI_CHOICE_SCROLL_DOWN = 65536;  // 256 pixels

// City: byte 0 is the result (0 open, 1 confirmed, 2 Back) and byte 1 stays
// 0; driver: byte 0 the position 0..3 and byte 1 the result.
struct taxi_choice_flow {
    uint8_t choice;
    uint8_t result;
    taxi_palette_fade fade;
    int32_t scroll_x; // 1/256 pixel
    int32_t scroll_y;
    int16_t cap; // fade level before each fade step
    uint8_t done;
};
static_assert(sizeof(taxi_choice_flow) == 24);
static_assert(offsetof(taxi_choice_flow, scroll_x) == 12);
static_assert(offsetof(taxi_choice_flow, cap) == 20);
static_assert(offsetof(taxi_choice_flow, done) == 22);

typedef taxi_choice_flow taxi_city_flow;
typedef taxi_choice_flow taxi_driver_flow;

extern taxi_city_flow city_flow;
extern taxi_driver_flow driver_flow;
extern taxi_menu_input city_input;
extern taxi_menu_input driver_input;

// Begin: the first city is preselected every time (save byte 4 = 0), the
// background at (16, 0) pixels, divider bytes 1, 1 and a fade-in.
void taxi_city_flow_begin(taxi_city_flow *flow, taxi_save_block *block);
uint32_t taxi_city_flow_step(taxi_city_flow *flow, taxi_save_block *block, const taxi_menu_input *input,
                             uint32_t ticks);
void taxi_city_choice_begin(taxi_city_flow *flow, taxi_save_block *block);
// A or Start confirm (refused on the locked second city), B leaves, Left and
// Right move between the cities; nothing while fading, with a result set or
// with save byte 4 above 1.
uint32_t taxi_city_choice_step(taxi_city_flow *flow, taxi_save_block *block, const taxi_menu_input *input,
                               uint32_t fading);

void taxi_driver_flow_begin(taxi_driver_flow *flow);
uint32_t taxi_driver_flow_step(taxi_driver_flow *flow, const taxi_menu_input *input, uint32_t ticks);
void taxi_driver_choice_begin(taxi_driver_flow *flow);
uint32_t taxi_driver_choice_step(taxi_driver_flow *flow, const taxi_menu_input *input, uint32_t fading);
