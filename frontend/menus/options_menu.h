#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "frontend/menus/menu_row.h"
#include "frontend/menus/normal_menu.h"
#include "frontend/save/save_settings.h"

// The Options menu: "Time", "Time Diff" and "Traffic" change the save
// block's settings in place; "Sound", "Control" and "PC Display" lead to
// their menus. The row renderers describe each row's value for the submenu
// screen.

enum : uint32_t {
    TAXI_OPTIONS_ROWS = 6,
    TAXI_OPTIONS_TIME = 0,
    TAXI_OPTIONS_TIME_DIFF = 1,
    TAXI_OPTIONS_TRAFFIC = 2,
    TAXI_OPTIONS_SOUND = 3,
    TAXI_OPTIONS_CONTROL = 4,
    TAXI_OPTIONS_PC_DISPLAY = 5,
    TAXI_OPTIONS_ROUTE_OPEN = 0x08017919,
    TAXI_OPTIONS_ROUTE_BACK = 0x080174DD,
    TAXI_OPTIONS_ROUTE_SOUND = 0x08017A25,
    TAXI_OPTIONS_ROUTE_CONTROL = 0x08017BB9,
    TAXI_OPTIONS_ROUTE_PC_DISPLAY = 0x08018CDD,
};

struct taxi_options_menu_flow {
    uint8_t selection; // 0..5
    uint8_t result;    // 0 open, 1 confirmed, 2 Back
    taxi_palette_fade fade;
    taxi_palette_motion motion;
    uint32_t route;       // the next screen's site, 0x08017919 while open
    uint32_t slide_value; // 4096 after Back
    uint8_t done;
};
static_assert(sizeof(taxi_options_menu_flow) == 48);
static_assert(offsetof(taxi_options_menu_flow, fade) == 2);
static_assert(offsetof(taxi_options_menu_flow, motion) == 12);
static_assert(offsetof(taxi_options_menu_flow, route) == 36);
static_assert(offsetof(taxi_options_menu_flow, done) == 44);

struct taxi_options_output {
    uint32_t sounds[3];
    uint32_t sound_count;
    uint16_t fade_request; // 4096 when the menu closes
    uint8_t old_value;
    uint8_t new_value;
    uint8_t changed;
    uint8_t setting_sound; // 255 none
    uint8_t reserved[2];
};
static_assert(sizeof(taxi_options_output) == 24);
static_assert(offsetof(taxi_options_output, fade_request) == 16);
static_assert(offsetof(taxi_options_output, setting_sound) == 21);

extern taxi_options_menu_flow options_live_flow;

int taxi_options_menu_flow_begin(taxi_options_menu_flow *flow, uint32_t selection, uint8_t divider,
                                 uint8_t reload);

// One tick: the control, the fade-out when it sets a result, motion, fade,
// the menu input; once the fade-out has ended the route is taken and the
// flow is done (the output then says nothing). -1 for null arguments or a
// selection above 5 (nothing written).
int taxi_options_menu_flow_frame(taxi_options_menu_flow *flow, taxi_save_settings *settings, taxi_menu_input *input,
                                 uint32_t blocked, uint32_t sound_on, uint32_t key_mask, uint32_t ticks,
                                 taxi_options_output *output);

// Navigation, the settings step and the confirm or Back of one tick; nothing
// while fading or with a result set. 0 or -1.
int taxi_options_menu_control(taxi_options_menu_flow *flow, taxi_save_settings *settings,
                              const taxi_menu_input *input, uint32_t fading, uint32_t blocked, uint32_t sound_on,
                              taxi_options_output *output);

// Back -> 0x080174DD; confirmed "Sound", "Control", "PC Display" -> their
// sites; otherwise the current route.
uint32_t taxi_options_menu_route(uint32_t selection, uint32_t result, uint32_t current_route);

// 1 for "Sound" and "Control", the rows that show the confirm prompt.
int taxi_options_menu_confirm_prompt(uint32_t selection);

// "Time" (save byte 5, 35..70 by 5), "Time Diff" and "Traffic" (the low and
// high nibble of save byte 3, 1..8); other rows report no change. -1 for
// null pointers or a row above 5.
int taxi_options_settings_step(taxi_save_settings *settings, uint32_t row, uint32_t left, uint32_t right,
                               uint32_t sound_on, taxi_options_change *change);

// Rows 0..4 of the Options menu at (x, y); -1 for a row above 4.
int taxi_options_settings_render(int32_t x, int32_t y, uint32_t row, uint32_t blocked,
                                 const taxi_save_settings *settings, uint32_t blink_flags,
                                 taxi_menu_row_render *out);
