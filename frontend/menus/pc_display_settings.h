#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/menus/menu_input.h"

// The six host-side display options of the PC Display menu. They are never
// saved: they start at their defaults every run and reach the live display
// and pacing state at once when the menu changes them.
struct taxi_pc_display_settings {
    uint8_t scenery;    // "Original", "Linear", "4K Test"
    uint8_t resolution; // "720p", "1080p", "1440p", "4K"
    uint8_t frame_rate; // "30 FPS", "60 FPS", "120 FPS", "Unlimited"
    uint8_t window;     // "Windowed", "Fullscreen"
    uint8_t aspect;     // "16:9", "16:10", "21:9", "4:3"
    uint8_t text;       // "Original"
};
static_assert(sizeof(taxi_pc_display_settings) == 6);

enum : uint32_t {
    TAXI_PC_DISPLAY_ROWS = 6,
    TAXI_PC_DISPLAY_SCENERY = 0,
    TAXI_PC_DISPLAY_RESOLUTION = 1,
    TAXI_PC_DISPLAY_FRAME_RATE = 2,
    TAXI_PC_DISPLAY_WINDOW = 3,
    TAXI_PC_DISPLAY_ASPECT = 4,
    TAXI_PC_DISPLAY_TEXT = 5,
    TAXI_PC_DISPLAY_SCENERY_4K_TEST = 2,
};

// The live settings that the texture filter, the render target, the pacing
// and the fullscreen switch read.
extern taxi_pc_display_settings pc_display_settings;

// {0, 3, 1, 0, 0, 0}: "Original", "4K", "60 FPS", "Windowed", "16:9", "Original".
void taxi_pc_display_settings_defaults(taxi_pc_display_settings *settings);

// Steps a row by one in the direction's sign with wrap-around both ways. -1
// (nothing written) for null, a row above 5, a direction of 0 or a value
// already out of its range.
int taxi_pc_display_settings_adjust(taxi_pc_display_settings *settings, uint32_t row, int32_t direction);

// The value text of a row ("4K", "16:10", ...), null for a bad row or value.
const char *taxi_pc_display_settings_value(const taxi_pc_display_settings *settings, uint32_t row);

// The render target: height {720, 1080, 1440, 2160} and width = (height x
// numerator + denominator / 2) / denominator. -1 for a bad value.
int taxi_pc_display_settings_dimensions(const taxi_pc_display_settings *settings, uint32_t *width,
                                        uint32_t *height);

// {30, 60, 120, 0 = unlimited} frames per second; -1 for a bad value.
int taxi_pc_display_settings_frame_rate(const taxi_pc_display_settings *settings, uint32_t *rate);

// Where a changed option takes effect; unset hooks are skipped.
struct taxi_pc_display_hooks {
    void (*frame_rate)(void *user, uint32_t rate);                    // the presentation rate
    int (*resize_target)(void *user, uint32_t width, uint32_t height); // 0 or -1
    void (*window)(void *user, uint8_t fullscreen);                    // the window state to reach
    void (*scenery_textures)(void *user);                              // the "4K Test" scene textures
    void *user;
};

// One tick of the PC Display menu over `settings` and the row cursor: Up and
// Down repeats move the row with wrap-around, Right or Left adjust it and the
// change is handed to its hook; B leaves (answer 1). With the effects gate
// open an adjustment asks for sound 7 (*sound, else -1). Then the input is
// stepped with the key mask. -1 (nothing changed) for null arguments, a row
// above 5, a refused adjustment or a refused resize.
int taxi_pc_display_menu_step(taxi_pc_display_settings *settings, uint8_t *row, taxi_menu_input *input,
                              uint32_t effects_gate, const taxi_pc_display_hooks *hooks, uint32_t key_mask,
                              int32_t *sound);
