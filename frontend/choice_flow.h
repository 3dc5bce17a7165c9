#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette_fade.h"
#include "frontend/menu_input.h"
#include "frontend/save_block.h"

// The city and driver selections before a drive and the profile choice after
// a run. Each moves its choice, slides its background by whole pixels to a
// resting place, fades out on a decision and reports done.

// Event bits of the steps.
enum : uint32_t {
    TAXI_CHOICE_MOVED = 1,
    TAXI_CHOICE_CONFIRMED = 2, // the profile choice: the editor opened
    TAXI_CHOICE_DECIDED = 4,   // starts the fade-out
    TAXI_CHOICE_REFUSED = 8,   // the locked city; equal initials
    TAXI_CHOICE_CANCELLED = 16,
    TAXI_PROFILE_CHARACTERS = 42,     // the editable name characters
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

struct taxi_profile_flow {
    uint8_t cursor;
    uint8_t selected;    // 0 none, 1 profile 0, 2 profile 1
    uint8_t editing;
    uint8_t new_profile; // 1 when the committed choice created a profile
    uint8_t outcome;     // 0 open, 1 chosen or created, 2 declined
    uint8_t profile_index;
    uint8_t edit_column;    // 0..2
    uint8_t edit_character; // 0..41
    uint8_t edited_profile; // 0 or 1
    uint8_t reserved;
    taxi_palette_fade fade;
    int16_t cap;
    uint8_t done;
};
static_assert(sizeof(taxi_profile_flow) == 22);
static_assert(offsetof(taxi_profile_flow, fade) == 10);
static_assert(offsetof(taxi_profile_flow, cap) == 18);
static_assert(offsetof(taxi_profile_flow, done) == 20);

extern taxi_city_flow city_flow;
extern taxi_driver_flow driver_flow;
extern taxi_profile_flow profile_flow;
extern taxi_menu_input city_input;
extern taxi_menu_input driver_input;
extern taxi_menu_input profile_input;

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

void taxi_profile_flow_begin(taxi_profile_flow *flow, uint32_t exists0, uint32_t exists1, uint32_t current_profile,
                             uint8_t divider_counter, uint8_t divider_reload);
// `names` are the two three-letter names (profile 0 then 1), `characters`
// the name characters (the first 42 are editable).
uint32_t taxi_profile_flow_step(taxi_profile_flow *flow, uint8_t names[6], const uint8_t *characters,
                                uint32_t exists0, uint32_t exists1, const taxi_menu_input *input, uint32_t ticks);
void taxi_profile_choice_begin(taxi_profile_flow *flow, uint32_t exists0, uint32_t exists1,
                               uint32_t current_profile);
uint32_t taxi_profile_choice_step(taxi_profile_flow *flow, uint8_t names[6], const uint8_t *characters,
                                  uint32_t exists0, uint32_t exists1, const taxi_menu_input *input,
                                  uint32_t fading);
// Edit bits: 1 confirmed, 2 refused (the two names equal), 4 cancelled (the
// name back to "AAA"); 0 for a move, or when refused for a non-zero reserved
// argument or an editor byte out of range.
uint32_t taxi_profile_edit_step(taxi_profile_flow *editor, uint8_t names[6], const uint8_t *characters,
                                uint32_t right, uint32_t left, uint32_t up, uint32_t down, uint32_t confirm,
                                uint32_t back, uint32_t reserved);
// 3 when either profile exists, else 2 (create, decline).
uint32_t taxi_profile_option_count(uint32_t exists0, uint32_t exists1);
