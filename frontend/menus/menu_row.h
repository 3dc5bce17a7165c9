#pragma once

#include <cstddef>
#include <cstdint>

// What the settings menus (Options, Sound, Control) share: the menu sounds,
// a row value's step and its change record, and what the submenu screen
// draws for a row's value.

enum : uint32_t {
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

// A settings step's change: the byte before and after, and the sound.
struct taxi_options_change {
    uint8_t old_value;
    uint8_t new_value;
    uint8_t changed;
    uint8_t sound; // 7, or 255 none
};

// Adds a sound to a list of three; the list stays full once it has three.
void taxi_menu_sound_add(uint32_t sounds[3], uint32_t *count, uint32_t sound);

// A value stepped by `step` towards Right (raise) or else Left (lower),
// kept within lo..hi: a value off its steps (from a save file) lands inside
// the range on its first step. 1 when it changed.
int taxi_menu_value_step(uint32_t *value, uint32_t left, uint32_t right, uint32_t step, uint32_t lo, uint32_t hi);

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
