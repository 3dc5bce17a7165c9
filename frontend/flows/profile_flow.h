#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/flows/choice_flow.h"
#include "frontend/menus/menu_input.h"

// The profile choice at the end of a run: pick one of the two save
// profiles, create one with three initials, or decline. The outcome is
// committed to the save block by the profile screen. Its steps answer the
// TAXI_CHOICE_* event bits.

enum : uint32_t {
    TAXI_PROFILE_CHARACTERS = 42, // the editable name characters
};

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

extern taxi_profile_flow profile_flow;
extern taxi_menu_input profile_input;

void taxi_profile_flow_begin(taxi_profile_flow *flow, uint32_t exists0, uint32_t exists1, uint32_t current_profile,
                             uint8_t divider, uint8_t reload);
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
