#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/menus/menu_input.h"
#include "frontend/menus/menu_row.h"
#include "frontend/save/save_settings.h"

// The Sound menu: "BGM Volume" and "SFX Volume" (save bytes 1 and 2, 0..64
// by 8), an effect test over the 203 bank sounds and a music test over five
// songs. Only B leaves it.

enum : uint32_t {
    TAXI_SOUND_ROWS = 4,
    TAXI_SOUND_MUSIC_VOLUME = 0,
    TAXI_SOUND_EFFECTS_VOLUME = 1,
    TAXI_SOUND_EFFECT_TEST = 2,
    TAXI_SOUND_MUSIC_TEST = 3,
    TAXI_SOUND_EFFECT_MAX = 202,
    TAXI_SOUND_MUSIC_MAX = 4,
    TAXI_SOUND_TEST_EFFECT = 2,
    TAXI_SOUND_TEST_MUSIC = 3,
    TAXI_SOUND_STRIP_BYTES = 1280, // five 32x8 frames of 4-bit indices (frames 6..10)
};

// The tracker's first order of each music test song.
extern const uint32_t taxi_sound_music_test_orders[TAXI_SOUND_MUSIC_MAX + 1];

struct taxi_audio_menu_flow {
    uint8_t selection; // 0..3
    uint8_t result;    // 0 open, 2 Back
    uint16_t effect_test; // 0..202
    uint16_t music_test;  // 0..4
    taxi_palette_fade fade;
    taxi_palette_motion motion;
    uint8_t done;
};
static_assert(sizeof(taxi_audio_menu_flow) == 44);
static_assert(offsetof(taxi_audio_menu_flow, fade) == 6);
static_assert(offsetof(taxi_audio_menu_flow, motion) == 16);
static_assert(offsetof(taxi_audio_menu_flow, done) == 40);

struct taxi_sound_output {
    uint32_t sounds[3];
    uint32_t sound_count;
    uint8_t volume_changed;
    uint8_t which_volume; // 1 music, 2 effects
    uint8_t old_value;
    uint8_t new_value;
    uint32_t sounds_before_volume; // sounds issued before the volume change
    uint16_t fade_request;
    uint8_t test_kind; // 2 effect test, 3 music test, 0 none
    uint8_t zero;
    int32_t test_number; // -1 none
};
static_assert(sizeof(taxi_sound_output) == 32);
static_assert(offsetof(taxi_sound_output, sounds_before_volume) == 20);
static_assert(offsetof(taxi_sound_output, test_number) == 28);

extern taxi_audio_menu_flow audio_live_flow;

int taxi_audio_menu_flow_begin(taxi_audio_menu_flow *flow, uint32_t selection, uint8_t divider,
                               uint8_t reload);

// One tick as the Options menu's, without a route. -1 (nothing written) for
// null arguments or test numbers out of range.
int taxi_audio_menu_flow_frame(taxi_audio_menu_flow *flow, taxi_save_settings *settings, taxi_menu_input *input,
                               uint32_t blocked, uint32_t sound_on, uint32_t key_mask, uint32_t ticks,
                               taxi_sound_output *output);
int taxi_audio_menu_control(taxi_audio_menu_flow *flow, taxi_save_settings *settings, const taxi_menu_input *input,
                            uint32_t fading, uint32_t blocked, uint32_t sound_on, taxi_sound_output *output);

// The new selection in the low byte and, above it, the sound to play (3) or
// -1. Nothing moves while fading or blocked.
int32_t taxi_audio_menu_navigation(uint32_t selection, uint32_t item_count, uint32_t up, uint32_t down,
                                   uint32_t reserved, uint32_t fading, uint32_t blocked, uint32_t sound_on);

// The result in the low byte, the sound in bits 8-15 (255 none) and the fade
// request in bits 16-31: B leaves with 4096 and sound 6; A and Start close
// only a row above 3, which this menu does not have.
uint32_t taxi_audio_menu_exit(uint32_t selection, uint32_t reserved, uint32_t fading, uint32_t blocked,
                              uint32_t confirm, uint32_t back, uint32_t sound_on);

// Rows 0 and 1: the music (save byte 1) or effects volume (byte 2), Left
// lowering by 8 first, kept within 0..64. -1 for null or another row.
int taxi_audio_option_step(taxi_save_settings *settings, uint32_t row, uint32_t left, uint32_t right,
                           uint32_t sound_on, taxi_options_change *change);
int taxi_sound_option_step(taxi_save_settings *settings, uint32_t left, uint32_t right, uint32_t sound_on,
                           taxi_options_change *change);

struct taxi_audio_settings;

// A volume change of the output into the live audio settings: the music
// volume into byte 0, the effects volume into byte 1 and the effects mixing
// volume (audio_global_volume), which is what the frames are mixed with. -1
// for null.
int taxi_sound_output_apply(const taxi_sound_output *output, taxi_audio_settings *audio);

// The two-cell volume bar at x' = (x / 4) x 3: cells at x' - 32 and x'.
// -1 for a value above 64.
int taxi_audio_volume_render(int32_t x, int32_t y, uint32_t value, taxi_menu_bar *bar);

// Draws a bar into a 240x160 RGBA frame from the strip (frame f's 32x8
// indices at (f - 6) x 256) with a 16-colour RGB555 palette; index 0 is
// clear. -1 for null, a strip byte above 15, a frame outside 6..10 or fixed
// bytes that differ.
int taxi_audio_volume_compose(uint8_t *rgba, const uint8_t *strip, const uint16_t *palette,
                              const taxi_menu_bar *bar);

// Rows 2 and 3: "%3d" or "%2d" of number + 1 at x', with arrows on the
// selected row while bit 5 of the blink flags is set. -1 for another row or
// a number out of range.
int taxi_audio_test_render(int32_t x, int32_t y, uint32_t row, uint32_t selected_row, uint32_t number,
                           uint32_t blink_flags, taxi_menu_row_render *out);
