#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "frontend/save/save_block.h"

// The two list menus of the front end: the main menu ("Quorvane", "Vimbo
// Box", "Options", "Records", "Save & Load") and the rule-mode menu ("Normal
// Rules", "3 Minutes", "5 Minutes", "10 Minutes"). The flow fades and slides
// the screen in, moves the cursor, and once a choice has faded out reports
// done; the route then names the next screen.

enum : uint32_t {
    TAXI_NORMAL_MAIN_ITEMS = 5,
    TAXI_NORMAL_MODE_ITEMS = 4,
    TAXI_MENU_RESULT_OPEN = 0,
    TAXI_MENU_RESULT_CONFIRMED = 1,
    TAXI_MENU_RESULT_LEFT = 2,
    TAXI_MENU_SLIDE_FADE = 1,    // the screen fades through the palette
    TAXI_MENU_SLIDE_MOVE = 4096, // the palette stays at full strength and the screen slides
    TAXI_MENU_WIDTH = 240,
    TAXI_MENU_HEIGHT = 160,
    TAXI_NORMAL_IDLE_TICKS = 1800, // main menu time-out without a key
};

struct taxi_normal_menu_flow {
    uint8_t selection;   // 0..4 (main) or 0..3 (rule mode)
    uint8_t result;      // 0 open, 1 confirmed, 2 left (Back or the idle time-out)
    uint16_t exit_slide; // slide mode of the closing transition
    taxi_palette_fade fade;
    taxi_palette_motion motion;
    uint16_t slide_mode; // 1 or 4096
    uint32_t main_flag;  // 1 main menu, 0 rule-mode menu
    uint32_t done;       // 1 once the closing transition has ended
    int32_t idle_ticks;  // ticks without any key (main menu only)
};
static_assert(sizeof(taxi_normal_menu_flow) == 52);
static_assert(offsetof(taxi_normal_menu_flow, fade) == 4);
static_assert(offsetof(taxi_normal_menu_flow, motion) == 12);
static_assert(offsetof(taxi_normal_menu_flow, slide_mode) == 36);
static_assert(offsetof(taxi_normal_menu_flow, main_flag) == 40);
static_assert(offsetof(taxi_normal_menu_flow, idle_ticks) == 48);

extern taxi_normal_menu_flow normal_live_flow;

// Steps a menu's motion (over 240x160, with the fade's active flag and
// direction) and then its fade by the ticks.
void menu_fade_present(taxi_palette_fade *fade, taxi_palette_motion *motion, uint32_t ticks);
// Begins a menu's fade (1 in, 0 out) and its motion over 240x160.
void menu_fade_begin(taxi_palette_fade *fade, taxi_palette_motion *motion, uint32_t direction);

// Zeroes the flow and opens it: the cursor at the initial selection (mod the
// item count), the divider bytes into the fade, slide mode 1 with the fade
// flag else 4096, a fade-in and a slide in over 240x160. -1 for null.
int taxi_normal_menu_flow_begin(taxi_normal_menu_flow *flow, uint32_t main_flag, uint32_t initial_selection,
                                uint32_t fade_flag, uint8_t divider, uint8_t reload);

// One tick: the input step from the repeat bytes of `input` (confirm A or
// Start, back B, Up, Down), then the motion and the fade, then `input` is
// stepped with the key mask (so a key reaches the flow on the next tick).
// Nothing at all once done. -1 for null.
int taxi_normal_menu_flow_frame(taxi_normal_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                                uint32_t key_mask, uint32_t ticks);

// The choice, then the closing transition once a result is set, or the main
// menu's idle count (reset by any key of the mask; at 1,800 it leaves with
// result 2 and slide mode 1).
void taxi_normal_menu_flow_input(taxi_normal_menu_flow *flow, uint32_t blocked, uint32_t up, uint32_t down,
                                 uint32_t confirm, uint32_t back, uint32_t key_mask, uint32_t ticks);

// Cursor moves with wrap-around, confirm and (rule-mode menu only) Back;
// nothing while fading, with a result set or while blocked.
void taxi_normal_menu_choice(taxi_normal_menu_flow *flow, uint32_t main_flag, uint32_t fading, uint32_t blocked,
                             uint32_t up, uint32_t down, uint32_t confirm, uint32_t back);

// The motion and fade part of a frame alone.
void taxi_normal_menu_flow_present(taxi_normal_menu_flow *flow, uint32_t ticks);

// Starts the fade (direction 1 in, 0 out) and its motion with a slide mode.
void begin_fade(taxi_normal_menu_flow *flow, uint32_t direction, uint16_t slide_mode);

// The fade cap the screen is drawn at: 31 when the slide mode keeps the
// palette, else the fade level. The slide: the first motion offset (pixels,
// 12 fraction bits) with slide mode 4096, else 0.
int32_t taxi_normal_menu_flow_cap(const taxi_normal_menu_flow *flow);
int32_t taxi_normal_menu_flow_slide(const taxi_normal_menu_flow *flow);

// Main menu route: result 2 -> 6; confirmed: {1, 2, 4, 3, 5}[selection].
// -1 for an open menu or a selection above 4.
int32_t taxi_normal_main_route(uint32_t selection, uint32_t result);

// Rule-mode route: result 2 -> 0; confirmed: the selection into bits 5-7 of
// save byte 0 and route 6. -1 (nothing written) for an open menu, a selection
// above 3 or null pointers.
int taxi_normal_mode_route(uint32_t selection, uint32_t result, taxi_save_block *block, int32_t *route);

// 1 when the flag is set, else 7 when the value is non-zero, else 0.
int32_t taxi_normal_return(uint32_t flag, uint32_t value);

// A rule-mode menu tick over the live block: the frame, and on the tick the
// menu is confirmed the rule mode goes into save byte 0 at once, before the
// fade-out. -1 for null or a refused route (the block then unchanged).
int taxi_normal_mode_frame(taxi_normal_menu_flow *flow, taxi_menu_input *input, uint32_t blocked,
                           uint32_t key_mask, uint32_t ticks, taxi_save_block *block);
