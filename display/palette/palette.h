#pragma once

#include <cstddef>
#include <cstdint>

// Colour arithmetic of the handheld display: RGB555 colours (red bits 0-4,
// green 5-9, blue 10-14; every result leaves bit 15 clear) and RGBA8 buffers
// (red, green, blue, alpha; alpha copied unchanged), the palette fade and
// palette motion state machines, the gameplay grey palette and palette
// searches. An 8-bit channel c is the 5-bit level (c x 31 + 127) / 255; a
// level v is the 8-bit value v x 255 / 31.

enum : uint8_t {
    TAXI_PALETTE_FADE_MAX = 31,
    TAXI_PALETTE_FADE_OUT = 0, // from 31 down to 0
    TAXI_PALETTE_FADE_IN = 1,  // from 0 up to 31
};

// The fade state: 7 bytes.
#pragma pack(push, 1)
struct taxi_palette_fade {
    uint16_t level;      // 0 fully faded .. 31 full colour
    uint8_t direction;   // 1 fade in, 0 fade out
    uint8_t active;
    uint8_t clamp_count;
    int8_t divider;      // steps left until the level next moves
    uint8_t reload;
};
#pragma pack(pop)
static_assert(sizeof(taxi_palette_fade) == 7);

// Three sliding offsets and their per-tick velocities (pixels, 12 fraction
// bits).
struct taxi_palette_motion {
    int32_t offset_a, offset_y, offset_b;
    int32_t velocity_a, velocity_y, velocity_b;
};
static_assert(sizeof(taxi_palette_motion) == 24);

uint16_t taxi_palette_fade_scale_rgb555(uint16_t colour, uint8_t level);
uint16_t taxi_palette_fade_cap_rgb555(uint16_t colour, int16_t level);
void taxi_palette_fade_cap_rgba(const uint8_t *source, uint8_t *destination, size_t pixels, int16_t level);
int taxi_palette_fade_preserves_palette(uint16_t a, uint16_t b);
int taxi_palette_fade_bldy(uint8_t mode, int16_t level, uint16_t *out);
uint16_t taxi_palette_fade_darken_rgb555(uint16_t colour, uint16_t coefficient);
void taxi_palette_fade_darken_rgba(const uint8_t *source, uint8_t *destination, size_t pixels,
                                   uint16_t coefficient);
uint16_t taxi_palette_obj_alpha_rgb555(uint16_t top, uint16_t lower, uint8_t lower_layer, uint16_t control,
                                       uint16_t coefficients);
// RGB555 pixels as RGBA8: each channel c to c x 255 / 31, alpha 255.
void taxi_palette_rgb555_rgba(const uint16_t *source, uint8_t *destination, size_t pixels);
uint16_t taxi_palette_gameplay_alternate_rgb555(uint16_t colour);
int taxi_palette_gameplay_alternate_rgba(const uint8_t *source, uint8_t *destination, size_t pixels);

int taxi_palette_fade_begin(taxi_palette_fade *fade, uint8_t direction);
// 1 on the step at which the fade ends, else 0.
int taxi_palette_fade_step(taxi_palette_fade *fade, uint32_t ticks);

int taxi_palette_motion_begin(taxi_palette_motion *motion, uint8_t mode, uint16_t width, uint16_t height);
void taxi_palette_motion_step(taxi_palette_motion *motion, uint8_t active, uint8_t mode, uint32_t ticks,
                              uint16_t width, uint16_t height);
int taxi_palette_motion_sprite_offset(taxi_palette_motion *motion, uint32_t group, int32_t out[2]);

int taxi_palette_gameplay_dispatch(uint8_t *request, uint8_t *out);
int taxi_palette_gameplay_bank_transfer(uint16_t *destination, const uint16_t *source, size_t count, uint32_t bank,
                                        uint8_t alternate);

// Searches over 256-colour palettes: 1, or 0 writing nothing.
int taxi_palette_extrema(const uint16_t *palette, uint8_t *darkest, uint8_t *brightest);
int taxi_palette_nearest_index(const uint16_t *palette, uint32_t red, uint32_t green, uint32_t blue, uint8_t *out);
int taxi_palette_nearest_pair(const uint16_t *palette, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t *out);
