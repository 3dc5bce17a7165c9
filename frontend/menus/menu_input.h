#pragma once

#include <cstddef>
#include <cstdint>

#include "host/input/input.h"

// The buttons as every front-end screen reads them, stepped once per
// handheld frame from the active-high key mask (bit i = button i in the
// handheld order: A, B, Select, Start, Right, Left, Up, Down, R, L).
struct taxi_menu_input {
    uint8_t held[TAXI_KEY_COUNT];      // 1 while down this frame
    uint8_t previous[TAXI_KEY_COUNT];  // held of the previous step
    uint8_t repeat[TAXI_KEY_COUNT];    // 1 on the press and on every auto-repeat
    uint8_t pressed[TAXI_KEY_COUNT];   // 1 only on the frame of the press
    int16_t countdown[TAXI_KEY_COUNT]; // ticks to the next auto-repeat
    uint16_t new_press;                // bit i: button i pressed this step
};
static_assert(sizeof(taxi_menu_input) == 62);
static_assert(offsetof(taxi_menu_input, repeat) == 20);
static_assert(offsetof(taxi_menu_input, countdown) == 40);
static_assert(offsetof(taxi_menu_input, new_press) == 60);

enum : uint32_t {
    TAXI_MENU_A = 0,
    TAXI_MENU_B = 1,
    TAXI_MENU_SELECT = 2,
    TAXI_MENU_START = 3,
    TAXI_MENU_RIGHT = 4,
    TAXI_MENU_LEFT = 5,
    TAXI_MENU_UP = 6,
    TAXI_MENU_DOWN = 7,
    TAXI_MENU_R = 8,
    TAXI_MENU_L = 9,
};

// The menu input of every menu of the front-end driver.
extern taxi_menu_input normal_live_input;

// One step with the low 16 bits of `key_mask`: a press repeats after 60
// ticks and then every 30. Returns `input` (null for a null record).
taxi_menu_input *taxi_menu_input_step(taxi_menu_input *input, uint32_t key_mask, uint32_t ticks);

// A or Start pressed on this step (no auto-repeat).
inline bool taxi_menu_confirm_pressed(const taxi_menu_input *input)
{
    return input->pressed[TAXI_MENU_A] || input->pressed[TAXI_MENU_START];
}

// The key mask a menu sees: 0 while blocked, else keys & 0x3FF; with the
// layout flag A and Start come from the keys and the rest from `alternate`.
uint32_t taxi_menu_input_source_mask(uint32_t keys, uint32_t blocked, uint32_t layout_flag, uint32_t alternate);
