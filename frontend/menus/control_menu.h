#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/menus/menu_input.h"
#include "frontend/save/save_settings.h"

// The Control screen: the diagram of the current control layout cycles
// through seven pages every 192 ticks; A or Start switches to the next
// layout (save byte 0 bits 1-2) and B leaves.

enum : uint32_t {
    TAXI_CONTROL_PAGES = 7,
    TAXI_CONTROL_PAGE_TICKS = 192,
};

struct taxi_control_menu {
    uint8_t page; // 0..6
    uint8_t done;
    int16_t ticks;
    int32_t presented; // frames presented on this page; bit 5 shows the layout's diagram
};
static_assert(sizeof(taxi_control_menu) == 8);

struct taxi_control_output {
    int32_t sound; // -1 none
    uint8_t layout_changed;
    uint8_t zero;
    uint16_t fade_request; // 4096 when leaving
};
static_assert(sizeof(taxi_control_output) == 8);

extern taxi_control_menu control_live;

// One tick; nothing while fading or once done. -1 for null pointers.
int taxi_control_menu_step(taxi_control_menu *menu, taxi_save_settings *settings, const taxi_menu_input *input,
                           uint32_t fading, uint32_t sound_on, uint32_t ticks, taxi_control_output *output);

// Adds the frames to the presented count unless paused.
void taxi_control_menu_presented(taxi_control_menu *menu, int32_t frames, uint32_t paused);

// Save byte 0 with the next control layout: 0, 1, 2 and back to 0.
uint8_t taxi_control_layout_next(uint8_t flags);
