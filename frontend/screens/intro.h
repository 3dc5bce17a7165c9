#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/palette/registered_fade.h"

// The intro after the bitmap screens: over a scrolling background the logo
// scales in, a badge slides beside it, two rows of sprites slide in from the
// sides, then thirteen letters pop in one after another and brighten; after
// a hold (or input) the intro asks for its fade-out. The animation speaks
// through commands to a sink; the intro's own sink keeps the display values
// and queues the OBJs, and the compositor draws a frame on the CPU from
// two 256-colour backgrounds and the published OBJs.

enum : uint32_t {
    TAXI_INTRO_SPRITES = 38,
    TAXI_INTRO_LOADED_SPRITES = 33,
    TAXI_INTRO_LETTERS = 13,
    TAXI_INTRO_LETTER_COLOUR = 48, // OBJ palette entry of letter 0
    TAXI_INTRO_BG0_BYTES = 512 * 256,
    TAXI_INTRO_BG1_BYTES = 256 * 160,
    TAXI_INTRO_TILE_BYTES = 14592,
    TAXI_INTRO_HOLD = 300, // phase 9 asks for the fade-out on its 300th tick
    TAXI_INTRO_INPUT_HOLD = 60,
};

enum : int32_t {
    TAXI_INTRO_SET_OFFSET = 1, // background offset
    TAXI_INTRO_SET_BLEND = 2,  // blend control
    TAXI_INTRO_SET_COEFFICIENTS = 3,
    TAXI_INTRO_OBJ = 4,
    TAXI_INTRO_OBJ_SCALED = 5,
    TAXI_INTRO_SET_LETTER_COLOUR = 6,
    TAXI_INTRO_FADE_REQUEST = 7,
};

struct taxi_intro_command {
    int32_t kind;
    uint32_t index;  // sprite or letter; the low 16 bits are the value of kinds 1-3
    int32_t value;   // 0 for OBJs; the colour of kind 6; the speed of kind 7
    int32_t x;       // kind 7: the first fade word
    uint32_t y;      // kind 7: the second fade word
    uint32_t extra;
    uint8_t bank;    // OBJ queue bank 0..2
    uint8_t flip_mode; // bits 0-1 flips, bit 2 semi-transparent
    uint32_t reserved0;
    uint32_t scale;  // 8.8, 256 = 1:1 (its low 16 bits read)
    uint8_t attribute; // attribute 2 bits 10-15: priority and palette
    int32_t reserved1;
};

struct taxi_intro_fade_request {
    int32_t speed;
    int32_t word1;
    uint32_t word2;
};

struct taxi_startup_intro {
    uint8_t phase; // 0xFF before the first step, then 0..9
    uint8_t palette_copied;
    int32_t blend;        // 4,096 = fully blended
    int32_t blend_step;
    int32_t scroll;       // background scroll, 8.8
    int32_t scroll_step;
    int32_t logo_scale;
    int32_t hold;
    int32_t row1_x, row2_x;
    uint16_t offset_value;
    int16_t blend_control_value;
    uint16_t coefficient_value;
    uint16_t palette_copy[256];
    uint8_t letter_countdown[TAXI_INTRO_LETTERS];
    int16_t letter_scale[TAXI_INTRO_LETTERS];
    int32_t red[TAXI_INTRO_LETTERS], green[TAXI_INTRO_LETTERS], blue[TAXI_INTRO_LETTERS];
    int32_t red_step, green_step, blue_step;
    int32_t letters_shown;
    int32_t spare; // 18,000 while the intro runs, cleared by its end
    uint16_t letter_colours[TAXI_INTRO_LETTERS + 1];
    taxi_obj_queue queue;
    taxi_oam_transport published;
    taxi_oam_image base;
    taxi_obj_affine_slots matrices;
    taxi_sprite_metrics sprites[TAXI_INTRO_SPRITES];
    uint16_t obj_palette[256];
    uint16_t width;
    int16_t height;
    int16_t tile_base;
    uint32_t attribute_word;
    int16_t offset;       // as the sink set them
    int16_t blend_control;
    int16_t coefficients;
    int16_t brightness;
    taxi_intro_fade_request last_fade;
    int32_t fade_requests;
    int32_t queued;
    int32_t clipped;
};

typedef int (*taxi_intro_sink)(void *user, const taxi_intro_command *command);

// The intro's own sink (user = the intro): 0, or -1 for an unknown kind, a
// sprite past 32, a letter past 12, nonzero reserved words or a refused
// queue.
int taxi_startup_intro_sink(void *intro, const taxi_intro_command *command);

// One animation tick; nothing advances while a fade-in runs. 0, -1 for a
// refused command, -2 for more than 13 letters.
int taxi_startup_animation_step(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction,
                                uint32_t width, const uint16_t *obj_palette, uint32_t a, uint32_t b,
                                uint16_t fade_word1, uint16_t fade_word2, taxi_intro_sink sink, void *user);
// The step with the intro's own width, palette and sink.
int taxi_startup_intro_animate(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction, uint32_t a,
                               uint32_t b, uint16_t fade_word1, uint16_t fade_word2);
// The same followed by the OBJ publish.
int taxi_startup_intro_step(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction, uint32_t a,
                            uint32_t b, uint16_t fade_word1, uint16_t fade_word2);

// Starts the intro's brightness fade (speed 32) in a direction and takes its
// blend control and brightness. 0 or -1.
int taxi_startup_intro_fade_begin(taxi_startup_intro *intro, taxi_registered_fade *fade, uint32_t direction);
// One intro frame with its fade: the animation, a fade-out when it asked
// for one, the fade service, the OBJ publish. 0 or -1.
int taxi_startup_intro_fade_frame(taxi_startup_intro *intro, taxi_registered_fade *fade, uint32_t ticks, uint32_t a,
                                  uint32_t b);

// The frame in RGB555 from background 0 (256 rows of 512 indices),
// background 1 (160 rows of 256), the BG palette and the 8-bit OBJ tiles:
// 0, -1 bad arguments, -2 an OBJ that is not 256-colour or is an OBJ window,
// -3 a tile read past the tile bytes.
int taxi_startup_intro_pixels(const taxi_startup_intro *intro, const uint8_t *bg0, const uint8_t *bg1,
                              const uint16_t *bg_palette, const uint8_t *tiles, size_t tile_bytes, uint16_t *out);
