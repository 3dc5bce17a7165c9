#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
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
    // Menu sounds (bank numbers).
    TAXI_MENU_SOUND_MOVE = 3,
    TAXI_MENU_SOUND_CONFIRM = 4,
    TAXI_MENU_SOUND_BACK = 6,
    TAXI_MENU_SOUND_VALUE = 7,
    TAXI_MENU_SOUND_NONE = 255,
    TAXI_MENU_FADE_REQUEST = 4096,
    TAXI_MENU_GLYPH_LEFT = 99, // arrows of the menu font
    TAXI_MENU_GLYPH_RIGHT = 100,
    TAXI_MENU_BLINK_BIT = 0x20,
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

// A settings step's change: the byte before and after, and the sound.
struct taxi_options_change {
    uint8_t old_value;
    uint8_t new_value;
    uint8_t changed;
    uint8_t sound; // 7, or 255 none
};

extern taxi_options_menu_flow options_live_flow;

// Adds a sound to a list of three; the list stays full once it has three.
void taxi_menu_sound_add(uint32_t sounds[3], uint32_t *count, uint32_t sound);

// A value stepped by `step` towards Right (raise) or else Left (lower),
// kept within lo..hi: a value off its steps (from a save file) lands inside
// the range on its first step. 1 when it changed.
int taxi_menu_value_step(uint32_t *value, uint32_t left, uint32_t right, uint32_t step, uint32_t lo, uint32_t hi);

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

// What the submenu screen draws for a row's value.
struct taxi_menu_arrow {
    uint8_t glyph; // 99 left, 100 right
    uint8_t one_a;
    uint8_t one_b;
    uint8_t zero;
    int32_t x;
    int32_t y;
};
static_assert(sizeof(taxi_menu_arrow) == 12);

struct taxi_menu_bar_cell {
    uint8_t frame; // strip frame 6..10
    uint8_t three; // fixed bytes the composer checks
    uint8_t one;
    uint8_t zero;
    int32_t x;
    int32_t y;
};
struct taxi_menu_bar {
    taxi_menu_bar_cell cells[2];
};

enum : uint32_t {
    TAXI_MENU_ROW_NOTHING = 0,
    TAXI_MENU_ROW_TEXT = 1,
    TAXI_MENU_ROW_BAR = 2,
};

struct taxi_menu_row_render {
    uint32_t kind;
    char text[8];
    int32_t x;
    int32_t y;
    uint32_t arrow_count;
    taxi_menu_arrow arrows[2];
    taxi_menu_bar bar;
};

// Rows 0..4 of the Options menu at (x, y); -1 for a row above 4.
int taxi_options_settings_render(int32_t x, int32_t y, uint32_t row, uint32_t blocked,
                                 const taxi_save_settings *settings, uint32_t blink_flags,
                                 taxi_menu_row_render *out);
