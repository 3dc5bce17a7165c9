#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "frontend/save/save_block.h"

// The Vimbo Box menu: a profile panel (selection 0), a driver panel (1) and a
// grid of nine buttons (2..10, three columns of three: column = (b - 2) / 3,
// row = (b - 2) mod 3; buttons 2..7 start the challenges Jump, Flag, Ball,
// Drift, Turn, Bound, 8..10 have none), with an initials editor on the
// profile panel and a briefing page run as a separate flow.

enum : uint32_t {
    TAXI_CHALLENGE_PROFILE_PANEL = 0,
    TAXI_CHALLENGE_DRIVER_PANEL = 1,
    TAXI_CHALLENGE_FIRST_BUTTON = 2,
    TAXI_CHALLENGE_LAST_BUTTON = 10,
    TAXI_CHALLENGE_LAST_START_BUTTON = 7, // Bound; the buttons after it start nothing
    TAXI_CHALLENGE_NAME_ALPHABET = 42,
    TAXI_CHALLENGE_BLINK_TICKS = 180,
    TAXI_CHALLENGE_BRIEFING_BLINK_TICKS = 360,
    TAXI_CHALLENGE_ROUTE_MAIN = 0,
    TAXI_CHALLENGE_ROUTE_GRID = 2,
    TAXI_CHALLENGE_ROUTE_START = 6,
    TAXI_CHALLENGE_ROUTE_BRIEFING = 8,
};

// "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.&!?@ " (the last is a space).
extern const char taxi_challenge_name_alphabet[TAXI_CHALLENGE_NAME_ALPHABET + 1];

struct taxi_challenge_briefing {
    uint8_t page;  // 0 or 1
    uint8_t done;
    uint8_t blink; // toggled every 360 ticks
    uint8_t reserved;
    int16_t ticks;
    uint16_t exit_slide;
};
static_assert(sizeof(taxi_challenge_briefing) == 8);

struct taxi_challenge_menu_flow {
    uint8_t selection;      // 0 profile panel, 1 driver panel, 2..10 grid buttons
    uint8_t result;         // 0 open, 1 start the selected challenge, 2 leave
    uint8_t editing;        // 1 while the initials editor is open
    uint8_t edit_column;    // 0..2
    uint8_t edit_character; // 0..41 in the name alphabet
    uint8_t reserved0;
    uint16_t exit_slide;       // 1 after a start, 4096 after leaving
    uint8_t last_grid_button;  // 2..10, 0 before any
    uint8_t briefing_request;  // 1 when the grid was left with Select
    uint8_t blink;             // toggled every 180 ticks
    uint8_t reserved1;
    int16_t blink_ticks;
    taxi_challenge_briefing briefing;
    taxi_palette_fade fade;
    taxi_palette_motion motion;
    uint32_t route;         // 0 main menu, 2 back to the grid, 6 start a challenge, 8 the briefing
    uint16_t slide_mode;
    uint8_t briefing_mode;  // 1 when this flow runs the briefing page
    uint8_t done;
};
static_assert(sizeof(taxi_challenge_menu_flow) == 64);
static_assert(offsetof(taxi_challenge_menu_flow, exit_slide) == 6);
static_assert(offsetof(taxi_challenge_menu_flow, blink_ticks) == 12);
static_assert(offsetof(taxi_challenge_menu_flow, briefing) == 14);
static_assert(offsetof(taxi_challenge_menu_flow, fade) == 22);
static_assert(offsetof(taxi_challenge_menu_flow, motion) == 32);
static_assert(offsetof(taxi_challenge_menu_flow, route) == 56);
static_assert(offsetof(taxi_challenge_menu_flow, done) == 63);

extern taxi_challenge_menu_flow challenge_live_flow;

// Refuses (-2) null pointers, an initial button above 10 or a current profile
// above 1. Opens the briefing (briefing mode) or the grid (the cursor on the
// initial button when the current profile is registered, else the current
// profile becomes 0 and the cursor rests on the profile panel); slide mode 1
// with the fade flag outside the briefing, else 4096; fade-in and slide in.
int taxi_challenge_menu_flow_begin(taxi_challenge_menu_flow *flow, uint32_t briefing_mode, uint32_t fade_flag,
                                   const taxi_save_block *block, uint8_t *current_profile, uint32_t initial_button,
                                   uint8_t divider, uint8_t reload);

// The grid part of begin; -1 for null or an initial button above 10.
int taxi_challenge_menu_begin(taxi_challenge_menu_flow *flow, const taxi_save_block *block, uint8_t *current_profile,
                              uint32_t initial_button);

// One tick: the briefing step or the control step, the closing transition
// when they decide, motion, fade and the menu input; once the fade-out has
// ended the route is set and the flow is done. Returns the control step's
// answer (1 handled, 0 nothing, -1 refused), or -2 for null pointers, a
// profile above 1, a driver above 3 or an invalid state (nothing written).
int taxi_challenge_menu_flow_frame(taxi_challenge_menu_flow *flow, taxi_menu_input *input, taxi_save_block *block,
                                   uint8_t *current_profile, uint8_t *driver, uint8_t *submode, uint32_t key_mask,
                                   uint32_t ticks);

// The control step and the menu input without fades.
int taxi_challenge_menu_input_frame(taxi_challenge_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                                    taxi_save_block *block, uint8_t *current_profile, uint8_t *driver,
                                    uint32_t key_mask, uint32_t ticks);

// Starts the fade (direction 1 in, 0 out) and its motion with a slide mode.
void challenge_fade_begin(taxi_challenge_menu_flow *flow, uint32_t direction, uint16_t slide_mode);

// One control step over the pressed and repeat bytes of ten buttons: 1
// handled, 0 nothing, -1 refused (the flow and block as before), -2 invalid.
int taxi_challenge_menu_control(taxi_challenge_menu_flow *flow, uint32_t blocked, taxi_save_block *block,
                                uint8_t *current_profile, uint8_t *driver, uint32_t ticks, const uint8_t *pressed,
                                const uint8_t *repeat);

// The control's steps, each answering 1, 0, -1 or -2 as the control.
int taxi_challenge_action_prefix(taxi_challenge_menu_flow *flow, taxi_save_profile *profile, const uint8_t *pressed);
int taxi_challenge_profile_horizontal(taxi_challenge_menu_flow *flow, const taxi_save_profile *profile,
                                      const uint8_t *pressed);
int taxi_challenge_grid_move(taxi_challenge_menu_flow *flow, const uint8_t *pressed);
int taxi_challenge_profile_vertical(taxi_challenge_menu_flow *flow, uint8_t *current_profile, uint8_t *driver,
                                    const uint8_t *pressed);
int taxi_challenge_name_edit(taxi_challenge_menu_flow *flow, taxi_save_profile *profile,
                             const taxi_save_profile *other, const uint8_t *pressed, const uint8_t *repeat);

void taxi_challenge_briefing_begin(taxi_challenge_briefing *briefing);
void taxi_challenge_briefing_step(taxi_challenge_briefing *briefing, uint32_t fading, uint32_t a, uint32_t start,
                                  uint32_t b, uint32_t ticks);

// Rule mode 4 into save byte 0; a grid button's challenge (selection - 2)
// into the submode; route 6 after a start, 8 or 0 after leaving with or
// without the briefing request. -1 (nothing written) for null, a selection
// above 10 or no result.
int taxi_challenge_menu_route(uint32_t selection, uint32_t result, uint32_t briefing_request, taxi_save_block *block,
                              uint8_t *submode, uint32_t *route);

// 1 when the profile is registered and one of challenge list's three records
// is valid, 0 when it is not registered, -1 for a profile above 1 or a list
// above 8.
int taxi_challenge_record_badge(const taxi_save_block *block, uint32_t profile, uint32_t challenge);
